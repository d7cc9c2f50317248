#include "inventory/itemmodel.h"
#include "common/itemfields.h"
#include "common/sql.h"
#include "inventory/detailsstore.h"
#include "inventory/itemfilters.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/result.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>

namespace {

// Rows the slow function has been called for on the reader's connection.
std::atomic<int> slowCalls{0};

// slow(x) is x and takes a millisecond a row, so a search over it runs long
// enough to be stopped or written over.
void slowHere(sqlite3_context *context, int, sqlite3_value **values)
{
    QThread::msleep(1);
    sqlite3_result_value(context, values[0]);
}

void slowOnReader(sqlite3_context *context, int count, sqlite3_value **values)
{
    ++slowCalls;
    slowHere(context, count, values);
}

bool defineSlow(const QSqlDatabase &db, void (*function)(sqlite3_context *, int, sqlite3_value **))
{
    auto *handle = Sql::handle(db);
    return handle
        && sqlite3_create_function(handle, "slow", 1, SQLITE_UTF8, nullptr, function, nullptr, nullptr) == SQLITE_OK;
}

QStringList names(const ItemTableModel &model)
{
    QStringList found;
    for (int r = 0; r < model.rowCount(); ++r)
        found << model.record(r).value(ItemFields::ItemName).toString();
    return found;
}

} // namespace

class TestItemModel : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    int fileNumber = 0;
    std::unique_ptr<ItemTableModel> model;
    static constexpr int items = 3000;

    // A new inventory of `items` items on the default connection.
    void openItems()
    {
        TestSupport::openNewInventory(dir.filePath(QStringLiteral("m%1.hwd").arg(++fileNumber)));
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                                         " INSERT INTO items (id, itemName, locationId, description)"
                                         " SELECT i, 'item ' || i, 2, 'thing ' || (i % 10) FROM n")
                              .arg(items));
        QVERIFY(defineSlow(QSqlDatabase::database(), slowHere));
    }

private slots:
    void initTestCase() { TestSupport::isolateSettings(dir.path()); }

    void init()
    {
        openItems();
        model = std::make_unique<ItemTableModel>(nullptr, QSqlDatabase::database());
        model->setReaderSetUp([](QSqlDatabase &db) {
            if (!defineSlow(db, slowOnReader))
                qWarning("slow() could not be defined on the reader's connection");
        });
        QVERIFY_RESULT(ItemModel::configure(model.get()));
        HW_WAIT_FOR_SEARCH(model.get());
        QCOMPARE(model->rowCount(), items);
        slowCalls = 0;
    }

    void cleanup()
    {
        model.reset();
        TestSupport::closeInventory();
    }

    // Keys typed quickly: every slow filter is still being read (or not
    // started) when the next one comes. A search's rows reach the table only
    // when no newer one started before they were in: only the last one's.
    void onlyTheNewestSearchShows_data()
    {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("slow, slow, quick")
            << QStringList{"slow(id) > 0 AND itemName LIKE '%1%'", "slow(id) > 0 AND itemName LIKE '%12%'",
                           "itemName = 'item 123'"}
            << QStringList{"item 123"};
        QTest::newRow("slow, then the fast filter's form")
            << QStringList{"slow(id) > 0", "itemname LIKE '%2999%' OR location LIKE '%2999%'"}
            << QStringList{"item 2999"};
        QTest::newRow("slow, quick, slow") << QStringList{"slow(id) > 0", "itemName = 'item 5'",
                                                          "slow(id) > 0 AND itemName = 'item 6'"}
                                           << QStringList{"item 6"};
    }
    void onlyTheNewestSearchShows()
    {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, expected);
        QStringList shown; // the filter of every result that reached the table
        connect(model.get(), &QAbstractItemModel::modelReset, this, [&] { shown << model->shownFilter(); });
        QSignalSpy finished(model.get(), &ItemTableModel::searchFinished);
        for (const QString &filter : filters) {
            const Result applied = model->setFilter(filter);
            QVERIFY2(applied, qPrintable(filter + QStringLiteral(": ") + applied.error()));
            QVERIFY2(!model->hasFirstScreen(), "a search was read on the window's thread");
        }
        HW_WAIT_FOR_SEARCH(model.get());
        QCOMPARE(names(*model), expected);
        QCOMPARE(shown, QStringList{filters.last()});
        QCOMPARE(model->shownFilter(), filters.last());
        QCOMPARE(finished.count(), 1);
    }

    // A new search stops the one still running: the slow function is not
    // called for every row, and the older read is counted as stopped.
    void aNewSearchStopsTheRunningOne()
    {
        // Nothing matches: the first screen alone reads every row.
        QVERIFY_RESULT(model->setFilter(QStringLiteral("slow(id) < 0")));
        QTRY_VERIFY2(slowCalls.load() > 10, "the slow search did not start");
        QVERIFY_RESULT(model->setFilter(QStringLiteral("itemName = 'item 42'")));
        HW_WAIT_FOR_SEARCH(model.get());
        QCOMPARE(names(*model), QStringList{"item 42"});
        const int called = slowCalls.load();
        QVERIFY2(called < items, qPrintable(QStringLiteral("the slow search ran to its end (%1 rows)").arg(called)));
        QTRY_VERIFY2(model->supersededReads() >= 1, "the reader did not report the stopped read");
        // Nothing of the stopped search comes in later: the reader counts a
        // stopped read instead of handing its rows over, so whatever it
        // handed over before is queued by now.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(names(*model), QStringList{"item 42"});
    }

    // A newer search that fails while the ids of the rows shown are still
    // being read leaves the table all of those rows, not its first screen.
    void aFailedSearchLetsTheShownRowsComeIn()
    {
        model->setScreenRows(5);
        // The rowid range keeps the slow read to 400 rows.
        const QString shown = QStringLiteral("id <= 400 AND slow(id) > 0");
        QVERIFY_RESULT(model->setFilter(shown));
        QTRY_VERIFY2(model->hasFirstScreen(), "the first screen did not come");
        QVERIFY2(model->isSearching(), "the ids came before the next search could stop them");
        QCOMPARE(model->rowCount(), 5);
        // Prepared, then refused on its first row.
        QVERIFY_RESULT(model->setFilter(QStringLiteral("json(itemName) IS NOT NULL")));
        HW_WAIT_FOR_SEARCH_END(model.get());
        QVERIFY(model->lastSearchRefused());
        QVERIFY2(model->lastSearchError().contains(QStringLiteral("JSON"), Qt::CaseInsensitive),
                 qPrintable(model->lastSearchError()));
        QCOMPARE(model->filter(), shown);
        HW_WAIT_FOR_SEARCH(model.get());
        QCOMPARE(model->rowCount(), 400);
        QCOMPARE(model->shownFilter(), shown);
        QCOMPARE(model->record(399).value(ItemFields::ItemName).toString(), QStringLiteral("item 400"));
    }

    // The file keeps its rollback journal: a reader holds it while it reads.
    // A write of the program must neither fail nor wait for the whole read;
    // the read starts again afterwards and then sees the new row.
    void aWriteDuringALongReadSucceeds_data()
    {
        QTest::addColumn<bool>("reopened");
        QTest::newRow("first file") << false;
        // The same model on the next file, whose connection may reuse the address of the last one.
        QTest::newRow("a file opened after a close") << true;
    }
    void aWriteDuringALongReadSucceeds()
    {
        QFETCH(bool, reopened);
        if (reopened) {
            // As the document does: the model cleared, its connection closed and opened again.
            model->clear();
            QSqlDatabase db = QSqlDatabase::database();
            db.close();
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QVERIFY(defineSlow(db, slowHere));
            QVERIFY_RESULT(ItemModel::configure(model.get()));
            HW_WAIT_FOR_SEARCH(model.get());
            QCOMPARE(model->rowCount(), items);
            slowCalls = 0;
        }
        // Nothing matches: the first screen alone reads every row.
        QVERIFY_RESULT(model->setFilter(QStringLiteral("slow(id) < 0")));
        QTRY_VERIFY2(slowCalls.load() > 10, "the slow search did not start");
        const Result written = Sql::exec(
            QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (?, 'written meanwhile', 2)"),
            {items + 1}, QSqlDatabase::database());
        QVERIFY2(written, qPrintable(written.error()));
        const int calledAtWrite = slowCalls.load();
        QVERIFY2(calledAtWrite < items,
                 qPrintable(QStringLiteral("the write waited for the read (%1 rows read)").arg(calledAtWrite)));
        HW_WAIT_FOR_SEARCH(model.get());
        QCOMPARE(model->rowCount(), 0);
        QVERIFY2(slowCalls.load() > items, "the stopped read was not started again");
        QVERIFY_RESULT(model->setFilter(QString()));
        HW_WAIT_FOR_SEARCH(model.get());
        QCOMPARE(model->rowCount(), items + 1);
        QVERIFY(names(*model).contains(QStringLiteral("written meanwhile")));
    }

    // An item written by the editor's store shows in the table once the
    // re-read is in, in the row of its new place.
    void anEditedItemAppearsAfterTheReRead()
    {
        model->sort(ItemFields::ItemName, Qt::AscendingOrder);
        HW_WAIT_FOR_SEARCH(model.get());
        QCOMPARE(model->record(0).value(ItemFields::ItemName).toString(), QStringLiteral("item 1"));
        DetailsStore::ItemRecord item;
        item.texts[ItemFields::ItemName] = QStringLiteral("aardvark lamp");
        item.texts[ItemFields::Description] = QStringLiteral("edited");
        item.locationId = 2;
        item.locationName = QStringLiteral("Attic");
        const int row = items - 1;
        const qint64 id = model->record(row).value(ItemFields::Id).toLongLong();
        QVERIFY_RESULT(DetailsStore::updateItem(model.get(), id, item));
        HW_WAIT_FOR_SEARCH(model.get());
        QCOMPARE(model->record(0).value(ItemFields::Id).toLongLong(), id);
        QCOMPARE(model->record(0).value(ItemFields::ItemName).toString(), QStringLiteral("aardvark lamp"));
        QCOMPARE(model->record(0).value(ItemFields::Description).toString(), QStringLiteral("edited"));
        QCOMPARE(model->record(0).value(QLatin1String(ItemModel::locationField())).toString(), QStringLiteral("Attic"));
    }

    // Preparing the first screen turns a filter down before anything changes:
    // it must take a filter exactly when the read of the ids takes it. (With
    // a NULL column named "picture", it took a filter on the picture, which
    // the ids then refused.)
    void firstScreenRefusesWhatTheIdsRefuse_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("fast filter") << ItemFilters::fastFilter(QStringLiteral("it's"));
        QTest::newRow("location name") << QStringLiteral("location = 'Attic'");
        QTest::newRow("location id") << QStringLiteral("locationId = 2");
        QTest::newRow("id, not ambiguous") << QStringLiteral("id > 5");
        QTest::newRow("date range") << ItemFilters::purchaseDateRange(QDate(2020, 1, 1), QDate(2021, 1, 1));
        QTest::newRow("no such column") << QStringLiteral("nosuch = 1");
        QTest::newRow("the picture is not read") << QStringLiteral("picture IS NULL");
        QTest::newRow("syntax") << QStringLiteral("itemname LIKE");
        QTest::newRow("parenthesis closed early") << QStringLiteral("1=1) OR (1=1");
        QTest::newRow("a second statement") << QStringLiteral("1=1; DELETE FROM items");
        QTest::newRow("a NUL in the fast filter") << ItemFilters::fastFilter(QStringLiteral("ham") + QChar(0) + QStringLiteral("x"));
        QTest::newRow("a type name in quotes") << QStringLiteral("CAST(id AS 'INTEGER') > 0");
        QTest::newRow("a table name in quotes") << QStringLiteral("id IN 'locations'");
    }
    void firstScreenRefusesWhatTheIdsRefuse()
    {
        QFETCH(QString, filter);
        const QString order = ItemQuery::orderBy(ItemFields::ItemName, Qt::AscendingOrder);
        const QString first = ItemQuery::rowsStatement(filter, order, 21);
        const QString ids = ItemQuery::idsStatement(filter, order);
        // As the model checks its first screen.
        const bool screen = Sql::check(QSqlDatabase::database(), first).ok();
        const bool all = QSqlQuery().prepare(ids);
        QVERIFY2(screen == all, qPrintable(QStringLiteral("the first screen %1 what the ids %2:\n%3\n%4")
                                               .arg(screen ? QStringLiteral("takes") : QStringLiteral("refuses"),
                                                    all ? QStringLiteral("take") : QStringLiteral("refuse"), first,
                                                    ids)));
    }

    // Reading rows all over the table keeps only a bounded number of them,
    // and every row read by id is the one the order puts there, whatever the
    // number of rows the first read took (the rows the view shows at once).
    void rowsFarApartStayBounded_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("screen");
        QTest::newRow("newest first") << int(ItemFields::Id) << int(Qt::DescendingOrder) << 21;
        QTest::newRow("by name, a screen of one row") << int(ItemFields::ItemName) << int(Qt::AscendingOrder) << 1;
        QTest::newRow("by description, ties by id")
            << int(ItemFields::Description) << int(Qt::DescendingOrder) << int(ItemTableModel::blockRows);
    }
    void rowsFarApartStayBounded()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(int, screen);
        model->setScreenRows(screen);
        int firstShown = -1;
        const auto connection = connect(model.get(), &ItemTableModel::firstScreenShown, this,
                                        [&] { firstShown = model->rowCount(); });
        model->sort(column, Qt::SortOrder(order));
        HW_WAIT_FOR_SEARCH(model.get());
        disconnect(connection);
        QCOMPARE(firstShown, screen);
        QCOMPARE(model->rowCount(), items);
        QSqlQuery expected;
        QVERIFY(expected.exec(QStringLiteral("SELECT id FROM (SELECT id, itemName, description FROM items)%1")
                                  .arg(ItemQuery::orderBy(column, Qt::SortOrder(order)))));
        QVector<qint64> ids;
        while (expected.next())
            ids << expected.value(0).toLongLong();
        QCOMPARE(ids.size(), items);
        const int bound = ItemTableModel::maxBlocks * ItemTableModel::blockRows + ItemTableModel::blockRows;
        for (int pass = 0; pass < 2; ++pass) {
            for (int r = pass; r < items; r += 7) {
                const qint64 id = model->data(model->index(r, ItemFields::Id)).toLongLong();
                QVERIFY2(id == ids.at(r), qPrintable(QStringLiteral("row %1 holds id %2, not %3").arg(r).arg(id).arg(ids.at(r))));
                QVERIFY2(model->cachedRows() <= bound, qPrintable(QStringLiteral("%1 rows held").arg(model->cachedRows())));
            }
        }
        QVERIFY(model->cachedBlocks() <= ItemTableModel::maxBlocks);
    }
};

QTEST_GUILESS_MAIN(TestItemModel)
#include "test_itemmodel.moc"
