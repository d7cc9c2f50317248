/*
 * Maps the custom-report wizard's field titles to item model columns and builds its two reports
 * from them. Both field lists are built once from the visible item fields and kept for later
 * calls. A title's position in them becomes a model column through columnOf. chosenColumns turns
 * the chosen titles into columns in field order; listReport sorts the model and hands those
 * columns to a ListReport, while pieReport uses only the first of them.
 */
#include "reports/customreport.h"

#include "common/itemfields.h"

#include "inventory/itemmodel.h"

namespace CustomReport {

namespace {

int columnOf(int index)
{
    return index + ItemFields::FirstVisible;
}

QStringList fieldTexts(bool titles)
{
    QStringList texts;
    for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c) {
        const ItemFields::Field &f = ItemFields::field(c);
        texts << QLatin1String(titles ? f.caption : f.name);
    }
    return texts;
}

} // namespace

const QStringList &fieldTitles()
{
    // Built on the first call; every later call returns the same list.
    static const QStringList titles = fieldTexts(true);
    return titles;
}

const QStringList &fieldNames()
{
    static const QStringList names = fieldTexts(false);
    return names;
}

int fieldIndex(const QString &title)
{
    // indexOf compares whole strings, case included, so a title differing only in case gives -1.
    return int(fieldTitles().indexOf(title));
}

QStringList knownFields(const QStringList &titles)
{
    QStringList known;
    for (const QString &t : titles) {
        if (fieldIndex(t) >= 0)
            known << t;
    }
    return known;
}

QVector<Reports::ReportColumn> chosenColumns(const QStringList &chosen)
{
    QVector<Reports::ReportColumn> columns;
    const QStringList &titles = fieldTitles();
    // Walking the field list rather than `chosen` gives field order, drops unknown titles, and
    // yields one column for a title chosen twice.
    for (int i = 0; i < titles.size(); ++i) {
        if (chosen.contains(titles.at(i)))
            columns.append({columnOf(i), titles.at(i)});
    }
    return columns;
}

std::unique_ptr<Reports::ListReport> listReport(ItemTableModel *model, const QStringList &chosen,
                                                const QString &sortTitle)
{
    const int index = fieldIndex(sortTitle);
    // No known sort title: the location column, and an empty heading.
    const int sortColumn = columnOf(index >= 0 ? index : 1);
    const QString sortLabel = index >= 0 ? sortTitle : QString();
    if (!model)
        return nullptr;
    // The model is sorted on the same column that the report's statement orders by.
    model->sort(sortColumn, Qt::AscendingOrder);
    return std::make_unique<Reports::ListReport>(sortLabel, chosenColumns(chosen), model->database(),
                                                 model->filter(), sortColumn);
}

PieReport pieReport(const QStringList &chosen, const QSqlDatabase &db)
{
    PieReport report;
    const QVector<Reports::ReportColumn> columns = chosenColumns(chosen);
    QString statement;
    // With nothing chosen, the title and the statement both stay empty.
    if (!columns.isEmpty()) {
        report.title = columns.first().title;
        statement = Reports::pieStatement(columns.first().column);
    }
    report.data = Reports::readPieData(statement, db);
    report.html = Reports::pieReportHtml(report.title, report.data);
    return report;
}

} // namespace CustomReport
