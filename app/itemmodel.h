#pragma once

#include "common/result.h"

class QSqlRelationalTableModel;

namespace ItemModel {

// Points the model at `items` with the location relation, manual submit,
// reads the rows and sets the 30 captions (translated in "MainWindow").
// Fails with the driver's reason when the rows cannot be read.
Result configure(QSqlRelationalTableModel *model);

// Column 2's field name in records and filters.
inline const char *locationField() { return "location"; }

} // namespace ItemModel
