#pragma once

#include "common/result.h"

#include <QSqlRecord>
#include <QSqlRelationalTableModel>

class QSqlRelationalTableModel;
class QSqlTableModel;
class QString;

// The item table model. Its rows never carry the picture: the column is read
// as NULL, so the table does not read every picture blob of the file. Only
// the places that show a picture read it, by the item's id.
class ItemTableModel : public QSqlRelationalTableModel
{
    Q_OBJECT

public:
    explicit ItemTableModel(QObject *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());

    // Also counts, in the database, the items the filter selects.
    bool select() override;
    // The items of the last select, fetched into the model or not; 0 after a
    // failed one.
    int totalRows() const { return m_total; }

protected:
    QString selectStatement() const override;

private:
    int m_total = 0;
};

namespace ItemModel {

// Points the model at `items` with the location relation, manual submit,
// reads the rows and sets the 30 captions (translated in "MainWindow").
// Fails with the driver's reason when the rows cannot be read.
Result configure(QSqlRelationalTableModel *model);

// Replaces the model's filter and re-reads the rows. When the database
// refuses the new filter the previous one is put back and read again, so the
// table stays as it was; the result then holds the database's reason.
Result applyFilter(QSqlTableModel *model, const QString &filter);

// Model row `row` with its stored picture read by the item's id (bytes, the
// integer 0 of a cleared picture, or NULL).
QSqlRecord recordWithPicture(const QSqlTableModel *model, int row);

// The number of items the model's filter selects (its fetched rows for a
// model of another kind).
int totalRows(const QSqlTableModel *model);

// Brings rows into the model until row `row` is there or no more are left.
void fetchUpTo(QSqlTableModel *model, int row);

// Column 2's field name in records and filters.
inline const char *locationField() { return "location"; }

} // namespace ItemModel
