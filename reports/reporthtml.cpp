/*
 * Builds the HTML of the list, pie and details reports and the SQL statements behind the pie
 * charts. A list report is a head (heading, table tag, header row), escaped rows and a tail. The
 * built-in list kinds pick a sort column and title and pass the model's database and filter to a
 * ListReport. Pie reports pair readPieData()'s labels and counts with piechart's colours by index.
 * detailsReport() lays out one record and flags a picture, which the caller adds as a resource
 * through setReportContent() before the HTML.
 */
#include "reports/reporthtml.h"

#include "inventory/itemquery.h"
#include "common/itemfields.h"
#include "common/logging.h"
#include "common/picture.h"
#include "common/sql.h"
#include "reports/listreport.h"
#include "reports/piechart.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include "inventory/itemmodel.h"
#include <QTextDocument>
#include <QUrl>

namespace Reports {

const QString chartImageName = QStringLiteral("mydata://chartImage.png");
const QString detailsImageName = QStringLiteral("mydata://detailsImage.png");

namespace {

// Any QVariant goes through toString() first, so a null or unconvertible value becomes an empty
// cell.
QString escaped(const QVariant &value)
{
    return value.toString().toHtmlEscaped();
}

} // namespace

QString listReportHeading(const QString &sortTitle)
{
    return QStringLiteral("<h3>Property Report - Sorted by ") + sortTitle.toHtmlEscaped() + QStringLiteral("</h3>")
        + QStringLiteral("<hr>");
}

QString listReportHeaderRow(const QStringList &titles)
{
    QString html = QStringLiteral("<tr>");
    for (const QString &title : titles)
        html += QStringLiteral("<th>") + title.toHtmlEscaped() + QStringLiteral("</th>");
    return html + QStringLiteral("</tr>");
}

QString listReportHead(const QString &sortTitle, const QVector<ReportColumn> &columns)
{
    QStringList titles;
    for (const ReportColumn &c : columns)
        titles << c.title;
    // Header cells come in the order of `columns`, and listReportHeaderRow() escapes each title.
    return listReportHeading(sortTitle) + listReportTableTag() + listReportHeaderRow(titles);
}

QString listReportTableTag()
{
    return QStringLiteral("<table width=\"100%\" border=1 cellspacing=0 cellpadding=3>\n");
}

QString listReportRow(const QStringList &values)
{
    QString html = QStringLiteral("<tr>");
    for (const QString &value : values)
        html += QStringLiteral("<td>") + value.toHtmlEscaped() + QStringLiteral("</td>");
    html += QStringLiteral("</tr>");
    return html;
}

QString listReportTail()
{
    return QStringLiteral("</table>\n<br>\n");
}

bool listReportKind(int kind, ListReportKind *out)
{
    static const ListReportKind kinds[] = {
        {ItemFields::ItemName, QStringLiteral("Item")},
        {ItemFields::LocationId, QStringLiteral("Location")},
        {ItemFields::PurchaseDate, QStringLiteral("Purchase Date")},
        {ItemFields::TotalPrice, QStringLiteral("Total Price")},
    };
    // Kinds are numbered from 1: kind 1 is entry 0 (item name) and kind 4 is entry 3 (total
    // price). A kind of 0, 5 or below 0 returns false and leaves *out untouched.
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

std::unique_ptr<ListReport> builtInList(ItemTableModel *model, int kind)
{
    ListReportKind k;
    // A null model or unknown kind returns nullptr before the model is touched, so the sort order
    // changes only for a valid kind.
    if (!model || !listReportKind(kind, &k))
        return nullptr;
    model->sort(k.sortColumn, Qt::AscendingOrder);
    return std::make_unique<ListReport>(k.sortTitle, builtInListColumns(), model->database(), model->filter(),
                                        k.sortColumn);
}

QString builtInListReport(ItemTableModel *model, int kind)
{
    const std::unique_ptr<ListReport> report = builtInList(model, kind);
    return report ? wholeHtml(*report) : QString();
}

// Every row counts, in the total and in a slice: the slices share out the
// whole circle, and an item the table lists is in one of them.
QString itemCountStatement()
{
    return QStringLiteral("SELECT count(*) FROM items");
}

QString locationCountStatement()
{
    // By the name the table shows: an item whose location row is missing
    // joins the slice of the empty name, as the unassigned location's do.
    return QStringLiteral("SELECT \"location\", count(*) FROM ") + ItemQuery::source()
        + QStringLiteral(" GROUP BY \"location\"");
}

QString fieldCountStatement(const QString &columnName)
{
    // A NULL shows as empty, as an empty text does: one slice for both.
    const QString shown = QStringLiteral("COALESCE(") + columnName + QStringLiteral(", '')");
    // The same COALESCE expression appears in the select list and in GROUP BY, so rows are grouped
    // by what is shown. For "category" this reads SELECT COALESCE(category, ''), count(*) FROM
    // items GROUP BY COALESCE(category, '').
    return QStringLiteral("SELECT ") + shown + QStringLiteral(", count(*) FROM items GROUP BY ") + shown;
}

QString pieStatement(int column)
{
    if (column == ItemFields::LocationId)
        return locationCountStatement();
    // Columns outside FirstVisible..LastVisible yield an empty statement, which readPieData()
    // turns into empty PieData.
    if (column < ItemFields::FirstVisible || column > ItemFields::LastVisible)
        return QString();
    return fieldCountStatement(QLatin1String(ItemFields::field(column).name));
}

PieData readPieData(const QString &groupingStatement, const QSqlDatabase &db)
{
    PieData data;
    if (groupingStatement.isEmpty())
        return data;
    QSqlQuery query(db);
    // A failed count or an empty result leaves total at 0, which makes every percentage "0" and
    // every slice angle 0.
    if (query.exec(itemCountStatement()) && query.next())
        data.total = query.value(0).toInt();
    query.clear();
    QSqlQuery groups(db);
    if (groups.exec(groupingStatement)) {
        while (groups.next()) {
            // Column 0 is the label and column 1 the count; a NULL label reads as an empty string.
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
    // Only a null title drops the heading; an empty but non-null title still prints "Property
    // Report Chart by ".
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
        // Labels drive the legend: a label without a matching value shows 0 %, and values beyond
        // the labels get no row.
        const int count = i < data.values.size() ? data.values.at(i) : 0;
        // legendColourName(i) matches sliceColour(i) in the painted chart, so legend row i and
        // slice i share a colour, both indexed in readPieData()'s row order.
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
    // Fields are looked up by name; a name missing from the record gives an invalid QVariant,
    // which prints as an empty value.
    for (const Row &row : rows) {
        html += QStringLiteral("<tr><td><b>") + QLatin1String(row.label) + QStringLiteral("</b></td><td>")
            + escaped(record.value(QLatin1String(row.field))) + QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table>") + QStringLiteral("</td>");

    // Pictures are stored as PNG bytes; clearing one leaves the integer 0.
    const QVariant picture = record.value(QStringLiteral("picture"));
    // Only byte or text values count as picture data. The integer 0 of a cleared picture, or a
    // NULL, gives empty bytes and no picture cell.
    const bool isBytes = picture.typeId() == QMetaType::QByteArray || picture.typeId() == QMetaType::QString;
    const QByteArray bytes = isBytes ? picture.toByteArray() : QByteArray();
    if (!bytes.isEmpty()) {
        // hasPicture is set from the bytes alone, whatever decodeWithin() returns.
        report.hasPicture = true;
        report.picture = Picture::decodeWithin(bytes, detailsPictureBound);
        html += QStringLiteral("<td align=\"right\"><img src=\"") + detailsImageName
            + QStringLiteral("\" width=\"300\" height=\"300\" /></td>");
    }
    html += QStringLiteral("</tr></table>");
    return report;
}

Expected<QVariant> storedPicture(const QString &file, const QVariant &itemId)
{
    static QAtomicInt serial;
    // Each call gets a fresh connection name from an atomic counter, so calls on several threads
    // can open connections side by side without reusing a name.
    const QString name = QStringLiteral("hoardwell-picture-%1").arg(serial.fetchAndAddRelaxed(1));
    Expected<QVariant> picture = QVariant();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            const Result read = Sql::run(query, QStringLiteral("SELECT picture FROM items WHERE id = ?"), {itemId});
            // A failing statement passes its Result on, and a row gives its value, possibly NULL.
            // No row with an error set becomes a failure carrying the driver's text.
            if (!read)
                picture = read;
            else if (query.next())
                picture = query.value(0);
            else if (query.lastError().isValid())
                picture = Result::failure(query.lastError().text());
            // No such row: no picture.
        } else {
            picture = Result::failure(db.lastError().text());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return picture;
}

void setReportContent(QTextDocument *document, const QString &html, const QString &imageName, const QImage &image)
{
    if (!document)
        return;
    // An empty name adds no resource, and only the HTML is set.
    if (!imageName.isEmpty())
        document->addResource(QTextDocument::ImageResource, QUrl(imageName), QVariant(image));
    document->setHtml(html);
}

} // namespace Reports
