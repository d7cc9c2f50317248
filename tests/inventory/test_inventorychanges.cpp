/*
 * Checks the Inventory document's change methods for items and locations. The outcome of each is
 * read back from the working copy and from a file saved afterwards. seed writes a known set of
 * rows straight to the database, so the document starts unmodified. change maps a row name to one
 * call, which lets several data-driven tests share the same rows and their expected contents. The
 * tests cover the signals emitted, refused names, a location that stays when its item fails, the
 * three ways to delete a location, and a full disk, where each change must write nothing until
 * room comes back.
 */
#include "inventory/inventory.h"
#include "inventory/itemmodel.h"
#include "common/itemfields.h"
#include "common/sql.h"
#include "support/inventory.h"
#include "support/inventoryfiles.h"
#include "support/isolation.h"
#include "support/result.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// What a file on disk holds, read on a connection of its own: "id:name"
// of every location and "id:name@location" of every item, in id order.
QStringList rowsIn(const QString &path)
{
    QStringList rows;
    {
        // The connection name is fixed, so calls must not nest. The inner block ends `db` before
        // removeDatabase, which Qt needs.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(path);
        if (!db.open())
            return {QStringLiteral("cannot open ") + path};
        QSqlQuery query(db);
        // Location 1 reads back as "1:", its name being empty.
        if (!query.exec(QStringLiteral("SELECT id || ':' || location FROM locations ORDER BY id")))
            rows << QStringLiteral("cannot read locations");
        while (query.next())
            rows << query.value(0).toString();
        if (!query.exec(QStringLiteral("SELECT id || ':' || itemName || '@' || locationId FROM items ORDER BY id")))
            rows << QStringLiteral("cannot read items");
        while (query.next())
            rows << query.value(0).toString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return rows;
}

// Locations 1 (unassigned), 2 Attic, 3 Garage; items 1 Lamp and 2 Chair in
// the attic, 3 Saw in the garage.
void seed(const Inventory &doc)
{
    // These run on the document's connection directly, so the document is not marked modified.
    for (const char *statement : {"INSERT INTO locations (id, location) VALUES (2, 'Attic'), (3, 'Garage')",
                                  "INSERT INTO items (id, itemName, locationId) VALUES (1, 'Lamp', 2), (2, 'Chair', 2),"
                                  " (3, 'Saw', 3)"}) {
        const Result done = Sql::exec(QLatin1String(statement), {}, doc.database());
        QVERIFY2(done, qPrintable(done.error()));
    }
    // select refreshes the model so it shows the seeded rows before a test begins.
    QVERIFY_RESULT(doc.model()->select());
    HW_WAIT_FOR_SEARCH(doc.model());
}

// What rowsIn returns right after seed, and what every refused or failed change must leave.
const QStringList seeded{"1:", "2:Attic", "3:Garage", "1:Lamp@2", "2:Chair@2", "3:Saw@3"};

// A locationId of -1 gives only the location's name. With the new name "Cellar" the tests expect
// the document to create location 4 for it.
DetailsStore::ItemRecord record(const QString &name, const QString &location, int locationId = -1)
{
    DetailsStore::ItemRecord item;
    item.texts[ItemFields::ItemName] = name;
    item.texts[ItemFields::LocationId] = location;
    item.locationName = location;
    item.locationId = locationId;
    return item;
}

// Runs the change called `name` on `doc`.
Result change(Inventory &doc, const QString &name)
{
    // An unknown name returns a failure, so a misspelt data row fails instead of doing nothing.
    if (name == QLatin1String("add item"))
        return doc.addItem(record(QStringLiteral("Desk"), QStringLiteral("Garage"), 3)).result();
    if (name == QLatin1String("add item in a new location"))
        return doc.addItem(record(QStringLiteral("Desk"), QStringLiteral("Cellar"))).result();
    if (name == QLatin1String("update item"))
        return doc.updateItem(3, record(QStringLiteral("Old saw"), QStringLiteral("Garage"), 3));
    if (name == QLatin1String("update item into a new location"))
        return doc.updateItem(3, record(QStringLiteral("Saw"), QStringLiteral("Cellar")));
    if (name == QLatin1String("delete item"))
        return doc.deleteItem(2);
    if (name == QLatin1String("add location"))
        return doc.addLocation(QStringLiteral("Cellar")).result();
    if (name == QLatin1String("rename location"))
        return doc.renameLocation(3, QStringLiteral("Shed")).result();
    // Deleting location 2 this way moves its items to location 1.
    if (name == QLatin1String("delete location"))
        return doc.deleteLocation(2, Locations::ItemPolicy::KeepAsUnassigned);
    return Result::failure(QStringLiteral("no change called ") + name);
}

} // namespace

class TestInventoryChanges : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        TestSupport::isolateSettings(dir.filePath(QStringLiteral("settings")));
    }

    // Each change reaches the working copy and the saved file, marks the
    // document modified once, and tells of changed locations.
    void changesMarkTheDocument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("locations");
        QTest::addColumn<QStringList>("after");
        // The new item takes id 4 and goes to the garage, id 3.
        QTest::newRow("add item") << "add item" << false << (seeded + QStringList{"4:Desk@3"});
        QTest::newRow("add item in a new location")
            << "add item in a new location" << true
            << QStringList{"1:", "2:Attic", "3:Garage", "4:Cellar", "1:Lamp@2", "2:Chair@2", "3:Saw@3", "4:Desk@4"};
        QTest::newRow("update item") << "update item" << false
                                     << QStringList{"1:", "2:Attic", "3:Garage", "1:Lamp@2", "2:Chair@2", "3:Old saw@3"};
        QTest::newRow("update item into a new location")
            << "update item into a new location" << true
            << QStringList{"1:", "2:Attic", "3:Garage", "4:Cellar", "1:Lamp@2", "2:Chair@2", "3:Saw@4"};
        QTest::newRow("delete item") << "delete item" << false
                                     << QStringList{"1:", "2:Attic", "3:Garage", "1:Lamp@2", "3:Saw@3"};
        QTest::newRow("add location") << "add location" << true
                                      << QStringList{"1:", "2:Attic", "3:Garage", "4:Cellar", "1:Lamp@2", "2:Chair@2",
                                                     "3:Saw@3"};
        QTest::newRow("rename location") << "rename location" << true
                                         << QStringList{"1:", "2:Attic", "3:Shed", "1:Lamp@2", "2:Chair@2", "3:Saw@3"};
        // Lamp and Chair move from the deleted attic to location 1; Saw stays in the garage.
        QTest::newRow("delete location") << "delete location" << true
                                         << QStringList{"1:", "3:Garage", "1:Lamp@1", "2:Chair@1", "3:Saw@3"};
    }
    void changesMarkTheDocument()
    {
        QFETCH(QString, name);
        QFETCH(bool, locations);
        QFETCH(QStringList, after);
        Inventory doc;
        QVERIFY_RESULT(doc.create());
        seed(doc);
        QVERIFY(!doc.isModified());
        QSignalSpy modified(&doc, &Inventory::modifiedChanged);
        QSignalSpy locationsChanged(&doc, &Inventory::locationsChanged);

        const Result changed = change(doc, name);
        QVERIFY2(changed, qPrintable(changed.error()));
        QVERIFY(doc.isModified());
        // Exactly once, however many rows the change writes.
        QCOMPARE(modified.count(), 1);
        QCOMPARE(locationsChanged.count(), locations ? 1 : 0);
        QCOMPARE(rowsIn(doc.workingCopyPath()), after);
        // The table shows the change.
        HW_WAIT_FOR_SEARCH(doc.model());
        // Each expected entry with '@' is an item, so "add item" expects 4 rows in the table.
        QCOMPARE(doc.model()->rowCount(), after.filter(QStringLiteral("@")).size());

        // A file for each row, named after the change.
        const QString saved = dir.filePath(name + QStringLiteral(".hwd"));
        const Result written = doc.saveAs(saved);
        QVERIFY2(written, qPrintable(written.error()));
        QVERIFY(!doc.isModified());
        QCOMPARE(rowsIn(saved), after);
    }

    // A refused change writes nothing and leaves the document unchanged.
    void refusalsChangeNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        // The kind column selects the call at refused: 0 adds an empty name, 1 adds an existing
        // name, 2 renames to an empty name.
        QTest::newRow("add an empty name") << 0 << int(Result::EmptyName);
        QTest::newRow("add a name that exists") << 1 << int(Result::Duplicate);
        QTest::newRow("rename to an empty name") << 2 << int(Result::EmptyName);
    }
    void refusalsChangeNothing()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        Inventory doc;
        QVERIFY_RESULT(doc.create());
        seed(doc);
        QSignalSpy modified(&doc, &Inventory::modifiedChanged);
        QSignalSpy locationsChanged(&doc, &Inventory::locationsChanged);
        // "Garage" already exists, so adding it again must be refused as a duplicate.
        const Expected<int> refused = kind == 0 ? doc.addLocation(QString())
                                    : kind == 1 ? doc.addLocation(QStringLiteral("Garage"))
                                                : doc.renameLocation(2, QString());
        QCOMPARE(int(refused.kind()), status);
        QVERIFY(!doc.isModified());
        QCOMPARE(modified.count(), 0);
        QCOMPARE(locationsChanged.count(), 0);
        QCOMPARE(rowsIn(doc.workingCopyPath()), seeded);
    }

    // A typed location is added before its item is written; when the item
    // then fails, the new location stays, and the document says so.
    void aNewLocationStaysWhenItsItemFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("add item") << "add item in a new location";
        QTest::newRow("update item") << "update item into a new location";
    }
    void aNewLocationStaysWhenItsItemFails()
    {
        QFETCH(QString, name);
        Inventory doc;
        QVERIFY_RESULT(doc.create());
        seed(doc);
        // The triggers abort any insert or update on items with a known message. Locations are not
        // blocked, so a new location still gets written.
        for (const char *statement :
             {"CREATE TRIGGER noAdd BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'items are locked'); END",
              "CREATE TRIGGER noUpdate BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'items are locked'); END"}) {
            QVERIFY_RESULT(Sql::exec(QLatin1String(statement), {}, doc.database()));
        }
        QSignalSpy locationsChanged(&doc, &Inventory::locationsChanged);

        const Result failed = change(doc, name);
        QVERIFY_FAILURE(failed);
        QVERIFY2(failed.error().contains(QLatin1String("items are locked")), qPrintable(failed.error()));
        QVERIFY(doc.isModified());
        // The kept location is announced once, and the document counts as modified for it.
        QCOMPARE(locationsChanged.count(), 1);
        QCOMPARE(rowsIn(doc.workingCopyPath()),
                 (QStringList{"1:", "2:Attic", "3:Garage", "4:Cellar", "1:Lamp@2", "2:Chair@2", "3:Saw@3"}));
    }

    // What becomes of the deleted location's items; the others stay.
    void locationDeletePolicies_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("after");
        // The target is -1 for the policies that need none.
        QTest::newRow("keep as unassigned") << int(Locations::ItemPolicy::KeepAsUnassigned) << -1
                                            << QStringList{"1:", "3:Garage", "1:Lamp@1", "2:Chair@1", "3:Saw@3"};
        QTest::newRow("delete items") << int(Locations::ItemPolicy::DeleteItems) << -1
                                      << QStringList{"1:", "3:Garage", "3:Saw@3"};
        QTest::newRow("re-assign") << int(Locations::ItemPolicy::Reassign) << 3
                                   << QStringList{"1:", "3:Garage", "1:Lamp@3", "2:Chair@3", "3:Saw@3"};
    }
    void locationDeletePolicies()
    {
        QFETCH(int, policy);
        QFETCH(int, target);
        QFETCH(QStringList, after);
        Inventory doc;
        QVERIFY_RESULT(doc.create());
        seed(doc);
        QSignalSpy locationsChanged(&doc, &Inventory::locationsChanged);
        const Result removed = doc.deleteLocation(2, Locations::ItemPolicy(policy), target);
        QVERIFY2(removed, qPrintable(removed.error()));
        QVERIFY(doc.isModified());
        QCOMPARE(locationsChanged.count(), 1);
        QCOMPARE(rowsIn(doc.workingCopyPath()), after);
        HW_WAIT_FOR_SEARCH(doc.model());
        QStringList shown;
        // Builds "name@location name" for each row the model shows.
        for (int r = 0; r < doc.model()->rowCount(); ++r) {
            const QSqlRecord row = doc.model()->record(r);
            shown << row.value(ItemFields::ItemName).toString() + QLatin1Char('@')
                         + row.value(QLatin1String(ItemModel::locationField())).toString();
        }
        shown.sort();
        QStringList expected;
        // Maps each location id left in the expected rows to its name: 1 is empty and 3 is Garage.
        const QMap<QString, QString> names{{"1", QString()}, {"3", QStringLiteral("Garage")}};
        // For "1:Lamp@1" this gives "Lamp" plus "@" plus the name of location 1, i.e. "Lamp@".
        for (const QString &row : after.filter(QStringLiteral("@")))
            expected << row.section(QLatin1Char(':'), 1).section(QLatin1Char('@'), 0, 0) + QLatin1Char('@')
                            + names.value(row.section(QLatin1Char('@'), 1));
        // Both lists are sorted, so the model's row order does not matter.
        expected.sort();
        QCOMPARE(shown, expected);
    }

    // The working copy's disk is full: every change fails with SQLite's
    // reason, writes nothing, and leaves the document as it was; once there
    // is room again the same change goes through.
    void aFailedWriteLeavesTheDocumentAsItWas_data()
    {
        // The same changes and expected rows as changesMarkTheDocument.
        changesMarkTheDocument_data();
    }
    void aFailedWriteLeavesTheDocumentAsItWas()
    {
        QFETCH(QString, name);
        QFETCH(bool, locations);
        QFETCH(QStringList, after);
        // Mounting the small file system needs root.
        if (!TestSupport::isRoot())
            QSKIP("a full disk is a small tmpfs mounted by the test: run the suite as root");
        // A folder for each row, via the hash of its name, so no two rows share a mount.
        const QString small = dir.filePath(QStringLiteral("small-") + QString::number(qHash(name)));
        QVERIFY(QDir().mkpath(small));
        TestSupport::SmallFileSystem mounted(small, QStringLiteral("4m"));
        QVERIFY2(mounted.error().isEmpty(), qPrintable(mounted.error()));
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(small));
        // The guard puts TMPDIR back on every exit, including early returns from failed checks.
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", tmp); });

        // Held by pointer so the end of the test can destroy it explicitly.
        auto doc = std::make_unique<Inventory>();
        QVERIFY_RESULT(doc->create());
        // The test only means something if the working copy sits on the small mount.
        QVERIFY2(doc->workingCopyPath().startsWith(small), qPrintable(doc->workingCopyPath()));
        seed(*doc);
        // fill returns an empty string once the space is taken up.
        const QString why = mounted.fill();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QSignalSpy modified(doc.get(), &Inventory::modifiedChanged);
        QSignalSpy locationsChanged(doc.get(), &Inventory::locationsChanged);

        const Result failed = change(*doc, name);
        QVERIFY2(!failed, "a change on a full disk must fail");
        // The failure carries SQLite's reason, which mentions the disk being full.
        QVERIFY2(failed.error().contains(QLatin1String("full"), Qt::CaseInsensitive), qPrintable(failed.error()));
        QVERIFY(!doc->isModified());
        QCOMPARE(modified.count(), 0);
        QCOMPARE(locationsChanged.count(), 0);
        // Nothing is written, not even a new location, unlike the trigger case where the location
        // stays.
        QCOMPARE(rowsIn(doc->workingCopyPath()), seeded);

        // Removing the filler file gives the room back.
        QVERIFY(QFile::remove(small + QStringLiteral("/filler")));
        const Result retried = change(*doc, name);
        QVERIFY2(retried, qPrintable(retried.error()));
        QVERIFY(doc->isModified());
        // The spies still hold the zero from the failure, so after the retry they count one signal
        // or none.
        QCOMPARE(locationsChanged.count(), locations ? 1 : 0);
        QCOMPARE(rowsIn(doc->workingCopyPath()), after);
        doc.reset(); // the working copy goes before its file system
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestInventoryChanges)
#include "test_inventorychanges.moc"
