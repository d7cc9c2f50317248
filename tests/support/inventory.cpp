/*
 * Helpers for tests that use the default SQLite connection. openNewInventory creates the file with
 * the program's schema and leaves it open as the default connection, which insertItem,
 * insertLocation and exec then write through until closeInventory drops it. waitForSearch and
 * waitForSearchEnd block on an ItemTableModel's searchFinished signal, and waitForSearch also
 * requires the signal's first argument to be true.
 */
#include "support/inventory.h"

#include "inventory/inventoryschema.h"
#include "inventory/itemmodel.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QtTest>

namespace TestSupport {

QSqlDatabase openNewInventory(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    if (!db.open()) {
        qWarning("cannot open %s: %s", qPrintable(path), qPrintable(db.lastError().text()));
        // If the open fails, the closed connection is returned after a warning and no schema is
        // made.
        return db;
    }
    const Result made = InventorySchema::create(db);
    // A schema failure only warns; the connection is still returned open.
    if (!made)
        qWarning("cannot create schema: %s", qPrintable(made.error()));
    return db;
}

void closeInventory()
{
    {
        // The inner block destroys this handle before removeDatabase, which would otherwise warn
        // that the connection is still in use.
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
    // QVERIFY2 in a void helper returns from it and marks the running test failed.
    QVERIFY2(q.exec(statement), qPrintable(statement));
}

} // namespace TestSupport

namespace TestSupport {

bool waitForSearchEnd(ItemTableModel *model, QString *why, int timeoutMs)
{
    // With no search running, it returns true without waiting.
    if (!model->isSearching())
        return true;
    // wait returns true on the first emission within the timeout.
    QSignalSpy finished(model, &ItemTableModel::searchFinished);
    if (finished.wait(timeoutMs))
        return true;
    *why = QStringLiteral("the search for filter \"%1\" did not end within %2 ms").arg(model->filter()).arg(timeoutMs);
    return false;
}

bool waitForSearch(ItemTableModel *model, QString *why, int timeoutMs)
{
    // A search that ended before the call (a refused one, say) is not judged here.
    if (!model->isSearching())
        return true;
    QSignalSpy finished(model, &ItemTableModel::searchFinished);
    if (!finished.wait(timeoutMs)) {
        *why = QStringLiteral("the search for filter \"%1\" did not end within %2 ms").arg(model->filter()).arg(timeoutMs);
        return false;
    }
    // The first argument of the first emission is taken as whether the search succeeded; when it
    // is false, why gets the model's lastSearchError.
    if (!finished.first().at(0).toBool()) {
        *why = QStringLiteral("the search for filter \"%1\" failed: %2").arg(model->filter(), model->lastSearchError());
        return false;
    }
    return true;
}

} // namespace TestSupport
