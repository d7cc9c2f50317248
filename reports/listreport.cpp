#include "reports/listreport.h"

#include "common/itemfields.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QVariant>

namespace Reports {

namespace {

// Locations join under this alias; "location" in a filter is its column,
// as in the item model's own statement.
const QString locationAlias = QStringLiteral("reportLocation");

// The SQL expression of an item model column.
QString columnExpression(int column)
{
    if (column == ItemFields::LocationId)
        return locationAlias + QStringLiteral(".location");
    return QStringLiteral("items.\"") + QLatin1String(ItemFields::field(column).name) + QLatin1Char('"');
}

} // namespace

ListReport::ListReport(const QString &sortTitle, const QVector<ReportColumn> &columns, const QSqlDatabase &db,
                       const QString &filter, int sortColumn)
    : m_sortTitle(sortTitle)
    , m_columns(columns)
    , m_db(db)
    , m_filter(filter)
    , m_sortColumn(sortColumn)
{
}

QString ListReport::fromAndWhere() const
{
    QString sql = QStringLiteral(" FROM items, locations ") + locationAlias + QStringLiteral(" WHERE (items.\"locationId\"=")
        + locationAlias + QStringLiteral(".id)");
    if (!m_filter.isEmpty())
        sql += QStringLiteral(" AND (") + m_filter + QLatin1Char(')');
    return sql;
}

QString ListReport::selectStatement() const
{
    QStringList expressions;
    for (const ReportColumn &c : m_columns)
        expressions << columnExpression(c.column);
    return QStringLiteral("SELECT ") + expressions.join(QLatin1Char(',')) + fromAndWhere()
        + QStringLiteral(" ORDER BY ") + columnExpression(m_sortColumn) + QStringLiteral(" ASC,items.id ASC");
}

QString ListReport::countStatement() const
{
    return QStringLiteral("SELECT count(*)") + fromAndWhere();
}

Result ListReport::begin()
{
    m_query.reset();
    m_rowCount = 0;
    QSqlQuery count(m_db);
    if (!count.exec(countStatement()) || !count.next())
        return Result::failure(QStringLiteral("The items could not be counted: ") + count.lastError().text());
    m_rowCount = count.value(0).toLongLong();

    // Forward only: the driver keeps one row at a time, not every row read.
    m_query = std::make_unique<QSqlQuery>(m_db);
    m_query->setForwardOnly(true);
    const QString statement = selectStatement();
    if (!m_query->exec(statement)) {
        const QString why = m_query->lastError().text();
        m_query.reset();
        return Result::failure(QStringLiteral("The items could not be read: ") + why);
    }
    qCDebug(lcReports) << "list report of" << m_rowCount << "rows:" << statement;
    return Result::success();
}

Result ListReport::readRows(int max, QList<QStringList> *rows)
{
    if (!m_query)
        return Result::success();
    const int columns = m_columns.size();
    for (int n = 0; n < max; ++n) {
        if (!m_query->next()) {
            const QSqlError error = m_query->lastError();
            m_query.reset(); // ends the statement, so no read lock stays behind
            if (error.isValid())
                return Result::failure(QStringLiteral("The items could not be read: ") + error.text());
            break;
        }
        QStringList values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            values << m_query->value(c).toString();
        rows->append(values);
    }
    return Result::success();
}

QString ListReport::heading() const
{
    return listReportHeading(m_sortTitle);
}

QStringList ListReport::columnTitles() const
{
    QStringList titles;
    for (const ReportColumn &c : m_columns)
        titles << c.title;
    return titles;
}

QString wholeHtml(SlicedReport &report)
{
    if (!report.begin())
        return QString();
    QString html = report.heading() + listReportTableTag() + listReportHeaderRow(report.columnTitles());
    QList<QStringList> rows;
    for (;;) {
        rows.clear();
        if (!report.readRows(1000, &rows))
            return QString();
        if (rows.isEmpty())
            break;
        for (const QStringList &values : rows)
            html += listReportRow(values);
    }
    return html + listReportTail();
}

} // namespace Reports
