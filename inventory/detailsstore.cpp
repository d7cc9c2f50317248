/*
 * Writes the item editor's record into the `items` and `locations` tables with bound SQL, turning
 * a location name into an id and adding the location when the typed name is new. The
 * connection-taking functions run their statements directly on the connection they are given. The
 * model-taking overloads wrap them in `written`, which opens a second SQLite connection to the
 * model's file under a name of its own and runs the write off this thread through runOffThread. It
 * then closes and removes that connection and has the model select its rows again. Both item
 * writes resolve the location first, so a new location can be added even when the item statement
 * then fails.
 */
#include "inventory/detailsstore.h"

#include "inventory/itemmodel.h"
#include "inventory/locations.h"
#include "common/itemfields.h"
#include "common/logging.h"
#include "common/offthread.h"
#include "common/sql.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace DetailsStore {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Details", text);
}

// The driver's own message comes first, with the translated fallback only when that message is
// blank, so a failure never carries an empty reason.
QString reasonOf(const QSqlError &error, const char *fallback)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? tr(fallback) : text;
}

// The SQL name of item column `column`, as the item field table spells it in Latin-1.
QString fieldName(int column)
{
    return QString::fromLatin1(ItemFields::field(column).name);
}

const QString pictureField = QStringLiteral("picture");

// A location picked from the list is taken by its id while it still exists;
// otherwise the name decides, as for a typed one.
Expected<int> resolveLocation(const QSqlDatabase &db, const ItemRecord &item, bool *addedLocation)
{
    // Only a positive id is looked up; the struct's default of -1 goes straight to the name.
    // Example: the user picked id 7 while it was called "Garage", and it has since been renamed
    // "Shed". The names differ, so "Garage" is looked up, or added, by name.
    if (item.locationId > 0) {
        QSqlQuery query(db);
        const Result found = Sql::run(query, QStringLiteral("SELECT location FROM locations WHERE id = ?"),
                                      {item.locationId});
        // A failed query returns the database's reason here instead of falling back to the name.
        if (!found)
            return found;
        // A vanished row (no next) and a changed name both fall through to the name lookup.
        if (query.next() && query.value(0).toString() == item.locationName)
            return item.locationId;
    }
    return locationId(db, item.locationName, addedLocation);
}

// The columns the editor writes, in order: the name, the location id and
// columns 3 (description) to 33 (notes), which hold plain texts.
QStringList writtenColumns()
{
    // The order must match writtenValues, since the two lists are paired by position into
    // assignments or INSERT columns and values.
    QStringList columns = {fieldName(ItemFields::ItemName), fieldName(ItemFields::LocationId)};
    for (int c = ItemFields::Description; c <= ItemFields::Notes; ++c)
        columns << fieldName(c);
    return columns;
}

QVariantList writtenValues(const ItemRecord &item, int location)
{
    // `texts.at` relies on `texts` holding ColumnCount entries, which ItemRecord's constructor
    // sets up.
    QVariantList values = {item.texts.at(ItemFields::ItemName), location};
    for (int c = ItemFields::Description; c <= ItemFields::Notes; ++c)
        values << item.texts.at(c);
    return values;
}

// The connection's sync setting as a number, for another connection to the
// same file: the working copy is synced only when it is saved.
QString synchronousOf(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    // When the setting cannot be read, the empty result leaves the writer on SQLite's default.
    if (!query.exec(QStringLiteral("PRAGMA synchronous")) || !query.next())
        return QString();
    return QString::number(query.value(0).toInt());
}

// Runs `write` on a connection of its own to the model's file, off this
// thread, then the table reads its rows again.
using Write = std::function<Result(const QSqlDatabase &db)>;
Result written(ItemTableModel *model, const Write &write)
{
    // The setting, file name and options are read here, on the thread that owns the model's
    // connection, before the worker starts.
    const QSqlDatabase db = model->database();
    Result stored;
    const QString synchronous = synchronousOf(db);
    const QString file = db.databaseName();
    // Opened as the model's own: a read-only inventory stays read-only.
    const QString options = db.connectOptions();
    // A counter shared across calls gives each write its own connection name, for example
    // "hoardwell-editor-0" and then "hoardwell-editor-1". Two writes therefore never reuse or
    // remove each other's connection.
    static QAtomicInt serial;
    const QString name = QStringLiteral("hoardwell-editor-%1").arg(serial.fetchAndAddRelaxed(1));
    runOffThread([&] {
        {
            QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            writer.setDatabaseName(file);
            writer.setConnectOptions(options);
            if (!writer.open()) {
                stored = Result::failure(
                    reasonOf(writer.lastError(), "The inventory could not be opened for writing."));
            } else {
                if (!synchronous.isEmpty())
                    QSqlQuery(writer).exec(QStringLiteral("PRAGMA synchronous = ") + synchronous);
                stored = write(writer);
            }
            writer.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    // A failed write skips the reselect, so the model keeps showing its rows as they were.
    if (!stored.ok())
        return stored;
    // A failed reselect is only logged: the write itself succeeded, and its result is returned.
    const Result selected = model->select();
    if (!selected)
        qCWarning(lcEditors) << "the table cannot read the items again:" << selected.error();
    return stored;
}

} // namespace

Expected<int> locationId(const QSqlDatabase &db, const QString &name, bool *addedLocation)
{
    // The current rows, in table order, compared exactly as text.
    QSqlQuery query(db);
    // All rows are scanned in table order and the first exact match wins. With rows (1, "Attic")
    // and (2, "attic"), the name "attic" gives 2, while " Attic" matches neither and is added.
    const Result read = Sql::run(query, QStringLiteral("SELECT id, location FROM locations"));
    if (!read)
        return read;
    while (query.next()) {
        if (query.value(1).toString() == name)
            return query.value(0).toInt();
    }
    // next() also stops at a read error; checking lastError keeps a broken read from being taken
    // as "no such name", which would add a duplicate.
    if (query.lastError().isValid())
        return Result::failure(reasonOf(query.lastError(), "The locations could not be read."));
    const Expected<int> added = Locations::insert(db, name);
    if (added) {
        qCDebug(lcEditors, "new location id %d", *added);
        // The flag is set only after a successful insert and is never set back to false.
        if (addedLocation)
            *addedLocation = true;
    }
    return added;
}

Result updateItem(const QSqlDatabase &db, const QVariant &id, const ItemRecord &item, bool *addedLocation)
{
    // A null id is refused before the location is resolved, so no location gets added for it.
    if (id.isNull())
        return Result::failure(tr("The item could not be written."));
    const Expected<int> resolved = resolveLocation(db, item, addedLocation);
    if (!resolved)
        return resolved.result();

    const Picture &picture = item.picture;
    QStringList assignments;
    for (const QString &column : writtenColumns())
        assignments << column + QStringLiteral(" = ?");
    QVariantList values = writtenValues(item, *resolved);
    // Without a change the stored picture stays.
    if (picture.changed) {
        // A clear, or a picture that gave no bytes, stores the integer 0, not NULL.
        const bool none = picture.cleared || picture.bytes.isEmpty();
        assignments << pictureField + QStringLiteral(" = ?");
        values << (none ? QVariant(0) : QVariant(picture.bytes));
    }
    // The id is bound last to fill the trailing "WHERE id = ?".
    values << id;
    const Result updated = Sql::exec(QStringLiteral("UPDATE items SET ") + assignments.join(QLatin1String(", "))
                                         + QStringLiteral(" WHERE id = ?"),
                                     values, db);
    return updated;
}

Expected<int> insertItem(const QSqlDatabase &db, const ItemRecord &item, bool *addedLocation)
{
    const Expected<int> location = resolveLocation(db, item, addedLocation);
    if (!location)
        return location;
    const Picture &picture = item.picture;
    // The id is chosen here, written explicitly into the Id column, and returned on success.
    const Expected<int> id = Sql::nextId(QStringLiteral("items"), db);
    if (!id)
        return Result::failure(tr("The next free item id could not be read: %1").arg(id.error()));

    QStringList columns = QStringList{fieldName(ItemFields::Id)} + writtenColumns();
    QVariantList values = QVariantList{*id} + writtenValues(item, *location);
    // Without loaded bytes the picture column is left out of the statement altogether.
    if (picture.changed && !picture.cleared && !picture.bytes.isEmpty()) {
        columns << pictureField;
        values << picture.bytes;
    }
    QStringList marks;
    // One placeholder per column: the Id plus 33 written columns gives 34, or 35 with a picture.
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const Result inserted = Sql::exec(QStringLiteral("INSERT INTO items (") + columns.join(QLatin1String(", "))
                                          + QStringLiteral(") VALUES (") + marks.join(QLatin1String(", "))
                                          + QLatin1Char(')'),
                                      values, db);
    // On failure a location added by resolveLocation stays in the database.
    if (!inserted)
        return inserted;
    return id;
}

Result deleteItem(const QSqlDatabase &db, const QVariant &id)
{
    // A null id is refused without running any statement.
    if (id.isNull())
        return Result::failure(tr("The item is no longer there."));
    return Sql::exec(QStringLiteral("DELETE FROM items WHERE id = ?"), {id}, db);
}

Result updateItem(ItemTableModel *model, const QVariant &id, const ItemRecord &item, bool *addedLocation)
{
    // The captures by reference hold because `written` returns only after the worker has finished.
    return written(model, [&id, &item, addedLocation](const QSqlDatabase &db) {
        return updateItem(db, id, item, addedLocation);
    });
}

Expected<int> insertItem(ItemTableModel *model, const ItemRecord &item, bool *addedLocation)
{
    // `inserted` is overwritten inside the worker. When `written` fails before the write runs, the
    // failure from `stored` is returned instead, so the initial 0 is never returned as an id.
    Expected<int> inserted = 0;
    const Result stored = written(model, [&item, addedLocation, &inserted](const QSqlDatabase &db) {
        inserted = insertItem(db, item, addedLocation);
        return inserted.result();
    });
    if (!stored)
        return stored;
    return inserted;
}

} // namespace DetailsStore
