#pragma once

#include "common/result.h"

#include <QString>
#include <QStringList>

namespace Reports {

// A report too long to lay out as one document: a head, one table whose rows
// arrive a slice at a time, and a tail. The printer asks for rows as it fills
// pages, so neither the rows nor the layout grow with the report.
class SlicedReport
{
public:
    virtual ~SlicedReport() = default;

    // Starts again from the first row (every print run reads the rows anew).
    virtual Result begin() = 0;
    // The rows begin() found, for progress.
    virtual qint64 rowCount() const = 0;
    // Appends the HTML of up to `max` further rows ("<tr>…</tr>" each) to
    // `rows`; none appended means the table is complete.
    virtual Result readRows(int max, QStringList *rows) = 0;

    // HTML before the first row: heading, table tag and its header rows.
    virtual QString head() const = 0;
    // Rows of the table that head() already holds.
    virtual int headRows() const = 0;
    // The table tag alone, opening the table again in later slices.
    virtual QString tableTag() const = 0;
    // HTML after the last row, beginning with the end of the table.
    virtual QString tail() const = 0;
};

} // namespace Reports
