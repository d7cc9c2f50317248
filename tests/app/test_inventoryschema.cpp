/*
 * Checks three things about inventory files. A freshly created file passes
 * InventorySchema::isInventory, and when read back through the sqlite3 command-line tool it holds
 * one location, id 1 with an empty name, and no items. A database whose items and locations tables
 * lack the expected columns is rejected. ItemModel::configure builds a relational model that joins
 * each item to its location name. cleanup closes the inventory after every test, so each test
 * starts with no open connection.
 */
#include "app/inventoryschema.h"
#include "app/itemmodel.h"
#include "support/inventory.h"

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>
#include <QTemporaryDir>
#include <QtTest>

class TestInventorySchema : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { TestSupport::closeInventory(); }

    void newFileHoldsSchemaAndUnassignedLocation()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("new.hwd"));
        QSqlDatabase db = TestSupport::openNewInventory(path);
        QVERIFY(InventorySchema::isInventory(db));
        // Closed first, so the separate sqlite3 process reads the file without this test's
        // connection still open.
        TestSupport::closeInventory();

        // sqlite3's own view of the file.
        QProcess sqlite;
        // The brackets make an empty location name visible: the expected output 1|[] means row id
        // 1 with an empty string, not a missing row.
        sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT id, '[' || location || ']' FROM locations; SELECT count(*) FROM items;")});
        QVERIFY(sqlite.waitForFinished());
        QCOMPARE(QString::fromUtf8(sqlite.readAllStandardOutput()), QStringLiteral("1|[]\n0\n"));
    }

    void otherTablesAreNotAnInventory()
    {
        QTemporaryDir dir;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(dir.filePath(QStringLiteral("other.db")));
        QVERIFY(db.open());
        QVERIFY(!InventorySchema::isInventory(db));
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE items (id int, itemName text)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE locations (id int, location text)")));
        QVERIFY(!InventorySchema::isInventory(db)); // items lacks most columns
    }

    void modelJoinsLocationsAndHidesOrphans()
    {
        QTemporaryDir dir;
        TestSupport::openNewInventory(dir.filePath(QStringLiteral("m.hwd")));
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertItem(1, QStringLiteral("Lamp"), 2);
        TestSupport::insertItem(2, QStringLiteral("Chair"), 1);
        // Location 9 does not exist, so this item has no partner in the join.
        TestSupport::insertItem(3, QStringLiteral("Orphan"), 9);
        QSqlRelationalTableModel model;
        QVERIFY(ItemModel::configure(&model));
        // Two rows, not three: the item pointing at location 9 is dropped, while Chair at location
        // 1 and Lamp at location 2 remain.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Item Name"));
        QCOMPARE(model.headerData(30, Qt::Horizontal).toString(), QStringLiteral("Current Value"));
        // Column 2 is named location, the joined name taken from the locations table.
        QCOMPARE(model.record(0).fieldName(2), QStringLiteral("location"));
        QStringList seen;
        for (int r = 0; r < model.rowCount(); ++r)
            seen << model.record(r).value(1).toString() + QLatin1Char('@') + model.record(r).value(2).toString();
        seen.sort();
        // Chair's location 1 has the empty name, so its entry ends at the @. Sorting first keeps
        // the check independent of row order.
        QCOMPARE(seen, QStringList({QStringLiteral("Chair@"), QStringLiteral("Lamp@Attic")}));
    }
};

QTEST_GUILESS_MAIN(TestInventorySchema)
#include "test_inventoryschema.moc"
