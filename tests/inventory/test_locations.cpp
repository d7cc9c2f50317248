/*
 * Exercises Locations::add, rename, all, allBut, nameOf and remove against a new inventory file,
 * opened before each test function and closed after it. The helpers below read the locations and
 * items tables with plain SQL on the default connection, so assertions check what was stored
 * rather than what Locations reports. Row 1 exists from the start with an empty name, and
 * unassigned items point at it. Failures are forced with triggers that RAISE(ABORT), so the tests
 * can check that the message reaches the caller and that nothing is left half done.
 */
#include "inventory/itemmodel.h"
#include "inventory/locations.h"
#include "support/inventory.h"
#include "support/result.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using TestSupport::exec;

// Runs a single-value query such as a COUNT(*). It returns -1 when the statement fails or yields
// no row, so a broken query never passes for an empty table.
int count(const QString &statement)
{
    QSqlQuery q;
    if (!q.exec(statement) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// id -> location name, in id order.
QMap<int, QString> locationRows()
{
    // Includes row 1, so a fresh inventory gives {1: empty name}. QMap keeps the ids sorted.
    QMap<int, QString> rows;
    QSqlQuery q(QStringLiteral("SELECT id, location FROM locations"));
    while (q.next())
        rows.insert(q.value(0).toInt(), q.value(1).toString());
    return rows;
}

// item id -> location id.
QMap<int, int> itemLocations()
{
    // An item missing from the result reads back as the caller's default, which deletePolicies
    // uses to spot deleted items.
    QMap<int, int> rows;
    QSqlQuery q(QStringLiteral("SELECT id, locationId FROM items"));
    while (q.next())
        rows.insert(q.value(0).toInt(), q.value(1).toInt());
    return rows;
}

} // namespace

class TestLocations : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Handle of the inventory opened in init. It is replaced for every test function and every
    // data row.
    QSqlDatabase db;

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        // The folder lives as long as the test object, so the previous test's file is removed
        // first and each test starts from a new inventory.
        QFile::remove(dir.filePath(QStringLiteral("l.hwd")));
        db = TestSupport::openNewInventory(dir.filePath(QStringLiteral("l.hwd")));
    }
    void cleanup()
    {
        // Drops this handle first, so the connection is no longer referenced here when the
        // inventory is closed.
        db = QSqlDatabase();
        TestSupport::closeInventory();
    }

    void addGivesNextIds()
    {
        // The new inventory already has row 1, so the first added location gets 2.
        const Expected<int> first = Locations::add(db, QStringLiteral("Attic"));
        QVERIFY_RESULT(first);
        QCOMPARE(*first, 2);
        QCOMPARE(*Locations::add(db, QStringLiteral("Garage")), 3);
        // Writes id 4 straight to the table. The next add gives 5, so a new id follows the highest
        // id present, not the number of adds.
        TestSupport::insertLocation(4, QStringLiteral("Cellar"));
        QCOMPARE(*Locations::add(db, QStringLiteral("Loft")), 5);
        QCOMPARE(locationRows().value(2), QStringLiteral("Attic"));
        // all() leaves out row 1 and lists the rest in id order, including the row added outside
        // Locations.
        QCOMPARE(Locations::all(db), (QList<Locations::Location>{{2, QStringLiteral("Attic")},
                                                              {3, QStringLiteral("Garage")},
                                                              {4, QStringLiteral("Cellar")},
                                                              {5, QStringLiteral("Loft")}}));
    }

    void addRefusesEmptyAndDuplicateNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        // Only an empty name and an exact repeat are refused. A different case, surrounding blanks
        // and a name of one blank all count as new names.
        QTest::newRow("empty") << QString() << int(Result::EmptyName);
        QTest::newRow("same name") << QStringLiteral("Attic") << int(Result::Duplicate);
        QTest::newRow("other case") << QStringLiteral("attic") << int(Result::None);
        QTest::newRow("leading blank") << QStringLiteral(" Attic") << int(Result::None);
        QTest::newRow("trailing blank") << QStringLiteral("Attic ") << int(Result::None);
        // An apostrophe must be stored as typed.
        QTest::newRow("quote") << QStringLiteral("O'Brien's shed") << int(Result::None);
        QTest::newRow("blank only") << QStringLiteral(" ") << int(Result::None);
    }
    void addRefusesEmptyAndDuplicateNames()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        // Attic is row 2 in every data row, so "same name" collides with it.
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        const Expected<int> result = Locations::add(db, name);
        QVERIFY2(int(result.kind()) == kind,
                 qPrintable(QStringLiteral("kind %1: %2").arg(result.kind()).arg(result.error())));
        // 3 rows means row 1, Attic and the new name. A refused name leaves the 2 there were.
        const bool written = kind == Result::None;
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM locations")), written ? 3 : 2);
        if (written)
            QCOMPARE(locationRows().value(3), name); // stored exactly as typed
    }

    void renameKeepsItemsAndAllowsSharedNames()
    {
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertLocation(3, QStringLiteral("Garage"));
        TestSupport::insertItem(1, QStringLiteral("Lamp"), 2);
        // Renaming to a name another row already has is allowed, unlike add.
        const Expected<int> renamed = Locations::rename(db, 2, QStringLiteral("Garage"));
        QVERIFY_RESULT(renamed);
        QCOMPARE(locationRows().value(2), QStringLiteral("Garage"));
        // The item still points at id 2, so items follow the row and not its name.
        QCOMPARE(itemLocations().value(1), 2);
        // Both rows stay apart, each with its own id.
        QCOMPARE(Locations::all(db),
                 (QList<Locations::Location>{{2, QStringLiteral("Garage")}, {3, QStringLiteral("Garage")}}));
        // allBut excludes by id, so the other Garage stays in the list.
        QCOMPARE(Locations::allBut(db, 2), (QList<Locations::Location>{{3, QStringLiteral("Garage")}}));
        // An empty name is refused on rename too, and the earlier name is left in place.
        QCOMPARE(int(Locations::rename(db, 2, QString()).kind()), int(Result::EmptyName));
        QCOMPARE(locationRows().value(2), QStringLiteral("Garage"));
    }

    void lookups()
    {
        TestSupport::insertLocation(2, QStringLiteral("O'Brien's shed"));
        QCOMPARE(Locations::nameOf(db, 2), QStringLiteral("O'Brien's shed"));
        // The unassigned row and an id that does not exist both give an empty name.
        QCOMPARE(Locations::nameOf(db, 1), QString());
        QCOMPARE(Locations::nameOf(db, 42), QString());
        // Row 1 is never listed. Excluding the only named location leaves an empty list, and
        // excluding an id that is not there leaves every named one.
        QCOMPARE(Locations::allBut(db, 2), QList<Locations::Location>());
        QCOMPARE(Locations::allBut(db, 42), (QList<Locations::Location>{{2, QStringLiteral("O'Brien's shed")}}));
    }

    void databaseErrorsOfAddAndRenameCarryTheReason()
    {
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        // Every insert and update on locations now aborts with its own message, so each failure
        // can be traced to the statement that raised it.
        exec(QStringLiteral("CREATE TRIGGER noAdd BEFORE INSERT ON locations BEGIN SELECT RAISE(ABORT, 'adding is locked'); END"));
        exec(QStringLiteral("CREATE TRIGGER noRename BEFORE UPDATE ON locations BEGIN SELECT RAISE(ABORT, 'renaming is locked'); END"));
        const Expected<int> added = Locations::add(db, QStringLiteral("Garage"));
        QCOMPARE(int(added.kind()), int(Result::Failed));
        QVERIFY2(added.error().contains(QStringLiteral("adding is locked")), qPrintable(added.error()));
        const Expected<int> renamed = Locations::rename(db, 2, QStringLiteral("Loft"));
        QCOMPARE(int(renamed.kind()), int(Result::Failed));
        QVERIFY2(renamed.error().contains(QStringLiteral("renaming is locked")), qPrintable(renamed.error()));
        // Neither failed call left a change: row 1 and Attic are the only rows, with their old
        // names.
        QCOMPARE(locationRows(), (QMap<int, QString>{{1, QString()}, {2, QStringLiteral("Attic")}}));
    }

    // Locations: 1 unassigned, 2 Attic (deleted), 3 Shed, 4 Garage, 5 Shed.
    // Items: 1 and 2 in Attic, 3 in Shed(3), 4 in Garage, 5 unassigned.
    void deletePolicies_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("expected"); // location id of items 1..5, -1 when gone
        // Worked through: keeping moves items 1 and 2 to row 1, deleting drops them (read back as
        // -1), and re-assigning to 4 moves them to Garage. Items 3 to 5 are never touched.
        QTest::newRow("keep as unassigned") << int(Locations::ItemPolicy::KeepAsUnassigned) << -1
                                            << QList<int>{1, 1, 3, 4, 1};
        QTest::newRow("delete items") << int(Locations::ItemPolicy::DeleteItems) << -1
                                      << QList<int>{-1, -1, 3, 4, 1};
        QTest::newRow("re-assign") << int(Locations::ItemPolicy::Reassign) << 4 << QList<int>{4, 4, 3, 4, 1};
        // Two locations share the name: the one chosen gets the items, the other keeps its own.
        QTest::newRow("re-assign to the first Shed") << int(Locations::ItemPolicy::Reassign) << 3
                                                     << QList<int>{3, 3, 3, 4, 1};
        QTest::newRow("re-assign to the second Shed") << int(Locations::ItemPolicy::Reassign) << 5
                                                      << QList<int>{5, 5, 3, 4, 1};
    }
    void deletePolicies()
    {
        QFETCH(int, policy);
        QFETCH(int, target);
        QFETCH(QList<int>, expected);
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertLocation(3, QStringLiteral("Shed"));
        TestSupport::insertLocation(4, QStringLiteral("Garage"));
        TestSupport::insertLocation(5, QStringLiteral("Shed"));
        // Location of items 1 to 5 before the delete, matching the layout described above the data
        // function.
        const QList<int> before{2, 2, 3, 4, 1};
        for (int i = 0; i < before.size(); ++i)
            TestSupport::insertItem(i + 1, QStringLiteral("item %1").arg(i + 1), before.at(i));

        // target is -1 for the policies that do not re-assign.
        const Result removed = Locations::remove(db, 2, Locations::ItemPolicy(policy), target);
        QVERIFY2(removed, qPrintable(removed.error()));

        QVERIFY(!locationRows().contains(2));
        // Rows 1, 3, 4 and 5 remain in every case; only Attic goes.
        QCOMPARE(locationRows().size(), 4);
        const QMap<int, int> items = itemLocations();
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(items.value(i + 1, -1), expected.at(i));
    }

    void deleteQuotedLocation()
    {
        // Both names hold apostrophes. The item must end up in row 3, and only row 3 may stay
        // listed.
        TestSupport::insertLocation(2, QStringLiteral("O'Brien's shed"));
        TestSupport::insertLocation(3, QStringLiteral("Tom's loft"));
        TestSupport::insertItem(1, QStringLiteral("Lamp"), 2);
        const Result removed = Locations::remove(db, 2, Locations::ItemPolicy::Reassign, 3);
        QVERIFY2(removed, qPrintable(removed.error()));
        QCOMPARE(itemLocations().value(1), 3);
        QCOMPARE(Locations::all(db), (QList<Locations::Location>{{3, QStringLiteral("Tom's loft")}}));
    }

    void failedDeleteRollsBack_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("reason");
        // Each expected reason is the message of the trigger that blocks that policy's item
        // statement. A target of 42, or the location being deleted, fails with its own "no longer
        // exists" message instead.
        QTest::newRow("keep") << int(Locations::ItemPolicy::KeepAsUnassigned) << -1
                              << QStringLiteral("items are locked");
        QTest::newRow("delete") << int(Locations::ItemPolicy::DeleteItems) << -1 << QStringLiteral("items stay");
        QTest::newRow("re-assign") << int(Locations::ItemPolicy::Reassign) << 3 << QStringLiteral("items are locked");
        QTest::newRow("re-assign to a vanished location") << int(Locations::ItemPolicy::Reassign) << 42
                                                          << QStringLiteral("no longer exists");
        QTest::newRow("re-assign to itself") << int(Locations::ItemPolicy::Reassign) << 2
                                             << QStringLiteral("no longer exists");
    }
    void failedDeleteRollsBack()
    {
        QFETCH(int, policy);
        QFETCH(int, target);
        QFETCH(QString, reason);
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertLocation(3, QStringLiteral("Garage"));
        TestSupport::insertItem(1, QStringLiteral("Lamp"), 2);
        TestSupport::insertItem(2, QStringLiteral("Chair"), 3);
        // The item statement fails after the location row is already gone.
        exec(QStringLiteral("CREATE TRIGGER noMove BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'items are locked'); END"));
        exec(QStringLiteral("CREATE TRIGGER noDelete BEFORE DELETE ON items BEGIN SELECT RAISE(ABORT, 'items stay'); END"));
        // Snapshots taken after the triggers exist, to compare with the tables once the call has
        // failed.
        const QMap<int, QString> locationsBefore = locationRows();
        const QMap<int, int> itemsBefore = itemLocations();

        const Result removed = Locations::remove(db, 2, Locations::ItemPolicy(policy), target);
        QVERIFY_FAILURE(removed);
        QVERIFY2(removed.error().contains(reason), qPrintable(removed.error()));
        // Matching the snapshot means the location row, deleted before the failing item statement,
        // is back.
        QCOMPARE(locationRows(), locationsBefore);
        QCOMPARE(itemLocations(), itemsBefore);

        // The connection is usable afterwards (no transaction left open).
        exec(QStringLiteral("DROP TRIGGER noMove"));
        exec(QStringLiteral("DROP TRIGGER noDelete"));
        const Result retried = Locations::remove(db, 2, Locations::ItemPolicy::KeepAsUnassigned);
        QVERIFY2(retried, qPrintable(retried.error()));
        // With the default policy the lamp now points at row 1, the unassigned location.
        QCOMPARE(itemLocations().value(1), 1);
    }

    // The item model reads rows in batches, so a large file leaves its read
    // statement open while the location is deleted.
    void deleteWhileTheModelIsStillReading_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("commit") << false;
        QTest::newRow("rollback") << true;
    }
    void deleteWhileTheModelIsStillReading()
    {
        QFETCH(bool, fail);
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        // Writes 600 items, all in Attic, with one recursive statement. That is enough that the
        // model has not read them all when configure returns.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)"
                            " INSERT INTO items (id, itemName, locationId) SELECT i, 'item ' || i, 2 FROM n"));
        if (fail)
            exec(QStringLiteral("CREATE TRIGGER noMove BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'items are locked'); END"));
        ItemTableModel model(nullptr, db);
        // configure starts the read on db, and the model's statement stays open during the delete.
        QVERIFY_RESULT(ItemModel::configure(&model));
        // The table is still reading while the location goes.
        QVERIFY(model.isSearching());
        const Result removed = Locations::remove(db, 2, Locations::ItemPolicy::KeepAsUnassigned);
        if (fail)
            QVERIFY_FAILURE(removed);
        else
            QVERIFY_RESULT(removed);
        // Committed: Attic is gone and all 600 items point at row 1. Rolled back: Attic is still
        // there and no item moved.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM locations WHERE id = 2")), fail ? 1 : 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE locationId = 1")), fail ? 0 : 600);
        // After a fresh read the model shows every item in either case.
        QVERIFY_RESULT(model.select());
        HW_WAIT_FOR_SEARCH(&model);
        QCOMPARE(model.rowCount(), 600);
    }
};

QTEST_GUILESS_MAIN(TestLocations)
#include "test_locations.moc"
