/*
 * Builds the inventory's tables from the item field table and tests an open database for them.
 * create runs the statements in order; isInventory reads each table's record and checks that every
 * column the program needs is present.
 */
#include "inventory/inventoryschema.h"

#include "common/itemfields.h"
#include "common/sql.h"

#include <QSqlRecord>

namespace InventorySchema {

namespace {

// The `items` statement is made from the item field table, so the columns
// and their order are written down once.
QStringList statements()
{
    // Each field becomes "'name' type" in the field table's order, so the file's column order
    // follows that table.
    QStringList columns;
    for (const ItemFields::Field &field : ItemFields::all())
        columns << QStringLiteral("'%1' %2").arg(QLatin1String(field.name), QLatin1String(field.type));
    return {
        QStringLiteral("CREATE TABLE 'items' (") + columns.join(QLatin1Char(',')) + QLatin1Char(')'),
        QStringLiteral("CREATE TABLE 'locations' ('id' int PRIMARY KEY,'location' char(200))"),
        QStringLiteral("INSERT INTO 'locations' ('id', 'location') VALUES ('1', '')"),
    };
}

} // namespace

Result create(const QSqlDatabase &db)
{
    // Statements run in order and the first failure is returned at once; the statements before it
    // have already run and are not undone here.
    for (const QString &statement : statements()) {
        const Result done = Sql::exec(statement, {}, db);
        if (!done)
            return done;
    }
    return Result::success();
}

bool isInventory(const QSqlDatabase &db)
{
    // A table that is missing gives an empty record, so the column checks below fail and the
    // answer is false.
    const QSqlRecord items = db.record(QStringLiteral("items"));
    const QSqlRecord locations = db.record(QStringLiteral("locations"));
    // Only presence is tested: extra columns, or columns of other types, still pass.
    if (!locations.contains(QStringLiteral("id")) || !locations.contains(QStringLiteral("location")))
        return false;
    for (const auto &field : ItemFields::all()) {
        if (!items.contains(QString::fromLatin1(field.name)))
            return false;
    }
    return true;
}

} // namespace InventorySchema
