#pragma once

#include "common/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace Reports {

// A report too long to lay out as one document: a heading, then one table
// whose rows arrive a slice at a time. The printer asks for rows as it fills
// pages, so neither the rows nor the layout grow with the report.
class SlicedReport
{
public:
    // Called again and again while the report waits for rows read on another
    // thread: it keeps the caller's window answering. False stops the report.
    using Waiter = std::function<bool()>;

    virtual ~SlicedReport() = default;

    // Starts again from the first row (every print run reads the rows anew).
    virtual Result begin() = 0;
    // The rows begin() found, for progress.
    virtual qint64 rowCount() const = 0;
    // Appends up to `max` further rows to `rows`, each the cells' plain text
    // (never markup); none appended means the table is complete.
    virtual Result readRows(int max, QList<QStringList> *rows) = 0;

    // HTML above the table: the heading and its rule.
    virtual QString heading() const = 0;
    // The texts of the table's header row, one per column.
    virtual QStringList columnTitles() const = 0;

    // None set: the caller's events go on, but no user input.
    void setWaiter(Waiter waiter) { m_waiter = std::move(waiter); }
    const Waiter &waiter() const { return m_waiter; }
    // One turn of waiting for work done elsewhere: the waiter, or the
    // caller's events without user input. False: the report is to stop.
    bool waitTurn() const;
    // Why a report stopped when waitTurn() said so.
    static QString cancelledText();

private:
    Waiter m_waiter;
};

// The whole report as one HTML text: for short reports and for tests.
QString wholeHtml(SlicedReport &report);

} // namespace Reports
