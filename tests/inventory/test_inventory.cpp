/*
 * Checks the Inventory document's file life cycle. create makes an untitled working copy in the
 * temporary folder, open copies a user's file into one, and save and saveAs write that copy back
 * to a named file. The helpers read or write SQLite files on connections of their own, so each
 * test sees what is really on disk. addItem writes straight to the document's connection without
 * telling the document, which is why tests call setModified by hand afterwards. The remaining
 * tests cover refused saves (an open transaction, a pending later check), damaged and WAL-mode
 * files, leftovers, close, and failures that must leave the earlier document as it was.
 */
#include "inventory/inventory.h"
#include "inventory/inventoryfile.h"
#include "inventory/itemmodel.h"
#include "common/itemfields.h"
#include "common/sql.h"
#include "support/inventory.h"
#include "support/inventoryfiles.h"
#include "support/isolation.h"
#include "support/result.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {

// Opens `path` on a connection of its own and returns the first value of `statement`.
QVariant valueIn(const QString &path, const QString &statement)
{
    // Stays invalid if the file cannot be opened, so toInt() then gives 0 and toString() gives an
    // empty string.
    QVariant value;
    {
        // The connection name is fixed, so calls must not nest. The inner block ends `db` before
        // removeDatabase, because Qt warns when a connection is removed while a QSqlDatabase
        // handle to it still exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement) && query.next())
                value = query.value(0);
            else
                value = QStringLiteral("failed: %1").arg(statement);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return value;
}

// Runs `statements` on a file of its own, as another program would.
void writeWithOtherTool(const QString &path, const QStringList &statements)
{
    {
        // A separate named connection, so the document's own connection never sees these
        // statements before the file is reopened.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(path);
        // QVERIFY2 returns only from this helper; the calling test goes on, with the failure
        // recorded.
        QVERIFY2(db.open(), qPrintable(path));
        for (const QString &statement : statements) {
            const Result done = Sql::exec(statement, {}, db);
            QVERIFY2(done, qPrintable(statement + QStringLiteral(": ") + done.error()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

void addItem(const Inventory &doc, int id, const QString &name)
{
    // locationId 1 is the location every new inventory starts with (createIsUntitledAndEmpty finds
    // exactly one), so the insert needs no location of its own.
    const Result added = Sql::exec(QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (?, ?, 1)"),
                                   {id, name}, doc.database());
    QVERIFY2(added, qPrintable(added.error()));
}

} // namespace

class TestInventory : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Every file the tests make lives in the one temporary folder, which is removed when the test
    // object goes.
    QString pathOf(const QString &name) const { return dir.filePath(name); }

    // A saved inventory with one item, made through the document itself.
    QString savedInventory(const QString &name, const QString &itemName)
    {
        Inventory doc;
        if (!doc.create())
            return QString();
        addItem(doc, 1, itemName);
        const Result saved = doc.saveAs(pathOf(name));
        // An empty path tells the caller that create or saveAs failed; callers check it with
        // isEmpty().
        return saved ? pathOf(name) : QString();
    }

    // Made once in initTestCase, for tests that need some valid file to open.
    QString savedInventoryPath;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Settings are kept under the test's own temporary folder.
        TestSupport::isolateSettings(dir.filePath(QStringLiteral("settings")));
        savedInventoryPath = savedInventory(QStringLiteral("any.hwd"), QStringLiteral("Any"));
        QVERIFY(!savedInventoryPath.isEmpty());
    }

    void createIsUntitledAndEmpty()
    {
        Inventory doc;
        QSignalSpy fileChanged(&doc, &Inventory::fileChanged);
        QVERIFY(!doc.isOpen());
        QVERIFY(doc.workingCopyPath().isEmpty());

        const Result created = doc.create();
        QVERIFY2(created, qPrintable(created.error()));
        QVERIFY(doc.isOpen());
        QVERIFY(!doc.isModified());
        QVERIFY(doc.path().isEmpty());
        // create announces the new file exactly once.
        QCOMPARE(fileChanged.count(), 1);

        const QFileInfo work(doc.workingCopyPath());
        QVERIFY2(work.exists(), qPrintable(doc.workingCopyPath()));
        // The working copy's folder is compared with the canonical form of the temporary folder,
        // so it must be built from the resolved folder and not from a path that goes through a
        // link.
        QCOMPARE(work.absolutePath(), QFileInfo(QDir::tempPath()).canonicalFilePath());
        QCOMPARE(doc.database().databaseName(), doc.workingCopyPath());
        // The model reads in the background, so rows are counted only once its search has ended.
        HW_WAIT_FOR_SEARCH(doc.model());
        QCOMPARE(doc.model()->rowCount(), 0);
        QVERIFY2(doc.model()->allRowsStatement().contains(QLatin1String(" FROM items ")),
                 qPrintable(doc.model()->allRowsStatement()));
        // The new file already holds one location, the one addItem relies on.
        QCOMPARE(valueIn(doc.workingCopyPath(), QStringLiteral("SELECT COUNT(*) FROM locations")).toInt(), 1);
    }

    void saveUntitledFailsAndKeepsChanges()
    {
        Inventory doc;
        QVERIFY_RESULT(doc.create());
        // Without this the document would have nothing to save, and the test would not show that
        // the changes are kept.
        doc.setModified(true);
        const Result saved = doc.save();
        QVERIFY_FAILURE(saved);
        QVERIFY2(!saved.error().isEmpty(), "a failure must say why");
        QVERIFY(doc.isModified());
    }

    void saveAsWritesAndNamesTheFile()
    {
        Inventory doc;
        QVERIFY_RESULT(doc.create());
        addItem(doc, 1, QStringLiteral("Lamp"));
        doc.setModified(true);
        // The spies are made after setModified, so they count only what saveAs emits.
        QSignalSpy modified(&doc, &Inventory::modifiedChanged);
        QSignalSpy fileChanged(&doc, &Inventory::fileChanged);

        const QString target = pathOf(QStringLiteral("saved.hwd"));
        const Result saved = doc.saveAs(target);
        QVERIFY2(saved, qPrintable(saved.error()));
        QCOMPARE(doc.path(), target);
        QVERIFY(!doc.isModified());
        QCOMPARE(modified.count(), 1);
        // The one modifiedChanged signal carries false, the document now being clean of unsaved
        // changes.
        QCOMPARE(modified.at(0).at(0).toBool(), false);
        QCOMPARE(fileChanged.count(), 1);
        QCOMPARE(valueIn(target, QStringLiteral("SELECT itemName FROM items WHERE id = 1")).toString(),
                 QStringLiteral("Lamp"));

        // Save writes later changes to the same file.
        addItem(doc, 2, QStringLiteral("Chair"));
        doc.setModified(true);
        // save reuses the name saveAs gave, so the second item lands in the same target.
        QVERIFY_RESULT(doc.save()); // save after save as
        QCOMPARE(valueIn(target, QStringLiteral("SELECT COUNT(*) FROM items")).toInt(), 2);
    }

    // A transaction still open on the connection may have only part of its
    // change in the file: the save refuses, and writes nothing.
    void saveWaitsForAnOpenTransaction()
    {
        Inventory doc;
        QVERIFY_RESULT(doc.create());
        const QString target = pathOf(QStringLiteral("midchange.hwd"));
        QVERIFY_RESULT(doc.saveAs(target));
        const QByteArray before = TestSupport::readFile(target);
        // The transaction is opened on the document's own connection, so the insert below stays
        // uncommitted while save runs.
        QVERIFY(doc.database().transaction());
        addItem(doc, 1, QStringLiteral("Half"));
        doc.setModified(true);
        const Result refused = doc.save();
        QVERIFY2(!refused, "a save during an open transaction was carried out");
        QVERIFY2(refused.error().contains(QStringLiteral("has not finished")), qPrintable(refused.error()));
        QVERIFY(doc.isModified());
        QVERIFY(!doc.isSaving());
        // The refused save must leave the target byte for byte as it was and leave no side files
        // beside it.
        QCOMPARE(TestSupport::readFile(target), before);
        QCOMPARE(InventoryFile::leftoversOf(target), QStringList());

        // Once the transaction is committed, the same save goes through and carries the item.
        QVERIFY(doc.database().commit());
        const Result saved = doc.save();
        QVERIFY2(saved, qPrintable(saved.error()));
        QCOMPARE(valueIn(target, QStringLiteral("SELECT itemName FROM items WHERE id = 1")).toString(),
                 QStringLiteral("Half"));
    }

    void failedSaveKeepsNameAndChanges()
    {
        Inventory doc;
        QVERIFY_RESULT(doc.create());
        const QString first = pathOf(QStringLiteral("first.hwd"));
        QVERIFY_RESULT(doc.saveAs(first));
        doc.setModified(true);
        QSignalSpy modified(&doc, &Inventory::modifiedChanged);

        // The folders do not exist, so the write cannot happen. The name, the modified flag and
        // its signal must all stay untouched.
        const Result saved = doc.saveAs(pathOf(QStringLiteral("no/such/folder/x.hwd")));
        QVERIFY2(!saved, "a write into a missing folder cannot succeed");
        QVERIFY2(!saved.error().isEmpty(), "a failure must say why");
        QCOMPARE(doc.path(), first);
        QVERIFY(doc.isModified());
        QCOMPARE(modified.count(), 0);
    }

    void openReadsTheFile()
    {
        const QString source = savedInventory(QStringLiteral("open.hwd"), QStringLiteral("Radio"));
        QVERIFY(!source.isEmpty());
        // The bytes are read before open, so the check at the end can show that open and later
        // edits never wrote to the source. They are empty if the read fails.
        const QByteArray before = [&] {
            QFile f(source);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        Inventory doc;
        QSignalSpy fileChanged(&doc, &Inventory::fileChanged);
        const Result opened = doc.open(source);
        QVERIFY2(opened, qPrintable(opened.error()));
        // A successful open reports the kind None, with no problem attached.
        QCOMPARE(opened.kind(), Result::None);
        QCOMPARE(doc.path(), source);
        QVERIFY(!doc.isModified());
        // At least once, since open may announce the file more than once.
        QVERIFY(fileChanged.count() >= 1);
        HW_WAIT_FOR_SEARCH(doc.model());
        QCOMPARE(doc.model()->rowCount(), 1);
        QCOMPARE(doc.model()->record(0).value(ItemFields::ItemName).toString(), QStringLiteral("Radio"));

        // Changes go to the working copy only, never to the user's file.
        addItem(doc, 2, QStringLiteral("Desk"));
        QVERIFY(doc.workingCopyPath() != source);
        QFile after(source);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("problem");
        // Empty content means no file is written, which gives the missing-file row.
        QTest::newRow("missing file") << QStringLiteral("missing.hwd") << QByteArray() << int(Result::CannotRead);
        QTest::newRow("not a database") << QStringLiteral("text.hwd") << QByteArray("just some words\n")
                                        << int(Result::NotInventory);
    }

    // A file that cannot be opened leaves the earlier inventory open as it was.
    void openFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, problem);
        const QString path = pathOf(name);
        // Only rows with content create the file.
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }

        Inventory doc;
        QVERIFY_RESULT(doc.create());
        addItem(doc, 1, QStringLiteral("Kept"));
        doc.setModified(true);
        // Kept to show that a failed open does not replace the working copy.
        const QString work = doc.workingCopyPath();

        const Result opened = doc.open(path);
        QVERIFY2(!opened, qPrintable(path));
        QVERIFY2(!opened.error().isEmpty(), "a failure must say why");
        // The kind is compared as an int because the data column holds it as one.
        QCOMPARE(int(opened.kind()), problem);
        QVERIFY(doc.isOpen());
        QVERIFY(doc.isModified());
        QCOMPARE(doc.workingCopyPath(), work);
        QCOMPARE(valueIn(work, QStringLiteral("SELECT itemName FROM items")).toString(), QStringLiteral("Kept"));
    }

    // A file left in WAL mode by another tool: what is changed and saved must
    // be in the saved file, not in a side file that the save does not copy.
    void walFileSavesEverything()
    {
        const QString source = pathOf(QStringLiteral("wal.hwd"));
        {
            Inventory maker;
            QVERIFY_RESULT(maker.create());
            QVERIFY_RESULT(maker.saveAs(source));
        }
        // Enough rows that the item model keeps reading while the file opens.
        writeWithOtherTool(source, {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                                                   " WHERE i < 600) INSERT INTO items (id, itemName, locationId)"
                                                   " SELECT i + 100, 'item ' || i, 1 FROM n"),
                                    QStringLiteral("PRAGMA journal_mode=WAL")});
        // Confirms the other tool's switch to WAL persisted in the file before the document opens
        // it.
        QCOMPARE(valueIn(source, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));

        Inventory doc;
        const Result opened = doc.open(source);
        QVERIFY2(opened, qPrintable(opened.error()));
        // The edit and the save below must happen while the model still reads, which is the case
        // this test is about.
        QVERIFY2(doc.model()->isSearching(), "the model should still be reading");
        addItem(doc, 7, QStringLiteral("Written in WAL file"));
        const QString target = pathOf(QStringLiteral("wal-saved.hwd"));
        QVERIFY_RESULT(doc.saveAs(target));
        // The document is closed before the check, so a -wal file found now would have come from
        // the save and not from an open connection.
        doc.close();
        QVERIFY2(!QFileInfo::exists(target + QStringLiteral("-wal")), "the save left a side file");
        QCOMPARE(valueIn(target, QStringLiteral("SELECT itemName FROM items WHERE id = 7")).toString(),
                 QStringLiteral("Written in WAL file"));
    }

    // A damaged inventory of many pages, made from a sound one.
    QString damagedInventory(const QString &name)
    {
        const QString path = pathOf(name);
        QString why;
        // The counts passed to makeInventoryFile are not interpreted here. If either step fails,
        // its reason is logged and an empty path is returned, which callers check.
        if (!TestSupport::makeInventoryFile(path, 300, 400, &why) || !TestSupport::zeroMiddlePage(path, &why)) {
            qWarning("%s", qPrintable(why));
            return QString();
        }
        return path;
    }

    void checkVerdict_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("later"); // the file is above the threshold
        QTest::newRow("sound, checked at once") << false << false;
        QTest::newRow("damaged, checked at once") << true << false;
        QTest::newRow("sound, checked later") << false << true;
        QTest::newRow("damaged, checked later") << true << true;
    }

    // Small files are checked before they open; large ones show their rows
    // first and nothing can be saved until the worker's check has answered.
    void checkVerdict()
    {
        QFETCH(bool, damaged);
        QFETCH(bool, later);
        // A name for each row, so the four rows never share a file.
        const QString name = QStringLiteral("verdict-%1-%2.hwd").arg(damaged).arg(later);
        QString path = pathOf(name);
        QString why;
        if (damaged)
            path = damagedInventory(name);
        else
            QVERIFY2(TestSupport::makeInventoryFile(path, 300, 400, &why), qPrintable(why));
        QVERIFY(!path.isEmpty());
        const QByteArray before = TestSupport::readFile(path);

        Inventory doc;
        const qint64 size = QFileInfo(path).size();
        // The check is deferred when the file is above the threshold. With size S, a threshold of
        // S − 1 puts the file above it (checked later), while a threshold of S does not (checked
        // at once).
        doc.setLaterCheckThreshold(later ? size - 1 : size);
        QSignalSpy finished(&doc, &Inventory::checkFinished);
        const Result opened = doc.open(path);
        QVERIFY2(opened, qPrintable(opened.error()));
        // A pending check is what tells the two paths apart right after open.
        QCOMPARE(doc.isCheckPending(), later);
        if (later) {
            // While the check is pending, no damage is known yet, even for the damaged file.
            QVERIFY2(doc.damage().isEmpty(), qPrintable(doc.damage()));
            doc.setModified(true);
            const Result early = doc.save();
            QVERIFY2(!early, "a save before the check answered must be refused");
            QVERIFY2(early.error().contains(QLatin1String("still being checked")), qPrintable(early.error()));
            QVERIFY(doc.isModified());
            // saveAs is refused in the same way and must not create the other file.
            QVERIFY2(!doc.saveAs(pathOf(name + QStringLiteral(".other"))), "Save As too must wait");
            QVERIFY(!QFileInfo::exists(pathOf(name + QStringLiteral(".other"))));
            // A damaged file may not give every id; its first screen shows all the same.
            QTRY_VERIFY_WITH_TIMEOUT(!doc.model()->isSearching(), 30000);
            QVERIFY2(doc.model()->rowCount() > 0, "the rows should show before the check answers");
            // The answer may already have come; otherwise waits up to 30 seconds for it.
            QVERIFY2(finished.count() > 0 || finished.wait(30000), "the later check never answered");
            QVERIFY(!doc.isCheckPending());
        }
        // Only a later check emits checkFinished; a check made during open emits nothing.
        QCOMPARE(finished.count(), later ? 1 : 0);
        // Opening, and the check, never write to the source file, damaged or sound.
        QCOMPARE(TestSupport::readFile(path), before);

        if (!damaged) {
            QVERIFY2(doc.damage().isEmpty(), qPrintable(doc.damage()));
            QVERIFY(!doc.replacesDamagedFile(path));
            return;
        }
        // The message starts with the native path and a fixed sentence, then SQLite's own text.
        const QString expected = QDir::toNativeSeparators(path) + QStringLiteral(" is damaged. SQLite reports:\n");
        QVERIFY2(doc.damage().startsWith(expected), qPrintable(doc.damage()));
        // More than three characters past the fixed part must come from SQLite.
        QVERIFY2(doc.damage().size() > expected.size() + 3, "SQLite's own words are missing");
        QVERIFY(doc.replacesDamagedFile(path));
        // relativeFilePath gives the plain file name, so this asks about
        // "<dir>/./verdict-1-0.hwd", the same file spelled differently.
        QVERIFY(doc.replacesDamagedFile(QDir(dir.path()).relativeFilePath(path).prepend(dir.path() + "/./")));
        // Through a link too: saving there would replace the same file.
        const QString link = pathOf(name + QStringLiteral(".link"));
        // The link's target is the relative name, resolved from the link's own folder, so it
        // points at the damaged file.
        QVERIFY(QFile::link(name, link));
        QVERIFY2(doc.replacesDamagedFile(link), "a link to the damaged file is not seen as it");

        // Save As elsewhere leaves the damaged file alone and still guarded;
        // once it is replaced, the guard is gone.
        const QString other = pathOf(name + QStringLiteral(".copy"));
        // Saving to another file does not lift the guard on the damaged one.
        QVERIFY_RESULT(doc.saveAs(other));
        QVERIFY(!doc.replacesDamagedFile(other));
        QVERIFY(doc.replacesDamagedFile(path));
        QCOMPARE(TestSupport::readFile(path), before);
        // Saving over the damaged file itself is allowed, and afterwards that path is no longer
        // treated as the damaged file.
        QVERIFY_RESULT(doc.saveAs(path));
        QVERIFY(!doc.replacesDamagedFile(path));
    }

    // A damaged file still in WAL mode cannot be switched out of it; saves
    // of such a copy would miss what SQLite keeps beside it, so it is refused.
    // The same damage without WAL mode gives a copy for the user to rescue.
    void damagedFileInWalModeIsRefused_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("rollback journal") << false;
        QTest::newRow("WAL mode") << true;
    }

    void damagedFileInWalModeIsRefused()
    {
        QFETCH(bool, wal);
        const QString path = pathOf(QStringLiteral("wal-damaged-%1.hwd").arg(wal));
        QString why;
        // The counts passed to makeInventoryFile are not interpreted here.
        QVERIFY2(TestSupport::makeInventoryFile(path, 50, 100, &why), qPrintable(why));
        if (wal)
            writeWithOtherTool(path, {QStringLiteral("PRAGMA journal_mode=WAL")});
        QByteArray bytes = TestSupport::readFile(path);
        // Byte 18 of the SQLite header reads 2 once the other tool has switched to WAL and 1 under
        // the rollback journal. This confirms the setup before the damage is made.
        QCOMPARE(int(bytes.at(18)), wal ? 2 : 1);
        // XOR with 0xff changes the byte whatever its value was, so the damage is certain.
        bytes[100] = char(bytes.at(100) ^ 0xff); // the schema page's type
        QVERIFY(TestSupport::writeFile(path, bytes));

        // copyOf must not alter the damaged source, in either mode.
        const Expected<InventoryFile::WorkingCopy> copy = InventoryFile::copyOf(path);
        QCOMPARE(TestSupport::readFile(path), bytes);
        if (!wal) {
            // Without WAL mode a copy is made, and the damage is recorded with it.
            QVERIFY2(copy->file, qPrintable(copy.error()));
            QVERIFY2(!copy->damage.isEmpty(), "the damage should be known");
            return;
        }
        // In WAL mode no copy opens, and the reason names the journal mode.
        QVERIFY2(!copy->file, "a copy that stays in WAL mode must not open");
        QCOMPARE(copy.kind(), Result::CannotRead);
        QVERIFY2(copy.error().contains(QLatin1String("journal mode")), qPrintable(copy.error()));
    }

    // Closing (or opening another file) while the check runs drops its answer.
    void closeDuringTheLaterCheck()
    {
        const QString path = damagedInventory(QStringLiteral("closed-early.hwd"));
        QVERIFY(!path.isEmpty());
        const QString sound = savedInventory(QStringLiteral("after-close.hwd"), QStringLiteral("Lamp"));
        Inventory doc;
        // A threshold of 0 puts any file with content above it, so the damaged file is checked
        // later.
        doc.setLaterCheckThreshold(0);
        QSignalSpy finished(&doc, &Inventory::checkFinished);
        QVERIFY_RESULT(doc.open(path));
        QVERIFY(doc.isCheckPending());
        doc.close();
        QVERIFY(!doc.isCheckPending());
        // A threshold of 2^40 bytes lets the sound file be checked at once, so it emits no
        // checkFinished of its own.
        doc.setLaterCheckThreshold(1LL << 40);
        QVERIFY_RESULT(doc.open(sound));
        // The dropped check has ended and its answer has been delivered.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        // The damaged file's verdict must not carry over to the sound file, and nothing blocks its
        // save.
        QVERIFY2(doc.damage().isEmpty(), qPrintable(doc.damage()));
        QVERIFY_RESULT(doc.save());
    }

    void leftoversAreKeptForTheWindow()
    {
        const QString path = savedInventory(QStringLiteral("left.hwd"), QStringLiteral("Chair"));
        const QString fallback = InventoryFile::fallbackPath(path);
        QVERIFY(TestSupport::writeFile(fallback, "older"));
        Inventory doc;
        QVERIFY_RESULT(doc.open(path));
        // The leftover is reported with its absolute path.
        QCOMPARE(doc.leftovers(), QStringList{QFileInfo(fallback).absoluteFilePath()});
        QCOMPARE(TestSupport::readFile(fallback), QByteArray("older"));
        doc.close();
        QVERIFY(doc.leftovers().isEmpty());
        // Removed so later tests opening left.hwd do not find it.
        QVERIFY(QFile::remove(fallback));
    }

    // Also after searches, whose statements the table keeps prepared: the
    // connection closes and lets go of the file.
    void closeDropsTheWorkingCopy()
    {
        Inventory doc;
        QVERIFY_RESULT(doc.create());
        // The filtered search leaves prepared statements on the connection; close must still
        // release the file.
        const Result searched = ItemModel::applyFilterAndWait(doc.model(), QStringLiteral("itemName LIKE '%a%'"));
        QVERIFY2(searched, qPrintable(searched.error()));
        doc.setModified(true);
        const QString work = doc.workingCopyPath();
        // Lists the open descriptors in /proc/self/fd whose link targets start with the working
        // copy's path, which also catches SQLite's side files named after it.
        const auto handlesOnWork = [&work] {
            QStringList held;
            const QDir fds(QStringLiteral("/proc/self/fd"));
            for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System)) {
                if (fd.symLinkTarget().startsWith(work))
                    held << fd.symLinkTarget();
            }
            return held;
        };
        // Descriptors must be found on the working copy before close, unless the system has no
        // /proc, where the check means nothing.
        QVERIFY(!handlesOnWork().isEmpty() || !QFileInfo::exists(QStringLiteral("/proc/self/fd")));
        QSignalSpy aboutToClose(&doc, &Inventory::aboutToClose);
        QSignalSpy fileChanged(&doc, &Inventory::fileChanged);
        QSignalSpy modified(&doc, &Inventory::modifiedChanged);

        doc.close();
        // The default connection is looked up without opening it (false). An error here would mean
        // closing failed, for example with statements still active.
        const QSqlError closing = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).lastError();
        QVERIFY2(closing.type() == QSqlError::NoError, qPrintable(closing.text()));
        QVERIFY2(handlesOnWork().isEmpty(), qPrintable(handlesOnWork().join(QLatin1Char('\n'))));
        QCOMPARE(aboutToClose.count(), 1);
        // Close announces the file change and the dropped modified flag exactly once each.
        QCOMPARE(fileChanged.count(), 1);
        QCOMPARE(modified.count(), 1);
        QVERIFY(!doc.isOpen());
        QVERIFY(!doc.isModified());
        QVERIFY(doc.workingCopyPath().isEmpty());
        // The working copy is deleted from disk on close.
        QVERIFY2(!QFileInfo::exists(work), qPrintable(work));
        QCOMPARE(doc.model()->rowCount(), 0);
        // With nothing open there is nothing to save.
        QVERIFY_FAILURE(doc.saveAs(pathOf(QStringLiteral("after-close.hwd"))));
    }

    // New while a file is open closes the earlier one first.
    void createReplacesTheOpenFile()
    {
        const QString source = savedInventory(QStringLiteral("replaced.hwd"), QStringLiteral("Old"));
        Inventory doc;
        QVERIFY_RESULT(doc.open(source));
        const QString work = doc.workingCopyPath();
        QSignalSpy aboutToClose(&doc, &Inventory::aboutToClose);
        QVERIFY_RESULT(doc.create());
        QCOMPARE(aboutToClose.count(), 1);
        QVERIFY(doc.path().isEmpty());
        // The replaced file's working copy is deleted before the new one is in place.
        QVERIFY(!QFileInfo::exists(work));
        QCOMPARE(doc.model()->rowCount(), 0);
    }

    // No place for a working copy (the temporary folder is a plain file, which
    // stops root too): the earlier inventory stays open as it was.
    void createWithoutATemporaryFolder()
    {
        Inventory doc;
        QVERIFY_RESULT(doc.create());
        addItem(doc, 1, QStringLiteral("Kept"));
        doc.setModified(true);
        const QString work = doc.workingCopyPath();
        const QString notAFolder = pathOf(QStringLiteral("plain-file"));
        {
            QFile plain(notAFolder);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
        const QByteArray tmp = qgetenv("TMPDIR");
        // TMPDIR now names a plain file, so no working copy can be made inside it.
        qputenv("TMPDIR", QFile::encodeName(notAFolder));
        const Result created = doc.create();
        // Opening a file also needs a new working copy, so it fails in the same way.
        const Result opened = doc.open(savedInventoryPath);
        // TMPDIR is restored before any QVERIFY, because a failing check returns at once and would
        // leave it pointing at the plain file for later tests.
        if (tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
        QVERIFY2(!created, "a working copy in a missing folder cannot be made");
        QVERIFY2(!created.error().isEmpty(), "a failure must say why");
        QVERIFY2(!opened, "a working copy in a missing folder cannot be made");
        // Both failures are reported as CannotWrite.
        QCOMPARE(created.kind(), Result::CannotWrite);
        QCOMPARE(opened.kind(), Result::CannotWrite);
        QVERIFY(doc.isOpen());
        QVERIFY(doc.isModified());
        QCOMPARE(doc.workingCopyPath(), work);
        QCOMPARE(valueIn(work, QStringLiteral("SELECT itemName FROM items")).toString(), QStringLiteral("Kept"));
    }

    void modifiedSignalsOnlyOnChange()
    {
        Inventory doc;
        QVERIFY_RESULT(doc.create());
        QSignalSpy modified(&doc, &Inventory::modifiedChanged);
        doc.setModified(true);
        // Setting the same value again emits nothing: one signal for two calls.
        doc.setModified(true);
        QCOMPARE(modified.count(), 1);
        doc.setModified(false);
        QCOMPARE(modified.count(), 2);
        QVERIFY(!doc.isModified());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestInventory)
#include "test_inventory.moc"
