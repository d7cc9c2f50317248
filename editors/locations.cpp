/*
 * Looks up and changes rows of the `locations` table on the default connection. Lookups go through
 * ItemFilters::nonEmptyValues with the values bound to `?`. Writes go through a local helper that
 * prepares, binds in order and reports the driver's error text. add searches for the name before
 * it inserts under the id Sql::nextId gives, while rename only updates. remove runs its delete and
 * its item change on one transaction and commits only when both steps succeeded; otherwise it
 * rolls back.
 */
#include "editors/locations.h"

#include "common/sql.h"
#include "editors/itemfilters.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Locations {

namespace {

// Runs `statement` with `values` bound in order; false with the reason on failure.
bool run(QSqlQuery &query, const QString &statement, const QVariantList &values, QString *error)
{
    if (!query.prepare(statement)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // Values bind by position, so the list must follow the order of the `?` marks: rename passes
    // {name, id} for "SET location = ? WHERE id = ?".
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

// The default id of -1 matches Result's own default, so only a successful add or rename carries a
// real id.
Result withStatus(Result::Status status, const QString &error = QString(), int id = -1)
{
    Result result;
    result.status = status;
    result.error = error;
    result.id = id;
    return result;
}

} // namespace

QStringList names()
{
    return ItemFilters::nonEmptyValues(QStringLiteral("SELECT DISTINCT location FROM locations"));
}

QStringList namesOtherThan(const QString &name)
{
    return ItemFilters::nonEmptyValues(
        QStringLiteral("SELECT DISTINCT location FROM locations WHERE location <> ?"), {name});
}

QString nameOf(int id)
{
    const QStringList found =
        ItemFilters::nonEmptyValues(QStringLiteral("SELECT DISTINCT location FROM locations WHERE id = ?"), {id});
    // Several rows with that id give the last non-empty name. An id whose only name is empty, such
    // as the unassigned location's, gives an empty string.
    return found.isEmpty() ? QString() : found.last();
}

int idOf(const QString &name)
{
    const QStringList ids =
        ItemFilters::nonEmptyValues(QStringLiteral("SELECT id FROM locations WHERE location = ?"), {name});
    // The id comes back as text and is turned into an int; no matching row gives -1.
    return ids.isEmpty() ? -1 : ids.last().toInt();
}

Result add(const QString &name)
{
    if (name.isEmpty())
        return withStatus(Result::EmptyName);
    QString reason;
    QSqlQuery query;
    // The empty name was refused above, so any non-empty row read here has the very name asked for
    // and counts as a duplicate.
    if (!run(query, QStringLiteral("SELECT DISTINCT location FROM locations WHERE location = ?"), {name}, &reason))
        return withStatus(Result::Failed, reason);
    while (query.next()) {
        if (!query.value(0).toString().isEmpty())
            return withStatus(Result::Duplicate);
    }
    // Releases the result set before the same query object is prepared again for the insert.
    query.finish();
    const int id = Sql::nextId(QStringLiteral("locations"));
    if (!run(query, QStringLiteral("INSERT INTO locations (id, location) VALUES (?, ?)"), {id, name}, &reason))
        return withStatus(Result::Failed, reason);
    return withStatus(Result::Done, QString(), id);
}

Result rename(int id, const QString &name)
{
    if (name.isEmpty())
        return withStatus(Result::EmptyName);
    QString reason;
    QSqlQuery query;
    // No check for duplicates or for the id existing: an id with no row updates nothing and still
    // returns Done.
    if (!run(query, QStringLiteral("UPDATE locations SET location = ? WHERE id = ?"), {name, id}, &reason))
        return withStatus(Result::Failed, reason);
    return withStatus(Result::Done, QString(), id);
}

bool remove(int id, ItemPolicy policy, const QString &targetName, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database();
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery query;
    // `error` goes to each step, so the reason reported is that of the first statement that
    // failed.
    bool ok = run(query, QStringLiteral("DELETE FROM locations WHERE id = ?"), {id}, error);
    if (ok) {
        switch (policy) {
        case ItemPolicy::KeepAsUnassigned:
            ok = run(query, QStringLiteral("UPDATE items SET locationId = ? WHERE locationId = ?"),
                     {UnassignedId, id}, error);
            break;
        case ItemPolicy::DeleteItems:
            ok = run(query, QStringLiteral("DELETE FROM items WHERE locationId = ?"), {id}, error);
            break;
        case ItemPolicy::Reassign: {
            // The lookup runs inside the open transaction, after the delete. So a `targetName`
            // that named only the deleted location now finds nothing and gives -1.
            const int target = idOf(targetName);
            if (target < 0) {
                ok = false;
                if (error)
                    *error = QStringLiteral("The location \"%1\" no longer exists.").arg(targetName);
            } else {
                ok = run(query, QStringLiteral("UPDATE items SET locationId = ? WHERE locationId = ?"),
                         {target, id}, error);
            }
            break;
        }
        }
    }
    // Frees the query's statement before the commit or rollback ends the transaction.
    query.finish();
    if (ok && db.commit())
        return true;
    // A failed step has already written its reason, so the commit's error is taken only when every
    // step succeeded.
    if (ok && error)
        *error = db.lastError().text();
    db.rollback();
    return false;
}

} // namespace Locations
