#pragma once

#include "common/result.h"

#include <QSqlDatabase>

// The tables every inventory file holds.
namespace InventorySchema {

// Creates `items`, `locations` and the unassigned location (id 1, empty name).
// Fails with the database's reason when a statement fails.
Result create(const QSqlDatabase &db);

// True when `db` holds the `items` and `locations` tables with their columns.
bool isInventory(const QSqlDatabase &db);

} // namespace InventorySchema
