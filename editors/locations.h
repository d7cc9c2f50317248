#pragma once

#include <QString>
#include <QStringList>

// Operations on the `locations` table of the open inventory (default
// connection). User values are always bound as parameters.
namespace Locations {

// The unassigned location every inventory holds; its name is empty.
constexpr int UnassignedId = 1;

// Non-empty location names in the database's order (the browser's list).
QStringList names();

// The non-empty names other than `name` (the re-assign choices).
QStringList namesOtherThan(const QString &name);

// The name of location `id`: the last non-empty value found, or empty.
QString nameOf(int id);

// The id of the location named `name`: when several share the name, the
// last one the database returns; -1 when there is none.
int idOf(const QString &name);

struct Result {
    enum Status { Done, EmptyName, Duplicate, Failed };
    Status status = Done;
    QString error; // the database's reason when Failed
    int id = -1;   // the new location's id after an add
    bool ok() const { return status == Done; }
};

// Adds a location named `name` (exactly as given) with the next free id;
// refuses an empty name and a name that already exists.
Result add(const QString &name);

// Gives location `id` the name `name`; two locations may share a name.
Result rename(int id, const QString &name);

enum class ItemPolicy { KeepAsUnassigned, DeleteItems, Reassign };

// Deletes location `id` and handles its items by `policy` (Reassign moves
// them to the location named `targetName`), all in one transaction: on any
// failure nothing is changed and `error` says why.
bool remove(int id, ItemPolicy policy, const QString &targetName = QString(), QString *error = nullptr);

} // namespace Locations
