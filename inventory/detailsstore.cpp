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

Stored failure(const QString &error)
{
    return {Result::failure(error), 0};
}

Stored success(int id)
{
    return {Result::success(), id};
}

QString reasonOf(const QSqlError &error, const char *fallback)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? tr(fallback) : text;
}

QString fieldName(int column)
{
    return QString::fromLatin1(ItemFields::field(column).name);
}

const QString pictureField = QStringLiteral("picture");

// A location picked from the list is taken by its id while it still exists;
// otherwise the name decides, as for a typed one.
Stored resolveLocation(const QSqlDatabase &db, const ItemRecord &item)
{
    if (item.locationId > 0) {
        QSqlQuery query(db);
        const Result found = Sql::run(query, QStringLiteral("SELECT location FROM locations WHERE id = ?"),
                                      {item.locationId});
        if (!found)
            return {found, 0};
        if (query.next() && query.value(0).toString() == item.locationName)
            return success(item.locationId);
    }
    return locationId(db, item.locationName);
}

// The columns the editor writes, in order: the name, the location id and
// columns 3 (description) to 33 (notes), which hold plain texts.
QStringList writtenColumns()
{
    QStringList columns = {fieldName(ItemFields::ItemName), fieldName(ItemFields::LocationId)};
    for (int c = ItemFields::Description; c <= ItemFields::Notes; ++c)
        columns << fieldName(c);
    return columns;
}

QVariantList writtenValues(const ItemRecord &item, int location)
{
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
    if (!query.exec(QStringLiteral("PRAGMA synchronous")) || !query.next())
        return QString();
    return QString::number(query.value(0).toInt());
}

// Runs `write` on a connection of its own to the model's file, off this
// thread, then the table reads its rows again.
using Write = std::function<Stored(const QSqlDatabase &db)>;
Stored written(ItemTableModel *model, const Write &write)
{
    const QSqlDatabase db = model->database();
    Stored stored;
    const QString synchronous = synchronousOf(db);
    const QString file = db.databaseName();
    // Opened as the model's own: a read-only inventory stays read-only.
    const QString options = db.connectOptions();
    static QAtomicInt serial;
    const QString name = QStringLiteral("hoardwell-editor-%1").arg(serial.fetchAndAddRelaxed(1));
    runOffThread([&] {
        {
            QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            writer.setDatabaseName(file);
            writer.setConnectOptions(options);
            if (!writer.open()) {
                stored = failure(reasonOf(writer.lastError(), "The inventory could not be opened for writing."));
            } else {
                if (!synchronous.isEmpty())
                    QSqlQuery(writer).exec(QStringLiteral("PRAGMA synchronous = ") + synchronous);
                stored = write(writer);
            }
            writer.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    if (!stored.ok())
        return stored;
    const Result selected = model->select();
    if (!selected)
        qCWarning(lcEditors) << "the table cannot read the items again:" << selected.error();
    return stored;
}

} // namespace

Stored locationId(const QSqlDatabase &db, const QString &name)
{
    // The current rows, in table order, compared exactly as text.
    QSqlQuery query(db);
    const Result read = Sql::run(query, QStringLiteral("SELECT id, location FROM locations"));
    if (!read)
        return {read, 0};
    while (query.next()) {
        if (query.value(1).toString() == name)
            return success(query.value(0).toInt());
    }
    if (query.lastError().isValid())
        return failure(reasonOf(query.lastError(), "The locations could not be read."));
    const Expected<int> added = Locations::insert(db, name);
    if (!added)
        return {added.result(), 0};
    qCDebug(lcEditors, "new location id %d", *added);
    Stored stored = success(*added);
    stored.addedLocation = true;
    return stored;
}

Stored updateItem(const QSqlDatabase &db, const QVariant &id, const ItemRecord &item)
{
    if (id.isNull())
        return failure(tr("The item could not be written."));
    const Stored resolved = resolveLocation(db, item);
    if (!resolved.ok())
        return resolved;

    const Picture &picture = item.picture;
    QStringList assignments;
    for (const QString &column : writtenColumns())
        assignments << column + QStringLiteral(" = ?");
    QVariantList values = writtenValues(item, resolved.id);
    // Without a change the stored picture stays.
    if (picture.changed) {
        const bool none = picture.cleared || picture.bytes.isEmpty();
        assignments << pictureField + QStringLiteral(" = ?");
        values << (none ? QVariant(0) : QVariant(picture.bytes));
    }
    values << id;
    const Result updated = Sql::exec(QStringLiteral("UPDATE items SET ") + assignments.join(QLatin1String(", "))
                                         + QStringLiteral(" WHERE id = ?"),
                                     values, db);
    return {updated, 0, resolved.addedLocation};
}

Stored insertItem(const QSqlDatabase &db, const ItemRecord &item)
{
    const Stored location = resolveLocation(db, item);
    if (!location.ok())
        return location;
    const Picture &picture = item.picture;
    const Expected<int> id = Sql::nextId(QStringLiteral("items"), db);
    if (!id)
        return {Result::failure(tr("The next free item id could not be read: %1").arg(id.error())), 0,
                location.addedLocation};

    QStringList columns = QStringList{fieldName(ItemFields::Id)} + writtenColumns();
    QVariantList values = QVariantList{*id} + writtenValues(item, location.id);
    if (picture.changed && !picture.cleared && !picture.bytes.isEmpty()) {
        columns << pictureField;
        values << picture.bytes;
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const Result inserted = Sql::exec(QStringLiteral("INSERT INTO items (") + columns.join(QLatin1String(", "))
                                          + QStringLiteral(") VALUES (") + marks.join(QLatin1String(", "))
                                          + QLatin1Char(')'),
                                      values, db);
    return {inserted, inserted ? *id : 0, location.addedLocation};
}

Result deleteItem(const QSqlDatabase &db, const QVariant &id)
{
    if (id.isNull())
        return Result::failure(tr("The item is no longer there."));
    return Sql::exec(QStringLiteral("DELETE FROM items WHERE id = ?"), {id}, db);
}

Stored updateItem(ItemTableModel *model, const QVariant &id, const ItemRecord &item)
{
    return written(model, [&id, &item](const QSqlDatabase &db) { return updateItem(db, id, item); });
}

Stored insertItem(ItemTableModel *model, const ItemRecord &item)
{
    return written(model, [&item](const QSqlDatabase &db) { return insertItem(db, item); });
}

} // namespace DetailsStore
