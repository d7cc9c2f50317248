/*
 * Reads and changes the locations table on a given connection. All reads go through named(), which
 * drops rows with an empty name, so the unassigned location never appears in lists and an empty
 * result can mean either no rows or a failed query. add() refuses a name already present and then
 * calls insert() with the next free id; rename() makes no such check. remove() deletes the
 * location and deals with its items in one transaction, rolling back when any step fails.
 */
#include "inventory/locations.h"

#include "common/sql.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Locations {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Locations", text);
}

Result emptyName()
{
    return Result::failure(Result::EmptyName, tr("A location needs a name."));
}

QList<Location> named(const QSqlDatabase &db, const QString &statement, const QVariantList &values = {})
{
    QList<Location> found;
    QSqlQuery query(db);
    // A failed query gives an empty list, the same as no rows.
    if (!Sql::run(query, statement, values))
        return found;
    while (query.next()) {
        const QString name = query.value(1).toString();
        // Empty-named rows are left out, so nameOf() of the unassigned location is empty.
        if (!name.isEmpty())
            found.append({query.value(0).toInt(), name});
    }
    return found;
}

bool exists(const QSqlDatabase &db, int id)
{
    QSqlQuery query(db);
    // A failed query counts as "does not exist".
    return Sql::run(query, QStringLiteral("SELECT COUNT(*) FROM locations WHERE id = ?"), {id}) && query.next()
        && query.value(0).toInt() > 0;
}

} // namespace

QList<Location> all(const QSqlDatabase &db)
{
    return named(db, QStringLiteral("SELECT id, location FROM locations"));
}

QList<Location> allBut(const QSqlDatabase &db, int id)
{
    return named(db, QStringLiteral("SELECT id, location FROM locations WHERE id <> ?"), {id});
}

QString nameOf(const QSqlDatabase &db, int id)
{
    const QList<Location> found = named(db, QStringLiteral("SELECT id, location FROM locations WHERE id = ?"), {id});
    return found.isEmpty() ? QString() : found.last().name;
}

Expected<int> insert(const QSqlDatabase &db, const QString &name)
{
    // The id read here is the one the insert writes and returns.
    const Expected<int> id = Sql::nextId(QStringLiteral("locations"), db);
    if (!id)
        return Result::failure(tr("The next free location id could not be read: %1").arg(id.error()));
    const Result added =
        Sql::exec(QStringLiteral("INSERT INTO locations (id, location) VALUES (?, ?)"), {*id, name}, db);
    if (!added)
        return added;
    return id;
}

Expected<int> add(const QSqlDatabase &db, const QString &name)
{
    if (name.isEmpty())
        return emptyName();
    QSqlQuery query(db);
    const Result looked = Sql::run(query, QStringLiteral("SELECT location FROM locations WHERE location = ?"), {name});
    if (!looked)
        return looked;
    if (query.next())
        return Result::failure(Result::Duplicate, tr("There is a location called %1 already.").arg(name));
    // Releases the select on this connection before the insert runs.
    query.finish();
    return insert(db, name);
}

Expected<int> rename(const QSqlDatabase &db, int id, const QString &name)
{
    if (name.isEmpty())
        return emptyName();
    const Result renamed =
        Sql::exec(QStringLiteral("UPDATE locations SET location = ? WHERE id = ?"), {name, id}, db);
    if (!renamed)
        return renamed;
    return id;
}

Result remove(const QSqlDatabase &connection, int id, ItemPolicy policy, int targetId)
{
    QSqlDatabase db = connection; // the same connection; its transaction calls are not const
    // A reassign target must be another existing location; this is checked before the transaction
    // begins.
    if (policy == ItemPolicy::Reassign && (targetId == id || !exists(db, targetId)))
        return Result::failure(tr("The location chosen for the items no longer exists."));
    if (!db.transaction())
        return Result::failure(db.lastError().text());
    // The location is removed first, then its items are handled, both inside the one transaction.
    Result done = Sql::exec(QStringLiteral("DELETE FROM locations WHERE id = ?"), {id}, db);
    if (done) {
        switch (policy) {
        case ItemPolicy::KeepAsUnassigned:
            // Items keep existing but move to the unassigned location.
            done = Sql::exec(QStringLiteral("UPDATE items SET locationId = ? WHERE locationId = ?"), {UnassignedId, id}, db);
            break;
        case ItemPolicy::DeleteItems:
            done = Sql::exec(QStringLiteral("DELETE FROM items WHERE locationId = ?"), {id}, db);
            break;
        case ItemPolicy::Reassign:
            done = Sql::exec(QStringLiteral("UPDATE items SET locationId = ? WHERE locationId = ?"), {targetId, id}, db);
            break;
        }
    }
    if (done && db.commit())
        return Result::success();
    // The steps succeeded but the commit failed: the driver's reason is reported.
    if (done)
        done = Result::failure(db.lastError().text());
    // Any failure rolls back, and the first failure is returned.
    db.rollback();
    return done;
}

} // namespace Locations
