#pragma once

#include "common/result.h"

#include <QImage>
#include <QSize>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QSqlRecord;
class ItemTableModel;
class QTextDocument;

// HTML of the reports. Every value read from an inventory is HTML-escaped
// before it enters the markup: a file received from someone else must not
// be able to change what a printed report shows or pull in local files.
namespace Reports {

class ListReport;

// Resource names the report HTML refers to.
extern const QString chartImageName;   // "mydata://chartImage.png"
extern const QString detailsImageName; // "mydata://detailsImage.png"

// One column of a list report: an item table column (the same number in
// the item model and in `items`, whose name comes from the item field table)
// and its header text.
struct ReportColumn {
    int column;
    QString title;
};

// The pieces every list report is made of: the heading "<h3>Property Report -
// Sorted by <sortTitle></h3>", a rule, the table tag and its header row; one
// row per item (values escaped); the end of the table.
QString listReportHead(const QString &sortTitle, const QVector<ReportColumn> &columns);
// The parts of the head: the heading with its rule, and the header row.
QString listReportHeading(const QString &sortTitle);
QString listReportHeaderRow(const QStringList &titles);
QString listReportTableTag();
QString listReportRow(const QStringList &values);
QString listReportTail();

// The built-in list reports, kinds 1 (item name), 2 (location),
// 3 (purchase date) and 4 (total price).
struct ListReportKind {
    int sortColumn;
    QString sortTitle;
};
bool listReportKind(int kind, ListReportKind *out);
const QVector<ReportColumn> &builtInListColumns();

// Sorts `model` ascending on the kind's column (the main table keeps that
// order) and returns the report over the model's filter in that order, its
// rows read from the database in slices. None for an unknown kind.
std::unique_ptr<ListReport> builtInList(ItemTableModel *model, int kind);

// The same report as one HTML text (small inventories); empty for an
// unknown kind or when the rows cannot be read.
QString builtInListReport(ItemTableModel *model, int kind);

// Slices of a pie report: one label and count per row of a grouping
// statement, and the number of all items as the divisor.
struct PieData {
    QStringList labels;
    QVector<int> values;
    int total = 0;
};

QString itemCountStatement();
QString locationCountStatement();
// `columnName` is one of the item table's own column names, never user text.
QString fieldCountStatement(const QString &columnName);

// The grouping statement of a pie over item table column `column`: by
// location name for the location, else by the stored values; empty for a
// column that is no user-visible field.
QString pieStatement(int column);

// Runs the item count and the grouping statement; failed statements give
// a total of 0 or no slices, and an empty statement no slices.
PieData readPieData(const QString &groupingStatement, const QSqlDatabase &db);

// The built-in pie reports, kinds 1 (location) and 2 (category).
struct PieReportKind {
    QString title;
    QString statement;
};
bool pieReportKind(int kind, PieReportKind *out);

// Heading "Property Report Chart by <title>" (none for a null title), the
// chart image cell and the framed legend.
QString pieReportHtml(const QString &title, const PieData &data);

// Details page of one item; `picture` is set when the record holds picture
// bytes (a NULL or the 0 a cleared picture leaves means none), decoded no
// larger than its box needs on paper: a phone's 12 megapixels would cost
// a good part of a second and 48 MB, and print no better.
struct DetailsReport {
    QString html;
    bool hasPicture = false;
    QImage picture;
};
DetailsReport detailsReport(const QSqlRecord &record);

// The largest the details picture is decoded: its 300 x 300 box is 3.125
// inches on paper (a document pixel stands for 1/96 inch there), 938
// printer dots at 300 dots an inch.
const QSize detailsPictureBound(938, 938);

// The picture column of item `itemId` as stored in the inventory file
// `file`, read on a read-only connection of its own opened in the calling
// thread, so that a phone's photo (a good part of a second for SQLite) is
// read off the window's thread; the driver's words when it cannot be read.
Expected<QVariant> storedPicture(const QString &file, const QVariant &itemId);

// Adds `image` under `name` and sets the HTML; images go in first so the
// layout finds them.
void setReportContent(QTextDocument *document, const QString &html, const QString &imageName = QString(),
                      const QImage &image = QImage());

} // namespace Reports
