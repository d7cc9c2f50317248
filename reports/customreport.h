#pragma once

#include "reports/listreport.h"

#include <memory>

#include "reports/reporthtml.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

class ItemTableModel;

// Reports the user defines in the custom-report wizard: a list of chosen
// item fields sorted by one of them, or a pie over one field.
namespace CustomReport {

// The report field list: the 30 item field captions and their column names
// in field order. Entry i is item table (and item model) column i + 1.
const QStringList &fieldTitles();
const QStringList &fieldNames();
// Position of `title` in the field list (exact match), -1 when absent.
int fieldIndex(const QString &title);

// The definition of the report being made, shared by the wizard's pages.
// Every run of the wizard starts with an empty one.
struct Definition {
    QStringList chosenFields;
    QString sortField = QStringLiteral("");
};

// The titles of `titles` that are in the field list, in their order. A
// templates file can come from anyone: what is not a field title is dropped.
QStringList knownFields(const QStringList &titles);

// One column per chosen title, in field-list order whatever the order of
// `chosen`; titles outside the field list are ignored.
QVector<Reports::ReportColumn> chosenColumns(const QStringList &chosen);

// Sorts `model` ascending on the sort field's column (the location column
// when `sortTitle` is no field title) and builds the list of the chosen
// fields with the heading "Sorted by <sortTitle>" (empty when unknown). The
// rows are read from the database a slice at a time as the report prints.
std::unique_ptr<Reports::ListReport> listReport(ItemTableModel *model, const QStringList &chosen,
                                                const QString &sortTitle);

// A pie over the first chosen field in field-list order: its heading, the
// slices and the HTML. With no chosen field: no heading and no slices.
struct PieReport {
    QString title;
    Reports::PieData data;
    QString html;
};
PieReport pieReport(const QStringList &chosen, const QSqlDatabase &db);

} // namespace CustomReport
