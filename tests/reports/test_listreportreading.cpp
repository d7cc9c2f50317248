/*
 * Tests how Reports::ListReport counts, sorts and reads rows: the count and sort run on a second
 * database connection while the caller's event loop keeps turning, readRows hands rows out in
 * slices, and the extra connection is removed after the last row, after a cancel and after a
 * failure. makeItems fills a fresh inventory in one transaction with names whose order differs
 * from the ids, and checkAllInOrder proves the rows come back whole and sorted by name. HangGuard
 * turns a statement that cannot be stopped into a fatal error with a reason instead of a silent
 * hang.
 */
#include "common/itemfields.h"
#include "reports/listreport.h"
#include "support/inventory.h"
#include "support/result.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Large enough that counting and sorting take many turns of waiting.
constexpr int manyItems = 200000;

// `count` items in one statement; names run against the ids, so the
// report's order is not the insertion order.
void makeItems(int count)
{
    // Location 2 is added so items alternate between locations 1 and 2 through 1 + i % 2.
    TestSupport::insertLocation(2, QStringLiteral("Attic"));
    // One transaction, so the many inserted rows are committed at once.
    QVERIFY(QSqlDatabase::database().transaction());
    // The recursive CTE yields i from 1 to count; 7919 shares no factor with 10 or 200000, so (i *
    // 7919) % count takes each value from 0 to count - 1 once. With count 10, ids 1, 2, 3 get
    // numbers 9, 8, 7, so names run backward against ids.
    TestSupport::exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                     "INSERT INTO items (id, itemName, locationId, manufacturer) "
                                     "SELECT i, printf('Item %06d', (i * 7919) % %1), 1 + i % 2, 'Acme' FROM n")
                          .arg(count));
    QVERIFY(QSqlDatabase::database().commit());
}

QVector<Reports::ReportColumn> nameAndMaker()
{
    // The two columns come back as values 0 and 1 of each row.
    return {{ItemFields::ItemName, QStringLiteral("Item Name")},
            {ItemFields::Manufacturer, QStringLiteral("Manufacturer")}};
}

// Every row left, read in slices as the printer reads them.
Result readAll(Reports::ListReport &report, QList<QStringList> *rows)
{
    for (;;) {
        const qsizetype before = rows->size();
        // Each call appends up to 256 rows; the loop ends on an error or on a call that adds none.
        const Result read = report.readRows(256, rows);
        if (!read || rows->size() == before)
            return read;
    }
}

QString checkAllInOrder(const QList<QStringList> &rows, int count)
{
    // Returns an empty string when all is well, otherwise a text naming the first problem.
    if (rows.size() != count)
        return QStringLiteral("%1 rows read, not %2").arg(rows.size()).arg(count);
    for (int i = 0; i < count; ++i) {
        // Row i must be "Item 00000i" padded to six digits, which holds because the names cover
        // every number below count once and the report sorts by name.
        const QString expected = QStringLiteral("Item %1").arg(i, 6, 10, QLatin1Char('0'));
        if (rows.at(i).value(0) != expected || rows.at(i).value(1) != QLatin1String("Acme"))
            return QStringLiteral("row %1 is %2, not %3").arg(i + 1).arg(rows.at(i).join(QLatin1Char('|')), expected);
    }
    return QString();
}

// Ends the test run with a reason if the statement it guards is never
// stopped: a hang would otherwise only be the runner's timeout.
class HangGuard
{
public:
    // The watching thread starts at construction and waits up to two minutes for m_done; qFatal
    // ends the whole test process with the given text.
    explicit HangGuard(const char *what)
        : m_thread([this, what] {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate covers spurious wake-ups and a destructor that set m_done before the
            // thread started waiting.
            if (!m_ended.wait_for(lock, std::chrono::minutes(2), [this] { return m_done; }))
                qFatal("%s", what);
        })
    {
    }
    // Setting the flag under the lock and then notifying wakes the thread; join keeps the guard
    // alive until the thread has finished.
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    // Declared last, so the mutex, condition variable and flag exist before the thread, started in
    // the constructor, uses them.
    std::thread m_thread;
};

} // namespace

class TestListReportReading : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    int files = 0;

    QString openInventory() {
        // Each call opens a new numbered file; the path is returned so a test can derive other
        // paths from it.
        const QString path = dir.filePath(QStringLiteral("%1.hwd").arg(++files));
        TestSupport::openNewInventory(path);
        return path;
    }

private slots:
    void cleanup() { TestSupport::closeInventory(); }

    // The count and the sort run elsewhere: the caller's timers go on
    // meanwhile, a second connection exists while the rows are read, and
    // rows the caller's own connection has not committed are not in it.
    void rowsAreReadWhileTheCallersEventsRun()
    {
        openInventory();
        makeItems(manyItems);
        QSqlDatabase db = QSqlDatabase::database();
        // The caller's connection holds an uncommitted item, so a count of exactly manyItems shows
        // the report reads through another connection.
        QVERIFY(db.transaction());
        TestSupport::insertItem(manyItems + 1, QStringLiteral("Uncommitted"));

        int ticks = 0;
        QTimer timer;
        // An interval of 0 fires on every turn of the event loop, so ticks above zero prove the
        // loop ran during begin and the first read.
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start();
        Reports::ListReport report(QStringLiteral("Item"), nameAndMaker(), db, QString(), ItemFields::ItemName);
        const Result begun = report.begin();
        QVERIFY2(begun.ok(), qPrintable(begun.error()));
        QCOMPARE(report.rowCount(), qint64(manyItems));
        QList<QStringList> rows;
        const Result first = report.readRows(256, &rows);
        QVERIFY2(first.ok(), qPrintable(first.error()));
        timer.stop();
        QVERIFY2(ticks > 0, "the caller's event loop did not run while the rows were counted and sorted");
        QCOMPARE(rows.size(), 256);
        // The caller's default connection plus the report's own.
        QVERIFY2(QSqlDatabase::connectionNames().size() == 2,
                 qPrintable(QSqlDatabase::connectionNames().join(QLatin1Char(','))));

        const Result rest = readAll(report, &rows);
        QVERIFY2(rest.ok(), qPrintable(rest.error()));
        const QString wrong = checkAllInOrder(rows, manyItems);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // Rolling back removes the uncommitted item again.
        QVERIFY(db.rollback());
        // The reading connection is gone with its last row.
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList{QString::fromLatin1(QSqlDatabase::defaultConnection)});
    }

    // Cancel from the waiter once the count is known, so while the rows are
    // sorted; the same report read again afterwards is whole.
    void cancelDuringTheSortStopsItAndALaterReadWorks()
    {
        openInventory();
        makeItems(manyItems);
        Reports::ListReport report(QStringLiteral("Item"), nameAndMaker(), QSqlDatabase::database(), QString(),
                                   ItemFields::ItemName);
        int asked = 0;
        // Returns true while the count is still zero and false once it is known; that false is
        // what cancels the report during the sort, as the failed read below shows.
        report.setWaiter([&report, &asked] {
            ++asked;
            return report.rowCount() == 0;
        });
        const Result begun = report.begin();
        QVERIFY2(begun.ok(), qPrintable(begun.error()));
        QList<QStringList> rows;
        const Result read = report.readRows(256, &rows);
        QVERIFY2(asked > 0, "the report never waited for its rows");
        QVERIFY_FAILURE(read);
        QCOMPARE(read.error(), QStringLiteral("The report was cancelled."));
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList{QString::fromLatin1(QSqlDatabase::defaultConnection)});

        // Clearing the waiter lets the second begin on the same object run to the end, showing
        // that a cancel leaves the report usable.
        report.setWaiter({});
        rows.clear();
        const Result again = report.begin();
        QVERIFY2(again.ok(), qPrintable(again.error()));
        const Result all = readAll(report, &rows);
        QVERIFY2(all.ok(), qPrintable(all.error()));
        const QString wrong = checkAllInOrder(rows, manyItems);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A statement that would never end on its own: only the interrupt stops it.
    void cancelInterruptsAStatementThatNeverEnds()
    {
        openInventory();
        makeItems(10);
        // The recursive CTE has no end condition, so counting it does not finish.
        const QString endless = QStringLiteral(
            "(WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r) > 0");
        Reports::ListReport report(QStringLiteral("Item"), nameAndMaker(), QSqlDatabase::database(), endless,
                                   ItemFields::ItemName);
        // The zero-delay timer can only fire if begin keeps running the event loop while the count
        // is underway.
        QTimer::singleShot(0, this, [&report] { report.cancel(); });
        Result begun = Result::success();
        {
            HangGuard guard("the endless count went on after Cancel: the statement was not interrupted");
            begun = report.begin();
        }
        QVERIFY_FAILURE(begun);
        QCOMPARE(begun.error(), QStringLiteral("The report was cancelled."));
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList{QString::fromLatin1(QSqlDatabase::defaultConnection)});

        // A fresh report on the same database afterwards proves the interrupted one left nothing
        // behind.
        Reports::ListReport later(QStringLiteral("Item"), nameAndMaker(), QSqlDatabase::database(), QString(),
                                  ItemFields::ItemName);
        QVERIFY_RESULT(later.begin());
        QList<QStringList> rows;
        const Result all = readAll(later, &rows);
        QVERIFY2(all.ok(), qPrintable(all.error()));
        const QString wrong = checkAllInOrder(rows, 10);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void failuresKeepTheirTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("driverText");
        // An unknown column in the filter fails during counting, with the column's name in the
        // driver text.
        QTest::newRow("a filter the database refuses")
            << "filter" << "The items could not be counted: " << "noSuchColumn";
        // The expected driver text is empty here because an empty string is contained in any text.
        QTest::newRow("a file that is not there") << "missing" << "The items could not be counted: " << "";
        // The old schema lacks the manufacturer column, which only the reading of rows needs.
        QTest::newRow("a table without a chosen column")
            << "column" << "The items could not be read: " << "no such column";
    }

    void failuresKeepTheirTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, prefix);
        QFETCH(QString, driverText);
        QString path = openInventory();
        makeItems(10);
        QString filter;
        if (kind == QLatin1String("filter"))
            filter = QStringLiteral("noSuchColumn = 1");
        if (kind == QLatin1String("missing"))
            path = dir.filePath(QStringLiteral("not-there.hwd"));
        if (kind == QLatin1String("column")) {
            // Counting needs only the ids; the rows need the missing column.
            path = dir.filePath(QStringLiteral("old-%1.hwd").arg(files));
            // ATTACH creates the file; DETACH closes it again so the report opens it on its own.
            TestSupport::exec(QStringLiteral("ATTACH DATABASE '%1' AS old").arg(path));
            TestSupport::exec(QStringLiteral("CREATE TABLE old.items (id INTEGER, itemName TEXT, locationId INTEGER)"));
            TestSupport::exec(QStringLiteral("CREATE TABLE old.locations (id INTEGER, location TEXT)"));
            TestSupport::exec(QStringLiteral("INSERT INTO old.locations VALUES (1, 'Home')"));
            TestSupport::exec(QStringLiteral("INSERT INTO old.items VALUES (1, 'Lamp', 1)"));
            TestSupport::exec(QStringLiteral("DETACH DATABASE old"));
        }
        QSqlDatabase other = QSqlDatabase::database();
        // The handle shares the default connection, so only connections opened afterwards, such as
        // the report's, use the new name.
        other.setDatabaseName(path); // the name the report reads; the open connection stays as it is
        Reports::ListReport report(QStringLiteral("Item"), nameAndMaker(), other, filter, ItemFields::ItemName);
        QString why;
        const Result begun = report.begin();
        // The failure may come from begin or from reading; either is accepted, but its text must
        // carry the expected prefix.
        if (!begun) {
            why = begun.error();
        } else {
            QList<QStringList> rows;
            const Result read = readAll(report, &rows);
            QVERIFY2(!read.ok(), qPrintable(QStringLiteral("%1 rows read").arg(rows.size())));
            why = read.error();
        }
        QVERIFY2(why.startsWith(prefix), qPrintable(why));
        QVERIFY2(why.size() > prefix.size(), "the driver's text is missing");
        QVERIFY2(why.contains(driverText, Qt::CaseInsensitive), qPrintable(why));
        // Even after a failure, the report's extra connection must be gone.
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList{QString::fromLatin1(QSqlDatabase::defaultConnection)});
    }
};

QTEST_GUILESS_MAIN(TestListReportReading)
#include "test_listreportreading.moc"
