#include "reports/reporthtml.h"

#include "common/itemfields.h"
#include "reports/piechart.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTextDocument>
#include <QUrl>

Q_LOGGING_CATEGORY(lcReports, "hoardwell.reports")

namespace Reports {

const QString chartImageName = QStringLiteral("mydata://chartImage.png");
const QString detailsImageName = QStringLiteral("mydata://detailsImage.png");

namespace {

QString escaped(const QVariant &value)
{
    return value.toString().toHtmlEscaped();
}

// The form of the item model's own select, so that its filter means here
// what it means there.
const QString locationAlias = QStringLiteral("relTblAl_2");

QString columnExpression(int column)
{
    if (column == ItemFields::LocationId)
        return locationAlias + QStringLiteral(".location");
    return QStringLiteral("items.\"") + QLatin1String(ItemFields::field(column).name) + QLatin1Char('"');
}

bool knownColumn(int column)
{
    return column >= ItemFields::FirstVisible && column <= ItemFields::LastVisible;
}

} // namespace

QString listRowsStatement(const QVector<ReportColumn> &columns, const QString &filter, int sortColumn)
{
    QStringList expressions;
    for (const ReportColumn &c : columns)
        expressions << (knownColumn(c.column) ? columnExpression(c.column) : QStringLiteral("NULL"));
    if (expressions.isEmpty())
        expressions << QStringLiteral("items.id");
    QString statement = QStringLiteral("SELECT ") + expressions.join(QLatin1Char(',')) + QStringLiteral(" FROM items,locations ")
        + locationAlias + QStringLiteral(" WHERE (items.\"locationId\"=") + locationAlias + QStringLiteral(".id)");
    if (!filter.isEmpty())
        statement += QStringLiteral(" AND (") + filter + QLatin1Char(')');
    statement += QStringLiteral(" ORDER BY ");
    if (knownColumn(sortColumn))
        statement += columnExpression(sortColumn) + QStringLiteral(" ASC,");
    statement += QStringLiteral("items.id ASC");
    return statement;
}

QString listReportHtml(const QString &sortTitle, const QVector<ReportColumn> &columns, const QSqlTableModel *model,
                       int sortColumn)
{
    QString html = QStringLiteral("<h3>Property Report - Sorted by ") + sortTitle.toHtmlEscaped()
        + QStringLiteral("</h3>") + QStringLiteral("<hr>")
        + QStringLiteral("<table width=\"100%\" border=1 cellspacing=0 cellpadding=3>\n") + QStringLiteral("<tr>");
    for (const ReportColumn &c : columns)
        html += QStringLiteral("<th>") + c.title.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>");

    if (model) {
        QSqlQuery rows(model->database());
        rows.setForwardOnly(true);
        const QString statement = listRowsStatement(columns, model->filter(), sortColumn);
        if (!rows.exec(statement))
            qCWarning(lcReports) << "list report rows not read:" << statement << rows.lastError().text();
        while (rows.next()) {
            html += QStringLiteral("<tr>");
            for (int i = 0; i < columns.size(); ++i)
                html += QStringLiteral("<td>") + escaped(rows.value(i)) + QStringLiteral("</td>");
            html += QStringLiteral("</tr>");
        }
    }
    html += QStringLiteral("</table>\n<br>\n");
    return html;
}

bool listReportKind(int kind, ListReportKind *out)
{
    static const ListReportKind kinds[] = {
        {ItemFields::ItemName, QStringLiteral("Item")},
        {ItemFields::LocationId, QStringLiteral("Location")},
        {ItemFields::PurchaseDate, QStringLiteral("Purchase Date")},
        {ItemFields::TotalPrice, QStringLiteral("Total Price")},
    };
    if (kind < 1 || kind > int(std::size(kinds)))
        return false;
    *out = kinds[kind - 1];
    return true;
}

const QVector<ReportColumn> &builtInListColumns()
{
    static const QVector<ReportColumn> columns = {
        {ItemFields::ItemName, QStringLiteral("Item Name")},
        {ItemFields::LocationId, QStringLiteral("Location")},
        {ItemFields::Description, QStringLiteral("Description")},
        {ItemFields::Manufacturer, QStringLiteral("Manufacturer")},
        {ItemFields::ModelName, QStringLiteral("Model")},
        {ItemFields::SerialNumber, QStringLiteral("Serial Number")},
        {ItemFields::PurchaseDate, QStringLiteral("Purchase Date")},
        {ItemFields::TotalPrice, QStringLiteral("Total Price")},
    };
    return columns;
}

QString builtInListReport(QSqlTableModel *model, int kind)
{
    ListReportKind k;
    if (!model || !listReportKind(kind, &k))
        return QString();
    model->sort(k.sortColumn, Qt::AscendingOrder);
    return listReportHtml(k.sortTitle, builtInListColumns(), model, k.sortColumn);
}

QString itemCountStatement()
{
    return QStringLiteral("SELECT count(id) FROM items");
}

QString locationCountStatement()
{
    return QStringLiteral("SELECT l.location, count(l.location) count FROM locations l, items i "
                          "WHERE l.id=i.locationId GROUP BY l.location");
}

QString fieldCountStatement(const QString &columnName)
{
    return QStringLiteral("SELECT ") + columnName + QStringLiteral(", count(") + columnName
        + QStringLiteral(") FROM items  GROUP BY ") + columnName;
}

QString pieStatement(int column)
{
    if (column == ItemFields::LocationId)
        return locationCountStatement();
    if (!knownColumn(column))
        return QString();
    return fieldCountStatement(QLatin1String(ItemFields::field(column).name));
}

PieData readPieData(const QString &groupingStatement, const QSqlDatabase &db)
{
    PieData data;
    QSqlQuery query(db);
    if (query.exec(itemCountStatement()) && query.next())
        data.total = query.value(0).toInt();
    query.clear();
    if (groupingStatement.isEmpty())
        return data;
    QSqlQuery groups(db);
    if (groups.exec(groupingStatement)) {
        while (groups.next()) {
            data.labels.append(groups.value(0).toString());
            data.values.append(groups.value(1).toInt());
        }
    }
    return data;
}

bool pieReportKind(int kind, PieReportKind *out)
{
    switch (kind) {
    case 1:
        *out = {QStringLiteral("Location"), locationCountStatement()};
        return true;
    case 2:
        *out = {QStringLiteral("Category"), fieldCountStatement(QStringLiteral("category"))};
        return true;
    default:
        return false;
    }
}

QString pieReportHtml(const QString &title, const PieData &data)
{
    QString html;
    if (!title.isNull())
        html += QStringLiteral("<h2>Property Report Chart by ") + title.toHtmlEscaped() + QStringLiteral("</h2>");
    html += QStringLiteral("<br><br><table width=\"100%\" height=\"100%\" border=0 cellspacing=0 cellpadding=0>"
                           "<tr>"
                           "<td valign=middle><img src=\"")
        + chartImageName
        + QStringLiteral("\" /></td>"
                         "<td align=center valign=middle>"
                         "<table width=\"40%\" border=1 cellspacing=0 cellpadding=4><tr><td>"
                         "<table width=\"100%\" border=0 cellspacing=2 cellpadding=5>");
    for (int i = 0; i < data.labels.size(); ++i) {
        const int count = i < data.values.size() ? data.values.at(i) : 0;
        html += QStringLiteral("<tr><td width=\"10%\" style='background-color: ") + legendColourName(i)
            + QStringLiteral("'> </td><td>") + data.labels.at(i).toHtmlEscaped() + QStringLiteral("</td><td>")
            + percentageText(count, data.total) + QStringLiteral(" % </td></tr>");
    }
    html += QStringLiteral("</table></td></tr></table></td></tr></table>");
    return html;
}

DetailsReport detailsReport(const QSqlRecord &record)
{
    struct Row {
        const char *field;
        const char *label;
    };
    static const Row rows[] = {
        {"itemname", "Item Name:"},
        {"location", "Location:"},
        {"description", "Description:"},
        {"manufacturer", "Manufacturer:"},
        {"modelName", "Model:"},
        {"serialNumber", "Serial Number:"},
        {"purchaseDate", "Purchase Date:"},
        {"purchasedFrom", "Purchased From:"},
        {"purchasedCondition", "Purchased Condition:"},
        {"purchasedPrice", "Purchased Price:"},
        {"quantity", "Quantity:"},
        {"totalPrice", "Total Price:"},
    };

    DetailsReport report;
    QString &html = report.html;
    html = QStringLiteral("<hr>") + QStringLiteral("<center><h2>Details Property Report</h2></center><br>")
        + QStringLiteral("<table width=\"100%\" border=0 cellspacing=0 cellpadding=3>\n") + QStringLiteral("<tr><td>")
        + QStringLiteral("<table width=\"100%\" border=0 cellspacing=0 cellpadding=3>\n");
    for (const Row &row : rows) {
        html += QStringLiteral("<tr><td><b>") + QLatin1String(row.label) + QStringLiteral("</b></td><td>")
            + escaped(record.value(QLatin1String(row.field))) + QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table>") + QStringLiteral("</td>");

    // Pictures are stored as PNG bytes; clearing one leaves the integer 0.
    const QVariant picture = record.value(QStringLiteral("picture"));
    const bool isBytes = picture.typeId() == QMetaType::QByteArray || picture.typeId() == QMetaType::QString;
    const QByteArray bytes = isBytes ? picture.toByteArray() : QByteArray();
    if (!bytes.isEmpty()) {
        report.hasPicture = true;
        report.picture = QImage::fromData(bytes);
        html += QStringLiteral("<td align=\"right\"><img src=\"") + detailsImageName
            + QStringLiteral("\" width=\"300\" height=\"300\" /></td>");
    }
    html += QStringLiteral("</tr></table>");
    return report;
}

void setReportContent(QTextDocument *document, const QString &html, const QString &imageName, const QImage &image)
{
    if (!document)
        return;
    if (!imageName.isEmpty())
        document->addResource(QTextDocument::ImageResource, QUrl(imageName), QVariant(image));
    document->setHtml(html);
}

} // namespace Reports
