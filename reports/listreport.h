#pragma once

#include "reports/reporthtml.h"
#include "reports/slicedreport.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <memory>

namespace Reports {

class RowReader;

// A list report over the items that pass a model filter, the same rows the
// item table lists and in the order it shows them sorted on one column,
// read straight from the database a slice at a time: the rows are never all
// in memory, and the picture column is never read. The count and
// the rows are read on a thread of their own, over a read-only connection to
// the same file, so the sort of a large inventory never holds the caller up.
class ListReport : public SlicedReport
{
public:
    // `filter` is the item model's filter (its column names as the model's
    // statement knows them, "location" being the location's name);
    // `sortColumn` an item model column, ascending.
    ListReport(const QString &sortTitle, const QVector<ReportColumn> &columns, const QSqlDatabase &db,
               const QString &filter, int sortColumn);
    ~ListReport() override;

    Result begin() override;
    qint64 rowCount() const override { return m_rowCount; }
    Result readRows(int max, QList<QStringList> *rows) override;
    QString heading() const override;
    QStringList columnTitles() const override;

    // The statements begin() runs.
    QString selectStatement() const;
    QString countStatement() const;

    // Stops the reading under way, its statement too; the next begin()
    // starts afresh. Safe to call from the waiter.
    void cancel();

private:
    QString fromAndWhere() const;

    QString m_sortTitle;
    QVector<ReportColumn> m_columns;
    QSqlDatabase m_db;
    QString m_filter;
    int m_sortColumn;
    qint64 m_rowCount = 0;
    std::unique_ptr<RowReader> m_reader;
};

} // namespace Reports
