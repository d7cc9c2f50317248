/*
 * Checks the file format that new inventory files get and how the item model reads such a file.
 * Each test creates its own file in a temporary directory through TestSupport::openNewInventory.
 * The file is then inspected from outside with the sqlite3 command-line program, through the
 * CREATE statements stored in sqlite_master, and by a second InventorySchema::create call on the
 * same file. A plain SQLite file with look-alike tables checks that isInventory turns it down, and
 * a small file checks the model's join with locations.
 */
#include "inventory/inventoryschema.h"
#include "inventory/itemmodel.h"
#include "support/inventory.h"
#include "support/result.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

class TestInventorySchema : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test slot, so the default connection is closed even when a failed check
    // returns from a test early.
    void cleanup() { TestSupport::closeInventory(); }

    void newFileHoldsSchemaAndUnassignedLocation()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("new.hwd"));
        QSqlDatabase db = TestSupport::openNewInventory(path);
        QVERIFY(InventorySchema::isInventory(db));
        // Closed before the external read, so the file is checked as another program opens it.
        TestSupport::closeInventory();

        // sqlite3's own view of the file.
        QProcess sqlite;
        // In SQLite, concatenating a NULL gives NULL, which sqlite3 prints as nothing, so the
        // output "1|" would mean a NULL name. The expected "1|[]" proves the unassigned location's
        // name is an empty string.
        sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT id, '[' || location || ']' FROM locations; SELECT count(*) FROM items;")});
        QVERIFY(sqlite.waitForFinished());
        // sqlite3's default list mode joins columns with '|' and ends each row with a newline. The
        // second line, "0", is the item count.
        QCOMPARE(QString::fromUtf8(sqlite.readAllStandardOutput()), QStringLiteral("1|[]\n0\n"));
    }

    // The statements are the file format: other programs read these files.
    void schemaStatementsAreExact()
    {
        QTemporaryDir dir;
        TestSupport::openNewInventory(dir.filePath(QStringLiteral("exact.hwd")));
        QSqlQuery q;
        // sqlite_master keeps each CREATE text as it was given, so this comparison pins the
        // quoting, column order and declared types character for character.
        QVERIFY(q.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name")));
        QMap<QString, QString> tables;
        while (q.next())
            tables.insert(q.value(0).toString(), q.value(1).toString());
        QCOMPARE(tables.value(QStringLiteral("items")),
                 QStringLiteral(
                     "CREATE TABLE 'items' ('id' int PRIMARY KEY,'itemName' char(200),'locationId' int,"
                     "'description' char(255),'manufacturer' char(50),'modelName' char(50),'serialNumber' char(50),"
                     "'category' char(50),'purchasedFrom' char(50),'purchaseDate' Date,'purchasedCondition' char(50),"
                     "'purchasedPrice' char(50),'quantity' char(50),'totalPrice' char(50),'companyName' char(50),"
                     "'address' char(50),'city' char(50),'state' char(50),'zipCode' char(50),'phoneNumber' char(50),"
                     "'websiteUrl' char(50),'emailAddress' char(50),'policyNumber' char(50),'warrantyTerm' char(50),"
                     "'expirationDate' Date,'currentCondition' char(50),'assessmentDate' Date,'appraisedBy' char(50),"
                     "'phoneNumber2' char(50),'emailAddress2' char(50),'currentValue' char(50),"
                     "'descriptionPicture' char(50),'datePicture' Date,'notes' Text,'picture' Blob)"));
        QCOMPARE(tables.value(QStringLiteral("locations")),
                 QStringLiteral("CREATE TABLE 'locations' ('id' int PRIMARY KEY,'location' char(200))"));
        // No table beyond these two may be created.
        QCOMPARE(tables.size(), 2);
    }

    // A file that already has the tables is refused with the database's
    // reason, and keeps its single unassigned location.
    void createOverTablesFails()
    {
        QTemporaryDir dir;
        QSqlDatabase db = TestSupport::openNewInventory(dir.filePath(QStringLiteral("twice.hwd")));
        const Result again = InventorySchema::create(db);
        QVERIFY_FAILURE(again);
        // The reason is SQLite's own message, passed through Result::error.
        QVERIFY2(again.error().contains(QStringLiteral("already exists")), qPrintable(again.error()));
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("SELECT count(*) FROM locations")) && q.next(), qPrintable(q.lastError().text()));
        // The failed create added no second unassigned row.
        QCOMPARE(q.value(0).toInt(), 1);
    }

    void otherTablesAreNotAnInventory()
    {
        QTemporaryDir dir;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(dir.filePath(QStringLiteral("other.db")));
        QVERIFY(db.open());
        // A database with no tables is not an inventory.
        QVERIFY(!InventorySchema::isInventory(db));
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE items (id int, itemName text)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE locations (id int, location text)")));
        QVERIFY(!InventorySchema::isInventory(db)); // items lacks most columns
    }

    // An item whose location row is missing still shows, with no location name.
    void modelJoinsLocationsAndKeepsOrphans()
    {
        QTemporaryDir dir;
        TestSupport::openNewInventory(dir.filePath(QStringLiteral("m.hwd")));
        // Item 2 uses location 1, the unassigned one, which has an empty name. Item 3 points at
        // location 9, which has no row.
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertItem(1, QStringLiteral("Lamp"), 2);
        TestSupport::insertItem(2, QStringLiteral("Chair"), 1);
        TestSupport::insertItem(3, QStringLiteral("Orphan"), 9);
        ItemTableModel model(nullptr, QSqlDatabase::database());
        QVERIFY_RESULT(ItemModel::configure(&model));
        HW_WAIT_FOR_SEARCH(&model);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Item Name"));
        // Column 30 of items is currentValue when counted from id at 0. In the model, column 2
        // carries the joined location name in place of locationId.
        QCOMPARE(model.headerData(30, Qt::Horizontal).toString(), QStringLiteral("Current Value"));
        QCOMPARE(model.record(0).fieldName(2), QStringLiteral("location"));
        QStringList seen;
        for (int r = 0; r < model.rowCount(); ++r)
            seen << model.record(r).value(1).toString() + QLatin1Char('@') + model.record(r).value(2).toString();
        seen.sort();
        QCOMPARE(seen, QStringList({QStringLiteral("Chair@"), QStringLiteral("Lamp@Attic"), QStringLiteral("Orphan@")}));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestInventorySchema)
#include "test_inventoryschema.moc"
