#pragma once

#include <QSqlDatabase>
#include <QString>

// The tables every inventory file holds.
namespace InventorySchema {

// Creates `items`, `locations` and the unassigned location (id 1, empty name).
// Returns false with the database's reason when a statement fails.
bool create(const QSqlDatabase &db, QString *error = nullptr);

// True when `db` holds the `items` and `locations` tables with their columns.
bool isInventory(const QSqlDatabase &db);

} // namespace InventorySchema
