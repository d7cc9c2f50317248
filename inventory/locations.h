#pragma once

#include "common/result.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// Operations on the `locations` table of the inventory on `db`. A location
// is named by its id: files made elsewhere can hold two rows of the same
// name. User values are always bound as parameters. The writes are the
// Inventory document's to call.
namespace Locations {

// The unassigned location every inventory holds; its name is empty.
constexpr int UnassignedId = 1;

struct Location {
    int id = -1;
    QString name;
    bool operator==(const Location &other) const { return id == other.id && name == other.name; }
};

// The rows with a non-empty name, in the database's order (the browser's list).
QList<Location> all(const QSqlDatabase &db);

// The rows with a non-empty name other than location `id` (the re-assign choices).
QList<Location> allBut(const QSqlDatabase &db, int id);

// The name of location `id`, or empty.
QString nameOf(const QSqlDatabase &db, int id);

// Adds a location named `name` (exactly as given) with the next free id,
// whatever the name: its id, or why it failed.
Expected<int> insert(const QSqlDatabase &db, const QString &name);

// As insert(), but refuses an empty name (Result::EmptyName) and a name
// that already exists (Result::Duplicate).
Expected<int> add(const QSqlDatabase &db, const QString &name);

// Gives location `id` the name `name`; two locations may share a name.
// Refuses an empty name (Result::EmptyName); gives `id` back when done.
Expected<int> rename(const QSqlDatabase &db, int id, const QString &name);

enum class ItemPolicy { KeepAsUnassigned, DeleteItems, Reassign };

// Deletes location `id` and handles its items by `policy` (Reassign moves
// them to location `targetId`), all in one transaction: on any failure
// nothing is changed.
Result remove(const QSqlDatabase &db, int id, ItemPolicy policy, int targetId = -1);

} // namespace Locations
