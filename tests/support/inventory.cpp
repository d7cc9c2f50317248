#include "support/inventory.h"

#include "app/inventoryschema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace TestSupport {

QSqlDatabase openNewInventory(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    if (!db.open()) {
        qWarning("cannot open %s: %s", qPrintable(path), qPrintable(db.lastError().text()));
        return db;
    }
    const Result made = InventorySchema::create(db);
    if (!made)
        qWarning("cannot create schema: %s", qPrintable(made.error()));
    return db;
}

void closeInventory()
{
    {
        QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

void insertItem(int id, const QString &name, int locationId)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (?, ?, ?)"));
    q.addBindValue(id);
    q.addBindValue(name);
    q.addBindValue(locationId);
    if (!q.exec())
        qWarning("insertItem: %s", qPrintable(q.lastError().text()));
}

void insertLocation(int id, const QString &name)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("INSERT INTO locations (id, location) VALUES (?, ?)"));
    q.addBindValue(id);
    q.addBindValue(name);
    if (!q.exec())
        qWarning("insertLocation: %s", qPrintable(q.lastError().text()));
}

void exec(const QString &statement)
{
    QSqlQuery q;
    QVERIFY2(q.exec(statement), qPrintable(statement));
}

} // namespace TestSupport
