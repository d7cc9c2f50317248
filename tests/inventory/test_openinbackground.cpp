// Copying a file for opening on a worker thread: progress, Cancel, failures,
// and the earlier document left as it was meanwhile.

#include "inventory/inventory.h"
#include "inventory/inventoryfile.h"
#include "common/sql.h"
#include "support/inventoryfiles.h"
#include "support/isolation.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRelationalTableModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using namespace TestSupport;

namespace {

// Puts a copy outcome's problem kind (as a number), error text and damage text into one string. A
// failed check then prints all three, and failuresAsAtOnce can compare a worker's outcome with an
// immediate one in a single comparison.
QString describe(const Expected<InventoryFile::WorkingCopy> &copy)
{
    return QStringLiteral("problem %1, error \"%2\", damage \"%3\"")
        .arg(int(copy.kind()))
        .arg(copy.error(), copy->damage);
}

// Counts rows through the document's own database connection, so it shows which file the document
// has open. The fixtures give 3 for the earlier file and 4000 for the large one; a failed query or
// a missing row gives -1, which matches neither.
int itemsIn(const Inventory &doc)
{
    QSqlQuery query(doc.database());
    return query.exec(QStringLiteral("SELECT COUNT(*) FROM items")) && query.next() ? query.value(0).toInt() : -1;
}

} // namespace

// All tests share one temporary folder and one set of fixtures, built once by initTestCase. After
// every test, cleanup waits for pool workers and requires the working-copy folder to be empty, so
// a test that leaves a copy behind fails there.
class TestOpenInBackground : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    OpenFixtures files; // temp (TMPDIR), large, earlier (open before), sparse (a long copy)
    // Hash of the large fixture as built. It tells whether a copy took in changes held in a -wal
    // file, and whether a prepared working copy matches the file.
    QByteArray largeHash;

    QString pathOf(const QString &name) const { return dir.filePath(name); }

    // The two ways copyOf copies: in blocks, or through SQLite when a -wal file is beside it.
    static void copyWays()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("block copy") << false;
        QTest::newRow("through SQLite, -wal file beside it") << true;
    }

    // A fresh copy of the large inventory, for a test that changes it.
    QString copyOfLarge(const QString &name) const
    {
        const QString copy = pathOf(name);
        // QFile::copy does not overwrite an existing file, so any copy left by an earlier row is
        // removed first. An empty path is returned if the copy fails.
        QFile::remove(copy);
        return QFile::copy(files.large, copy) ? copy : QString();
    }

    // An open document on `earlier`, with its one working copy in `temp`.
    void openEarlier(Inventory &doc)
    {
        const Result opened = doc.open(files.earlier);
        QVERIFY2(opened, qPrintable(opened.error()));
        // The working-copy folder must hold exactly the files of this one working copy, so later
        // counts of that folder start from a known state.
        QCOMPARE(filesIn(files.temp), workingCopyFiles(doc.workingCopyPath()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        isolateSettings(pathOf(QStringLiteral("settings")));
        QString why;
        // The large fixture gets 4000 items, the count preparesWhileTheEarlierFileStays expects
        // after opening it.
        QVERIFY2(makeOpenFixtures(dir.path(), 4000, 2000, &files, &why), qPrintable(why));
        largeHash = contentHash(files.large, &why);
        QVERIFY2(!largeHash.isEmpty(), qPrintable(why));
    }

    void cleanup()
    {
        // A copy still running could still write into the working-copy folder, so every worker
        // must end before that folder is checked for leftovers.
        QVERIFY2(QThreadPool::globalInstance()->waitForDone(30000), "a worker is still copying");
        QCOMPARE(filesIn(files.temp), QStringList());
    }

    // Both ways a file is copied report their progress up to the end.
    void copyReportsProgress_data() { copyWays(); }

    void copyReportsProgress()
    {
        QFETCH(bool, wal);
        const QString source = copyOfLarge(QStringLiteral("progress.hwd"));
        // Another program keeps changes in the -wal file while we copy.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(source);
        QVERIFY(other.open());
        if (wal) {
            // WAL mode with automatic checkpoints off keeps the update of rows 1 to 2000 in the
            // -wal file instead of folding it into the main file, so the copy has to read through
            // SQLite to see it.
            for (const char *statement : {"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0",
                                          "UPDATE items SET notes = 'changed' WHERE id <= 2000"}) {
                const Result done = Sql::exec(QLatin1String(statement), {}, other);
                QVERIFY2(done, qPrintable(QLatin1String(statement) + QStringLiteral(": ") + done.error()));
            }
            QVERIFY2(QFileInfo(source + QStringLiteral("-wal")).size() > 0, "the change should wait in -wal");
        }
        QList<qint64> seen;
        qint64 whole = -1;
        const Expected<InventoryFile::WorkingCopy> copy =
            InventoryFile::copyOf(source, InventoryFile::Check::Later, [&](qint64 done, qint64 total) {
                seen << done;
                whole = total;
                return true;
            });
        // Hashed before the other connection closes, because closing may checkpoint the change
        // into the main file and remove the -wal file.
        const QByteArray expected = contentHash(source);
        other.close();
        // The handle is dropped before removeDatabase, since Qt warns when a connection is removed
        // while a QSqlDatabase still refers to it.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QVERIFY2(copy->file && copy.kind() == Result::None, qPrintable(describe(copy)));
        // Only a block copy's total is compared with the file's size on disk.
        if (!wal)
            QCOMPARE(whole, QFileInfo(files.large).size());
        QVERIFY2(seen.size() > 1, qPrintable(QStringLiteral("%1 progress reports").arg(seen.size())));
        QVERIFY2(std::is_sorted(seen.cbegin(), seen.cend()), "progress went backwards");
        QCOMPARE(seen.last(), whole);
        QCOMPARE(contentHash(copy->file->fileName()), expected);
        // With a -wal file the expected hash differs from the fixture's, because the update is
        // included; with a block copy the two hashes are equal.
        QVERIFY2(wal == (expected != largeHash), "the -wal change should be in the source as SQLite reads it");
    }

    // A copy stopped part-way is Cancelled and leaves nothing in the temporary folder.
    void stoppedCopyLeavesNothing_data() { copyWays(); }

    void stoppedCopyLeavesNothing()
    {
        QFETCH(bool, wal);
        const QString source = copyOfLarge(QStringLiteral("stopped.hwd"));
        if (wal)
            QVERIFY(writeFile(source + QStringLiteral("-wal"), QByteArray(32, '\0'))); // any -wal: through SQLite
        int reports = 0;
        const Expected<InventoryFile::WorkingCopy> copy =
            InventoryFile::copyOf(source, InventoryFile::Check::Now, [&](qint64, qint64) { return ++reports < 2; });
        // The -wal file written for this row is removed so it does not sit beside stopped.hwd into
        // a later run.
        QFile::remove(source + QStringLiteral("-wal"));
        QCOMPARE(reports, 2);
        QVERIFY2(!copy->file && copy.kind() == Result::Cancelled, qPrintable(describe(copy)));
        QCOMPARE(copy.error(), QStringLiteral("Opening %1 was cancelled.").arg(QDir::toNativeSeparators(source)));
    }

    // The earlier document stays open and usable while the copy runs; the
    // outcome then opens as a file prepared at once does.
    void preparesWhileTheEarlierFileStays()
    {
        Inventory doc;
        openEarlier(doc);
        QSignalSpy progress(&doc, &Inventory::preparingProgress);
        QSignalSpy prepared(&doc, &Inventory::prepared);
        QVERIFY(doc.prepareInBackground(files.large));
        QVERIFY(doc.isPreparing());
        // Only one preparation may run at a time, so a second request made while the first runs is
        // refused.
        QVERIFY2(!doc.prepareInBackground(files.earlier), "a second preparation must be refused while one runs");
        QCOMPARE(doc.path(), files.earlier);
        // The earlier document still answers queries while the worker copies the large file.
        QCOMPARE(itemsIn(doc), 3);
        QVERIFY2(prepared.wait(30000), "the worker never ended");
        // The prepared signal marks the end of the worker, but the document stays in the preparing
        // state until takePrepared hands the outcome over.
        QVERIFY2(doc.isPreparing(), "preparing lasts until the outcome is taken");
        QCOMPARE(doc.path(), files.earlier);

        Inventory::Prepared outcome = doc.takePrepared();
        QVERIFY(!doc.isPreparing());
        QVERIFY2(outcome.copy->file && outcome.copy.kind() == Result::None,
                 qPrintable(describe(outcome.copy)));
        QCOMPARE(outcome.path, files.large);
        QVERIFY2(outcome.checkLater, "a file above the check threshold is checked after it opens");
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toInt(), 100);
        // The copy's folder is compared with the temporary folder after links are resolved, so the
        // copy must lie in that folder.
        QCOMPARE(QFileInfo(outcome.copy->file->fileName()).absolutePath(), QFileInfo(files.temp).canonicalFilePath());

        // Opening with the taken outcome uses the copy already made instead of copying the file
        // again.
        const Result opened = doc.open(files.large, std::move(outcome));
        QVERIFY2(opened, qPrintable(opened.error()));
        QCOMPARE(doc.path(), files.large);
        QCOMPARE(itemsIn(doc), 4000);
        QCOMPARE(contentHash(doc.workingCopyPath()), largeHash);
        QCOMPARE(filesIn(files.temp).size(), 2); // the earlier working copy went with the earlier file
        QSignalSpy checked(&doc, &Inventory::checkFinished);
        // Because checkLater was set, the check runs after opening and must report back with no
        // damage.
        QVERIFY2(checked.wait(30000), "the later check never answered");
        QCOMPARE(doc.damage(), QString());
        doc.close();
    }

    // Cancel: the earlier file stays open as it was, and the copy is gone.
    void cancelKeepsTheEarlierFile_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("atOnce"); // else after the first progress report
        QTest::newRow("at once") << QStringLiteral("large") << true;
        QTest::newRow("mid-copy of a long file") << QStringLiteral("sparse") << false;
    }

    void cancelKeepsTheEarlierFile()
    {
        QFETCH(QString, source);
        QFETCH(bool, atOnce);
        // The row names the fixture: the large file, or the sparse file, which takes long enough
        // to copy that a cancel can land part-way.
        const QString file = source == QLatin1String("large") ? files.large : files.sparse;
        Inventory doc;
        openEarlier(doc);
        const QString earlierCopy = doc.workingCopyPath();
        QSignalSpy prepared(&doc, &Inventory::prepared);
        int lastProgress = -1;
        // The handler cancels on the first progress report, and on any later ones. In the at-once
        // row, cancelPreparing is also called directly right after the start.
        connect(&doc, &Inventory::preparingProgress, &doc, [&](int percent) {
            lastProgress = percent;
            doc.cancelPreparing();
        });
        QVERIFY(doc.prepareInBackground(file));
        if (atOnce)
            doc.cancelPreparing();
        QVERIFY2(prepared.wait(30000), "the worker never ended");
        // For the mid-copy row, the last report must be below 100, so the cancel landed before the
        // copy finished.
        if (!atOnce)
            QVERIFY2(lastProgress >= 0 && lastProgress < 100,
                     qPrintable(QStringLiteral("cancelled at %1%: not mid-copy").arg(lastProgress)));
        const Inventory::Prepared outcome = doc.takePrepared();
        QVERIFY2(!outcome.copy->file && outcome.copy.kind() == Result::Cancelled,
                 qPrintable(describe(outcome.copy)));
        QCOMPARE(outcome.copy.error(), QStringLiteral("Opening %1 was cancelled.").arg(QDir::toNativeSeparators(file)));
        QCOMPARE(doc.path(), files.earlier);
        QCOMPARE(doc.workingCopyPath(), earlierCopy);
        QCOMPARE(itemsIn(doc), 3);
        // Only the earlier working copy's files remain, so the cancelled copy left nothing behind.
        QCOMPARE(filesIn(files.temp), workingCopyFiles(earlierCopy));
        doc.close();
    }

    // Failures come back from the worker as they come from prepare().
    void failuresAsAtOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::newRow("missing") << QStringLiteral("missing.hwd") << QByteArray();
        QTest::newRow("not an inventory") << QStringLiteral("notes.hwd") << QByteArray(200000, 'x');
    }

    void failuresAsAtOnce()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString file = pathOf(name);
        QFile::remove(file);
        if (!content.isEmpty())
            QVERIFY(writeFile(file, content));
        Inventory doc;
        openEarlier(doc);
        // With a threshold of 0, any existing file is prepared in the background. A missing file
        // is not, so preparesInBackground is true only when content was written.
        doc.setBackgroundThreshold(0);
        QVERIFY(doc.preparesInBackground(file) == !content.isEmpty());
        // The immediate prepare() result is the reference that the worker's outcome must match
        // string for string.
        const Inventory::Prepared atOnce = doc.prepare(file);
        QVERIFY(doc.prepareInBackground(file));
        QSignalSpy prepared(&doc, &Inventory::prepared);
        QVERIFY2(prepared.wait(30000), "the worker never ended");
        const Inventory::Prepared outcome = doc.takePrepared();
        QVERIFY2(!outcome.copy->file && outcome.copy.kind() != Result::None,
                 qPrintable(describe(outcome.copy)));
        QCOMPARE(describe(outcome.copy), describe(atOnce.copy));
        QCOMPARE(doc.path(), files.earlier);
        QCOMPARE(itemsIn(doc), 3);
        doc.close();
    }

    // The document may go while its worker copies: the worker stops and its copy goes.
    void destroyedWhilePreparing()
    {
        QPointer<Inventory> doc = new Inventory;
        openEarlier(*doc);
        bool reported = false;
        // The document is deleted on its first progress report, which lands while the long sparse
        // copy is still running.
        connect(doc, &Inventory::preparingProgress, doc, [&] {
            reported = true;
            doc->deleteLater();
        });
        QVERIFY(doc->prepareInBackground(files.sparse));
        // The QTRY macro runs the event loop, so the deleteLater can take effect.
        QTRY_VERIFY_WITH_TIMEOUT(doc.isNull(), 30000);
        QVERIFY(reported);
        // With the document gone, the worker must still end, and its partial copy must not stay in
        // the working-copy folder.
        QVERIFY2(QThreadPool::globalInstance()->waitForDone(30000), "the worker did not stop");
        QCOMPARE(filesIn(files.temp), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestOpenInBackground)
#include "test_openinbackground.moc"
