#pragma once

class QSqlRelationalTableModel;

namespace ItemModel {

// Points the model at `items` with the location relation, manual submit,
// reads the rows and sets the 30 captions (translated in "MainWindow").
// Returns the result of select().
bool configure(QSqlRelationalTableModel *model);

// Column 2's field name in records and filters.
inline const char *locationField() { return "location"; }

} // namespace ItemModel
