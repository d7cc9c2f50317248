#pragma once

#include "common/result.h"

class QSqlRelationalTableModel;
class QSqlTableModel;
class QString;

namespace ItemModel {

// Points the model at `items` with the location relation, manual submit,
// reads the rows and sets the 30 captions (translated in "MainWindow").
// Fails with the driver's reason when the rows cannot be read.
Result configure(QSqlRelationalTableModel *model);

// Replaces the model's filter and re-reads the rows. When the database
// refuses the new filter the previous one is put back and read again, so the
// table stays as it was; the result then holds the database's reason.
Result applyFilter(QSqlTableModel *model, const QString &filter);

// Column 2's field name in records and filters.
inline const char *locationField() { return "location"; }

} // namespace ItemModel
