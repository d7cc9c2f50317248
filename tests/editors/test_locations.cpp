/*
 * Tests the Locations editor functions against a fresh inventory file for each test function: init
 * creates it in a shared temporary directory and cleanup closes it, so every slot starts from the
 * single location row with id 1 and an empty name. The helpers read the locations and items tables
 * straight through QSqlQuery, so each check is independent of the Locations functions it checks.
 * The slots cover how add picks ids and validates names, rename, the lookups, the three item
 * policies of remove, and the rollback of remove when SQLite triggers abort its statements. The
 * last slot deletes while an item model still holds an unfinished read of the items table.
 */
#include "app/itemmodel.h"
#include "editors/locations.h"
#include "support/inventory.h"

#include <QSqlQuery>
#include <QSqlRelationalTableModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using TestSupport::exec;

// Gives the first column of the first row, or -1 when the statement fails or returns no row, so a
// broken query can never pass for a count of 0.
int count(const QString &statement)
{
    // A default QSqlQuery runs on Qt's default connection, the one the TestSupport inventory
    // helpers work on in these tests.
    QSqlQuery q;
    if (!q.exec(statement) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// id -> location name, in id order.
QMap<int, QString> locationRows()
{
    // QMap keeps its keys sorted, so the result is in id order without ORDER BY, and two snapshots
    // compare equal whatever order SQLite returned the rows in.
    QMap<int, QString> rows;
    QSqlQuery q(QStringLiteral("SELECT id, location FROM locations"));
    while (q.next())
        rows.insert(q.value(0).toInt(), q.value(1).toString());
    return rows;
}

// item id -> location id.
QMap<int, int> itemLocations()
{
    // Keyed by item id like locationRows, so the before-and-after snapshots in the rollback test
    // compare as whole maps.
    QMap<int, int> rows;
    QSqlQuery q(QStringLiteral("SELECT id, locationId FROM items"));
    while (q.next())
        rows.insert(q.value(0).toInt(), q.value(1).toInt());
    return rows;
}

} // namespace

// The temporary directory lives as long as the test object, so every test function reuses the same
// directory and init replaces the file inside it.
class TestLocations : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void init()
    {
        // A QVERIFY that fails in init fails the test function about to run, before it touches a
        // database.
        QVERIFY(dir.isValid());
        // Removing the previous slot's file first makes each test function start from a newly
        // created inventory rather than from the rows the last one left behind.
        QFile::remove(dir.filePath(QStringLiteral("l.hwd")));
        TestSupport::openNewInventory(dir.filePath(QStringLiteral("l.hwd")));
    }
    // Closing here lets the next init remove the file and open a new one under the same name.
    void cleanup() { TestSupport::closeInventory(); }

    // Row 1 already exists, so the first add gets 2. After row 4 is inserted directly, add returns
    // 5, not 4: the new id follows the highest id in the table, not the number of rows.
    void addGivesNextIds()
    {
        Locations::Result first = Locations::add(QStringLiteral("Attic"));
        QVERIFY(first.ok());
        QCOMPARE(first.id, 2);
        QCOMPARE(Locations::add(QStringLiteral("Garage")).id, 3);
        TestSupport::insertLocation(4, QStringLiteral("Cellar"));
        QCOMPARE(Locations::add(QStringLiteral("Loft")).id, 5);
        QCOMPARE(locationRows().value(2), QStringLiteral("Attic"));
        // names() lists in id order (Attic 2, Garage 3, Cellar 4, Loft 5), and the unnamed row 1
        // does not appear.
        QCOMPARE(Locations::names(),
                 QStringList({QStringLiteral("Attic"), QStringLiteral("Garage"), QStringLiteral("Cellar"),
                              QStringLiteral("Loft")}));
    }

    // Only an empty name and the exact same text are refused. The comparison is case-sensitive and
    // nothing is trimmed, so "attic", " Attic", "Attic " and a lone blank are all new names; the
    // apostrophes check that the name reaches SQL intact.
    void addRefusesEmptyAndDuplicateNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::newRow("empty") << QString() << int(Locations::Result::EmptyName);
        QTest::newRow("same name") << QStringLiteral("Attic") << int(Locations::Result::Duplicate);
        QTest::newRow("other case") << QStringLiteral("attic") << int(Locations::Result::Done);
        QTest::newRow("leading blank") << QStringLiteral(" Attic") << int(Locations::Result::Done);
        QTest::newRow("trailing blank") << QStringLiteral("Attic ") << int(Locations::Result::Done);
        QTest::newRow("quote") << QStringLiteral("O'Brien's shed") << int(Locations::Result::Done);
        QTest::newRow("blank only") << QStringLiteral(" ") << int(Locations::Result::Done);
    }
    void addRefusesEmptyAndDuplicateNames()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        // Attic is inserted first, so the "same name" row has a name to collide with.
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        const Locations::Result result = Locations::add(name);
        QCOMPARE(int(result.status), status);
        const bool written = status == Locations::Result::Done;
        // Row 1 plus Attic make 2 rows; an accepted name adds a third.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM locations")), written ? 3 : 2);
        // The new row takes id 3, the one after Attic's 2.
        if (written)
            QCOMPARE(locationRows().value(3), name); // stored exactly as typed
    }

    // Items point at a location by id, so renaming location 2 to "Garage" leaves item 1 on id 2
    // even though location 3 has the same name.
    void renameKeepsItemsAndAllowsSharedNames()
    {
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertLocation(3, QStringLiteral("Garage"));
        TestSupport::insertItem(1, QStringLiteral("Lamp"), 2);
        QVERIFY(Locations::rename(2, QStringLiteral("Garage")).ok());
        QCOMPARE(locationRows().value(2), QStringLiteral("Garage"));
        QCOMPARE(itemLocations().value(1), 2);
        QCOMPARE(Locations::names(), QStringList({QStringLiteral("Garage")})); // distinct
        QCOMPARE(Locations::idOf(QStringLiteral("Garage")), 3);                  // the last row found
        // An empty name is refused on rename as it is on add, and the row keeps its current name.
        QCOMPARE(int(Locations::rename(2, QString()).status), int(Locations::Result::EmptyName));
        QCOMPARE(locationRows().value(2), QStringLiteral("Garage"));
    }

    // The name contains apostrophes, so each lookup must pass it to SQL intact.
    void lookups()
    {
        TestSupport::insertLocation(2, QStringLiteral("O'Brien's shed"));
        QCOMPARE(Locations::nameOf(2), QStringLiteral("O'Brien's shed"));
        // Row 1 exists with an empty name and id 42 does not exist, yet both give the same empty
        // result.
        QCOMPARE(Locations::nameOf(1), QString());
        QCOMPARE(Locations::nameOf(42), QString());
        QCOMPARE(Locations::idOf(QStringLiteral("O'Brien's shed")), 2);
        QCOMPARE(Locations::idOf(QStringLiteral("nowhere")), -1);
        // namesOtherThan leaves out the name given as well as the unnamed row 1, so asking to
        // exclude the only name gives an empty list.
        QCOMPARE(Locations::namesOtherThan(QStringLiteral("O'Brien's shed")), QStringList());
        QCOMPARE(Locations::namesOtherThan(QStringLiteral("x")), QStringList({QStringLiteral("O'Brien's shed")}));
    }

    void databaseErrorsOfAddAndRenameCarryTheReason()
    {
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        // RAISE(ABORT, ...) makes SQLite fail the statement with that text as its error, which
        // lets the test check that the text reaches Result::error.
        exec(QStringLiteral("CREATE TRIGGER noAdd BEFORE INSERT ON locations BEGIN SELECT RAISE(ABORT, 'adding is locked'); END"));
        exec(QStringLiteral("CREATE TRIGGER noRename BEFORE UPDATE ON locations BEGIN SELECT RAISE(ABORT, 'renaming is locked'); END"));
        const Locations::Result added = Locations::add(QStringLiteral("Garage"));
        QCOMPARE(int(added.status), int(Locations::Result::Failed));
        QVERIFY2(added.error.contains(QStringLiteral("adding is locked")), qPrintable(added.error));
        const Locations::Result renamed = Locations::rename(2, QStringLiteral("Loft"));
        QCOMPARE(int(renamed.status), int(Locations::Result::Failed));
        QVERIFY2(renamed.error.contains(QStringLiteral("renaming is locked")), qPrintable(renamed.error));
        // Compares the whole table: neither the failed insert nor the failed rename may leave a
        // row behind or change one.
        QCOMPARE(locationRows(), (QMap<int, QString>{{1, QString()}, {2, QStringLiteral("Attic")}}));
    }

    // Locations: 1 unassigned, 2 Attic (deleted), 3 Shed, 4 Garage, 5 Shed.
    // Items: 1 and 2 in Attic, 3 in Shed(3), 4 in Garage, 5 unassigned.
    void deletePolicies_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<QString>("target");
        // Items that were deleted are absent from itemLocations, and the -1 default of items.value
        // at the check stands for them.
        QTest::addColumn<QList<int>>("expected"); // location id of items 1..5, -1 when gone
        // Items 1 and 2 move to location 1; items 3 to 5 keep 3, 4 and 1.
        QTest::newRow("keep as unassigned") << int(Locations::ItemPolicy::KeepAsUnassigned) << QString()
                                            << QList<int>{1, 1, 3, 4, 1};
        // Items 1 and 2 are deleted with their location; the others are untouched.
        QTest::newRow("delete items") << int(Locations::ItemPolicy::DeleteItems) << QString()
                                      << QList<int>{-1, -1, 3, 4, 1};
        // The target is given by name; Garage resolves to id 4.
        QTest::newRow("re-assign") << int(Locations::ItemPolicy::Reassign) << QStringLiteral("Garage")
                                   << QList<int>{4, 4, 3, 4, 1};
        // Two locations share the name: the one the lookup returns last wins.
        QTest::newRow("re-assign shared name") << int(Locations::ItemPolicy::Reassign) << QStringLiteral("Shed")
                                               << QList<int>{5, 5, 3, 4, 1};
    }
    void deletePolicies()
    {
        QFETCH(int, policy);
        QFETCH(QString, target);
        QFETCH(QList<int>, expected);
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertLocation(3, QStringLiteral("Shed"));
        TestSupport::insertLocation(4, QStringLiteral("Garage"));
        TestSupport::insertLocation(5, QStringLiteral("Shed"));
        // Entry i is the location of item i + 1, which reproduces the item layout described above.
        const QList<int> before{2, 2, 3, 4, 1};
        for (int i = 0; i < before.size(); ++i)
            TestSupport::insertItem(i + 1, QStringLiteral("item %1").arg(i + 1), before.at(i));

        QString error;
        // remove fills error only on failure, so the message printed here is empty when the call
        // succeeds.
        QVERIFY2(Locations::remove(2, Locations::ItemPolicy(policy), target, &error), qPrintable(error));

        QVERIFY(!locationRows().contains(2));
        // Five rows minus the deleted Attic leaves 1, 3, 4 and 5.
        QCOMPARE(locationRows().size(), 4);
        const QMap<int, int> items = itemLocations();
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(items.value(i + 1, -1), expected.at(i));
    }

    // Both the deleted location and the reassignment target contain apostrophes, which the name
    // lookup of the target must handle.
    void deleteQuotedLocation()
    {
        TestSupport::insertLocation(2, QStringLiteral("O'Brien's shed"));
        TestSupport::insertLocation(3, QStringLiteral("Tom's loft"));
        TestSupport::insertItem(1, QStringLiteral("Lamp"), 2);
        QString error;
        QVERIFY2(Locations::remove(2, Locations::ItemPolicy::Reassign, QStringLiteral("Tom's loft"), &error),
                 qPrintable(error));
        // Item 1 moved from id 2 to id 3, the id found for the target name.
        QCOMPARE(itemLocations().value(1), 3);
        QCOMPARE(Locations::names(), QStringList({QStringLiteral("Tom's loft")}));
    }

    // The UPDATE trigger fails the "keep" and "re-assign" policies, which move items, and the
    // DELETE trigger fails "delete". No location is called Nowhere, so that row fails before any
    // item statement, and its error is expected to contain the name it looked for.
    void failedDeleteRollsBack_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("keep") << int(Locations::ItemPolicy::KeepAsUnassigned) << QString()
                              << QStringLiteral("items are locked");
        QTest::newRow("delete") << int(Locations::ItemPolicy::DeleteItems) << QString()
                                << QStringLiteral("items stay");
        QTest::newRow("re-assign") << int(Locations::ItemPolicy::Reassign) << QStringLiteral("Garage")
                                   << QStringLiteral("items are locked");
        QTest::newRow("re-assign to a vanished name") << int(Locations::ItemPolicy::Reassign)
                                                      << QStringLiteral("Nowhere") << QStringLiteral("Nowhere");
    }
    void failedDeleteRollsBack()
    {
        QFETCH(int, policy);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertLocation(3, QStringLiteral("Garage"));
        // Item 2 sits in Garage, so a move or delete that touched more items than those of
        // location 2 would also show up in the comparison.
        TestSupport::insertItem(1, QStringLiteral("Lamp"), 2);
        TestSupport::insertItem(2, QStringLiteral("Chair"), 3);
        // The item statement fails after the location row is already gone.
        exec(QStringLiteral("CREATE TRIGGER noMove BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'items are locked'); END"));
        exec(QStringLiteral("CREATE TRIGGER noDelete BEFORE DELETE ON items BEGIN SELECT RAISE(ABORT, 'items stay'); END"));
        // Snapshots are taken with the triggers already in place, so equality afterwards shows
        // that the deleted location row came back as well.
        const QMap<int, QString> locationsBefore = locationRows();
        const QMap<int, int> itemsBefore = itemLocations();

        QString error;
        // remove reports failure through its return value and puts the reason in error.
        QVERIFY(!Locations::remove(2, Locations::ItemPolicy(policy), target, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(locationRows(), locationsBefore);
        QCOMPARE(itemLocations(), itemsBefore);

        // The connection is usable afterwards (no transaction left open).
        exec(QStringLiteral("DROP TRIGGER noMove"));
        exec(QStringLiteral("DROP TRIGGER noDelete"));
        // This remove can only succeed if the failed attempts ended their transaction; item 1 then
        // moves to the unassigned location 1.
        QVERIFY2(Locations::remove(2, Locations::ItemPolicy::KeepAsUnassigned, QString(), &error), qPrintable(error));
        QCOMPARE(itemLocations().value(1), 1);
    }

    // The item model reads rows in batches, so a large file leaves its read
    // statement open while the location is deleted.
    void deleteWhileTheModelIsStillReading_data()
    {
        // "rollback" installs an UPDATE trigger, so moving the 600 items fails while the model's
        // read is still open.
        QTest::addColumn<bool>("fail");
        QTest::newRow("commit") << false;
        QTest::newRow("rollback") << true;
    }
    void deleteWhileTheModelIsStillReading()
    {
        QFETCH(bool, fail);
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        // The recursive CTE counts i from 1 to 600 and inserts one item per value, all in location
        // 2, which leaves the model with more rows to fetch after its first batch.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)"
                            " INSERT INTO items (id, itemName, locationId) SELECT i, 'item ' || i, 2 FROM n"));
        if (fail)
            exec(QStringLiteral("CREATE TRIGGER noMove BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'items are locked'); END"));
        QSqlRelationalTableModel model;
        // canFetchMore being true proves the model's statement on items is still open when remove
        // runs.
        QVERIFY(ItemModel::configure(&model));
        QVERIFY(model.canFetchMore());
        QString error;
        // remove is expected to succeed exactly when no trigger is installed.
        QCOMPARE(Locations::remove(2, Locations::ItemPolicy::KeepAsUnassigned, QString(), &error), !fail);
        // On failure location 2 is still there and no item moved to 1; on success all 600 moved.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM locations WHERE id = 2")), fail ? 1 : 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE locationId = 1")), fail ? 0 : 600);
        // Reselecting and fetching every batch gives 600 rows either way: KeepAsUnassigned deletes
        // no item, and a rollback restores everything.
        QVERIFY(model.select());
        while (model.canFetchMore())
            model.fetchMore();
        QCOMPARE(model.rowCount(), 600);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, which is enough because these tests use no
// widgets.
QTEST_GUILESS_MAIN(TestLocations)
#include "test_locations.moc"
