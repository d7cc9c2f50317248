#include "inventory/inventoryfile.h"
#include "inventory/inventoryschema.h"
#include "support/inventoryfiles.h"
#include "support/result.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Every fsync of this process passes through here, so the test can see which
// file was flushed and what the target held at that moment.
namespace {
struct SyncRecord {
    QString path;
    QByteArray targetThen;
};
QString watchedTarget;
QList<SyncRecord> syncs;
} // namespace

extern "C" int fsync(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0 && !watchedTarget.isEmpty()) {
        target[n] = '\0';
        syncs.append({QString::fromLocal8Bit(target), TestSupport::readFile(watchedTarget)});
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

using TestSupport::readFile;


// A real inventory with enough rows to be several pages long.
QString makeWorkingInventory(const QString &path)
{
    QString why;
    if (!TestSupport::makeInventoryFile(path, 40, 500, &why))
        qWarning("cannot make %s: %s", qPrintable(path), qPrintable(why));
    return path;
}

using TestSupport::isRoot;

// Every regular file under `dir` (links are not followed) with its content.
QMap<QString, QByteArray> regularFiles(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator all(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString file = all.next();
        files.insert(file, readFile(file));
    }
    return files;
}

enum Condition { Plain, ReadOnlyDirectory, ReadOnlyTarget, FileSizeLimit, FullDisk, ReadOnlyFileSystem };

// Runs writeFile where the condition can be imposed without touching the test
// process: as an unprivileged user (root may write anywhere) or under a
// file-size limit that stops the copy part-way.
InventoryFile::Result writeUnder(Condition condition, const QString &work, const QString &target)
{
    if (condition != ReadOnlyDirectory && condition != ReadOnlyTarget && condition != FileSizeLimit)
        return InventoryFile::writeFile(work, target);
    const TestSupport::ChildOutcome child = TestSupport::runInChild(
        [&] {
            const InventoryFile::Result result = InventoryFile::writeFile(work, target);
            return (result.ok() ? QStringLiteral("1") : QStringLiteral("0")) + result.error();
        },
        condition != FileSizeLimit, condition == FileSizeLimit ? 4096 : 0);
    if (!child.ran)
        return InventoryFile::Result::failure(QStringLiteral("child failed: ") + child.why);
    return child.report.startsWith(QLatin1Char('1')) ? InventoryFile::Result::success()
                                                      : InventoryFile::Result::failure(child.report.mid(1));
}

} // namespace

class TestInventoryFile : public QObject
{
    Q_OBJECT

private slots:
    void suffixRule_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix") << "inventory" << "inventory.hwd";
        QTest::newRow("suffix") << "inventory.hwd" << "inventory.hwd";
        QTest::newRow("upper case") << "inventory.HWD" << "inventory.HWD.hwd";
        QTest::newRow("suffix inside") << "a.hwd.old" << "a.hwd.old";
        QTest::newRow("only suffix") << ".hwd" << ".hwd.hwd";
        QTest::newRow("path") << "/home/u/house" << "/home/u/house.hwd";
        QTest::newRow("path with suffix") << "/home/u/house.hwd" << "/home/u/house.hwd";
    }

    void suffixRule()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QCOMPARE(InventoryFile::withSuffix(chosen), written);
    }

    void writeFile_data()
    {
        QTest::addColumn<int>("condition");
        QTest::addColumn<QByteArray>("targetBefore");   // null: no file
        QTest::addColumn<QByteArray>("fallbackBefore"); // null: no file
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errorMentions");

        const QByteArray none;
        const QByteArray old("old");
        QTest::newRow("new file") << int(Plain) << none << none << true << "";
        QTest::newRow("old file replaced") << int(Plain) << old << none << true << "";
        // A fallback left by an earlier interrupted save may be the only good
        // copy of something: it is never removed, and it blocks nothing.
        QTest::newRow("stale fallback, no target") << int(Plain) << none << QByteArray("stale") << true << "";
        QTest::newRow("target and fallback both exist") << int(Plain) << old << QByteArray("leftover") << true << "";
        QTest::newRow("read-only directory, new file")
            << int(ReadOnlyDirectory) << none << none << false << "Cannot create a new file in";
        QTest::newRow("read-only directory, old file")
            << int(ReadOnlyDirectory) << old << none << false << "Permission denied";
        QTest::newRow("read-only target") << int(ReadOnlyTarget) << old << none << false << "Permission denied";
        QTest::newRow("size limit, old file") << int(FileSizeLimit) << old << none << false << "File too large";
        QTest::newRow("size limit, new file") << int(FileSizeLimit) << none << none << false << "File too large";
        QTest::newRow("full disk, old file") << int(FullDisk) << old << none << false << "No space left on device";
        QTest::newRow("full disk, new file") << int(FullDisk) << none << none << false << "No space left on device";
        QTest::newRow("read-only file system, old file")
            << int(ReadOnlyFileSystem) << old << none << false << "Read-only file system";
        QTest::newRow("read-only file system, new file")
            << int(ReadOnlyFileSystem) << none << none << false << "Read-only file system";
    }

    // On success the target holds the working copy; on failure it holds
    // exactly what it held before, the message names the cause and the
    // target, and no temporary file is left beside it.
    void writeFile()
    {
        QFETCH(int, condition);
        QFETCH(QByteArray, targetBefore);
        QFETCH(QByteArray, fallbackBefore);
        QFETCH(bool, ok);
        QFETCH(QString, errorMentions);

        QTemporaryDir base;
        QFile::setPermissions(base.path(), QFileDevice::Permissions(0x7755));
        const QString work = makeWorkingInventory(base.filePath(QStringLiteral("work.db")));
        QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                        | QFileDevice::ReadGroup);
        const QByteArray workContent = readFile(work);
        QVERIFY(workContent.size() > 3 * 4096);

        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("docs")));
        const QString dir = base.filePath(QStringLiteral("docs"));
        std::unique_ptr<TestSupport::SmallFileSystem> mount;
        if (condition == FullDisk || condition == ReadOnlyFileSystem) {
            if (!isRoot())
                QSKIP("mounting a small file system needs root; run the suite as root to see this row");
            // Four pages: room for the old file, not for the new copy.
            mount = std::make_unique<TestSupport::SmallFileSystem>(dir, QStringLiteral("16k"));
            QVERIFY2(mount->error().isEmpty(), qPrintable(mount->error()));
        }
        const QString target = dir + QStringLiteral("/house.hwd");
        const QString fallback = InventoryFile::fallbackPath(target);
        QCOMPARE(fallback, target + QStringLiteral(".hwdtmp"));
        if (!targetBefore.isNull())
            QVERIFY(TestSupport::writeFile(target, targetBefore));
        if (!fallbackBefore.isNull())
            QVERIFY(TestSupport::writeFile(fallback, fallbackBefore));
        if (condition == ReadOnlyFileSystem) {
            const QString why = mount->makeReadOnly();
            QVERIFY2(why.isEmpty(), qPrintable(why));
        }
        if (condition == ReadOnlyDirectory)
            QVERIFY(QFile::setPermissions(dir, QFileDevice::Permissions(0x5555)));
        if (condition == ReadOnlyTarget) {
            // The directory would let anybody rename over the file; its own
            // mode says it must not be written.
            QVERIFY(QFile::setPermissions(dir, QFileDevice::Permissions(0x7777)));
            QVERIFY(QFile::setPermissions(target, QFileDevice::Permissions(0x4444)));
        }
        const QString before = TestSupport::snapshot(dir);

        const InventoryFile::Result result = writeUnder(Condition(condition), work, target);
        QFile::setPermissions(dir, QFileDevice::Permissions(0x7700));

        QVERIFY2(!result.error().startsWith(QLatin1String("child failed")), qPrintable(result.error()));
        QVERIFY2(result.ok() == ok, qPrintable(QStringLiteral("ok=%1: %2").arg(result.ok()).arg(result.error())));
        if (!ok) {
            QVERIFY2(result.error().contains(errorMentions), qPrintable(result.error()));
            QVERIFY2(result.error().contains(QLatin1String("docs")), qPrintable(result.error()));
            QCOMPARE(TestSupport::snapshot(dir), before);
        } else {
            QCOMPARE(readFile(target), workContent);
        }
        if (targetBefore.isNull() && !ok)
            QVERIFY(!QFileInfo::exists(target));
        else if (!ok)
            QCOMPARE(readFile(target), targetBefore);
        if (fallbackBefore.isNull())
            QVERIFY(!QFileInfo::exists(fallback));
        else
            QCOMPARE(readFile(fallback), fallbackBefore);
        QStringList temporaries = InventoryFile::leftoversOf(target);
        temporaries.removeAll(QFileInfo(fallback).absoluteFilePath());
        QVERIFY2(temporaries.isEmpty(), qPrintable(temporaries.join(QLatin1Char(' '))));
    }

    // A replaced file keeps its access rights; a new one gets the usual ones.
    void savedFileKeepsTheOldMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("private") << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QTest::newRow("group may read") << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ReadGroup);
    }

    void savedFileKeepsTheOldMode()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString work = makeWorkingInventory(dir.filePath(QStringLiteral("work.db")));
        const QString target = dir.filePath(QStringLiteral("house.hwd"));
        QVERIFY(TestSupport::writeFile(target, "old"));
        QVERIFY(QFile::setPermissions(target, QFileDevice::Permissions(mode)));
        const QFileDevice::Permissions before = QFile::permissions(target);
        QVERIFY_RESULT(InventoryFile::writeFile(work, target));
        QCOMPARE(readFile(target), readFile(work));
        QCOMPARE(QFile::permissions(target), before);
    }

    // A new file gets the user's usual rights (the umask decides).
    void newFileGetsTheUsualMode_data()
    {
        QTest::addColumn<int>("umask");
        QTest::newRow("022") << 022;
        QTest::newRow("077") << 077;
    }

    void newFileGetsTheUsualMode()
    {
        QFETCH(int, umask);
        QTemporaryDir dir;
        const QString work = makeWorkingInventory(dir.filePath(QStringLiteral("work.db")));
        const QString target = dir.filePath(QStringLiteral("house.hwd"));
        const mode_t saved = ::umask(mode_t(umask));
        const InventoryFile::Result result = InventoryFile::writeFile(work, target);
        ::umask(saved);
        QVERIFY2(result.ok(), qPrintable(result.error()));
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 0777), 0666 & ~umask);
    }

    // Saving through symbolic links replaces the file the last link points
    // to; every link stays a link, pointing where it did, and the new copy is
    // made beside that file (where its leftovers would be looked for).
    void saveThroughLinks_data()
    {
        QTest::addColumn<QStringList>("links"); // "name=target", made in this order
        QTest::addColumn<QString>("saved");     // the name saved to
        QTest::addColumn<QString>("final");     // the file written, empty: none
        QTest::addColumn<QString>("error");
        // {base} stands for the test's folder, for absolute links.
        QTest::newRow("one link") << QStringList{"house.hwd=real/c.hwd"} << "house.hwd" << "real/c.hwd" << "";
        QTest::newRow("chain, relative")
            << QStringList{"links/a.hwd=b.hwd", "links/b.hwd=../real/c.hwd"} << "links/a.hwd" << "real/c.hwd" << "";
        QTest::newRow("chain, last link absolute")
            << QStringList{"links/a.hwd=b.hwd", "links/b.hwd={base}/real/c.hwd"} << "links/a.hwd" << "real/c.hwd" << "";
        QTest::newRow("chain, first link absolute")
            << QStringList{"links/a.hwd={base}/links/b.hwd", "links/b.hwd=../real/c.hwd"} << "links/a.hwd"
            << "real/c.hwd" << "";
        // ".." in a link is taken from the real folder of the link, not from
        // the linked folder's name: deep/real/c.hwd, not real/c.hwd.
        QTest::newRow("chain through a linked folder")
            << QStringList{"shortcut=deep/inner", "links/a.hwd=../shortcut/b.hwd", "deep/inner/b.hwd=../real/c.hwd"}
            << "links/a.hwd" << "deep/real/c.hwd" << "";
        QTest::newRow("chain to a file not there yet")
            << QStringList{"links/a.hwd=b.hwd", "links/b.hwd=../real/new.hwd"} << "links/a.hwd" << "real/new.hwd" << "";
        QTest::newRow("loop") << QStringList{"links/a.hwd=b.hwd", "links/b.hwd=a.hwd"} << "links/a.hwd" << ""
                              << "Too many levels of symbolic links";
    }

    void saveThroughLinks()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, saved);
        QFETCH(QString, final);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        const QString work = makeWorkingInventory(dir.filePath(QStringLiteral("work.db")));
        for (const char *folder : {"links", "real", "deep/inner", "deep/real"})
            QVERIFY(QDir(base).mkpath(QLatin1String(folder)));
        // The old content, in the final target and in a decoy of the same name.
        for (const char *file : {"real/c.hwd", "deep/real/c.hwd"})
            QVERIFY(TestSupport::writeFile(base + QLatin1Char('/') + QLatin1String(file), "old"));
        QMap<QString, QString> made; // link -> its target as written
        for (const QString &link : links) {
            const QString name = base + QLatin1Char('/') + link.section(QLatin1Char('='), 0, 0);
            const QString target = link.section(QLatin1Char('='), 1).replace(QStringLiteral("{base}"), base);
            QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0,
                     strerror(errno));
            made.insert(name, target);
        }
        const QString savedPath = base + QLatin1Char('/') + saved;
        const QString finalPath = final.isEmpty() ? QString() : base + QLatin1Char('/') + final;
        const QMap<QString, QByteArray> filesBefore = regularFiles(base);

        // Mid-copy the new copy lies beside the final target and nowhere else.
        QStringList temporariesSeen;
        const InventoryFile::Result result = InventoryFile::writeFile(work, savedPath, [&](qint64, qint64) {
            if (temporariesSeen.isEmpty()) {
                QDirIterator all(base, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (all.hasNext()) {
                    const QString file = all.next();
                    if (file.contains(InventoryFile::temporaryInfix()))
                        temporariesSeen << file;
                }
            }
            return true;
        });

        QVERIFY2(result.ok() == error.isEmpty(), qPrintable(result.error()));
        if (!error.isEmpty()) {
            QVERIFY2(result.error().contains(error) && result.error().contains(saved), qPrintable(result.error()));
        } else {
            QCOMPARE(temporariesSeen.size(), 1);
            QVERIFY2(temporariesSeen.first().startsWith(finalPath + InventoryFile::temporaryInfix()),
                     qPrintable(temporariesSeen.first()));
            QCOMPARE(readFile(finalPath), readFile(work));
        }
        for (auto link = made.cbegin(); link != made.cend(); ++link) {
            const QFileInfo info(link.key());
            QVERIFY2(info.isSymLink(), qPrintable(link.key() + QStringLiteral(" is no longer a link")));
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(link.key()).constData(), target, sizeof target);
            QCOMPARE(QFile::decodeName(QByteArray(target, int(n))), link.value());
        }
        // Nothing else changed: the decoy, the folders of the links.
        for (const char *file : {"real/c.hwd", "deep/real/c.hwd"}) {
            const QString path = base + QLatin1Char('/') + QLatin1String(file);
            if (path != finalPath)
                QCOMPARE(readFile(path), QByteArray("old"));
        }
        QMap<QString, QByteArray> filesNow = regularFiles(base);
        filesNow.remove(finalPath);
        QMap<QString, QByteArray> filesExpected = filesBefore;
        filesExpected.remove(finalPath);
        QCOMPARE(filesNow, filesExpected);
        QCOMPARE(InventoryFile::leftoversOf(savedPath), QStringList());
    }

    // The leftovers of an interrupted save of a linked file are those beside
    // its final target; a save that fails there leaves that file and every
    // link as they were.
    void leftoversOfALinkedFileAreBesideItsTarget()
    {
        QTemporaryDir dir;
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        const QString work = makeWorkingInventory(dir.filePath(QStringLiteral("work.db")));
        QVERIFY(QDir(base).mkpath(QStringLiteral("links")) && QDir(base).mkpath(QStringLiteral("real")));
        const QString final = base + QStringLiteral("/real/c.hwd");
        const QString saved = base + QStringLiteral("/links/a.hwd");
        QVERIFY(::symlink("b.hwd", QFile::encodeName(saved).constData()) == 0);
        QVERIFY(::symlink("../real/c.hwd", QFile::encodeName(base + QStringLiteral("/links/b.hwd")).constData()) == 0);
        QVERIFY_RESULT(InventoryFile::writeFile(work, saved));
        const QByteArray first = readFile(final);

        // An earlier program's fallback, and a copy that never got its name.
        const QString fallback = InventoryFile::fallbackPath(final);
        const QString unfinished = final + InventoryFile::temporaryInfix() + QStringLiteral("Ab12Cd");
        QVERIFY(TestSupport::writeFile(fallback, "older"));
        QVERIFY(TestSupport::writeFile(unfinished, "part"));
        const QStringList expected{unfinished, fallback}; // by name
        QCOMPARE(InventoryFile::leftoversOf(saved), expected);
        QCOMPARE(InventoryFile::copyOf(saved)->leftovers, expected);

        // Stopped part-way: the final target keeps the first save, the links
        // stay, the leftovers are left alone and nothing new is left behind.
        const InventoryFile::Result stopped =
            InventoryFile::writeFile(work, saved, [](qint64, qint64) { return false; });
        QVERIFY2(!stopped.ok(), "a stopped save was reported as done");
        QCOMPARE(readFile(final), first);
        QVERIFY(QFileInfo(saved).isSymLink() && QFileInfo(base + QStringLiteral("/links/b.hwd")).isSymLink());
        QCOMPARE(InventoryFile::leftoversOf(saved), expected);
        QCOMPARE(readFile(fallback), QByteArray("older"));
        QCOMPARE(TestSupport::filesIn(base + QStringLiteral("/links")), (QStringList{"a.hwd", "b.hwd"}));
    }

    // The new copy is flushed under its temporary name while the target
    // still holds the old file; it then takes the target's name and the
    // directory is flushed, so the rename itself is on disk.
    void newCopyIsOnDiskBeforeItTakesTheName()
    {
        QTemporaryDir dir;
        const QString work = makeWorkingInventory(dir.filePath(QStringLiteral("work.db")));
        const QString target = dir.filePath(QStringLiteral("house.hwd"));
        QVERIFY(TestSupport::writeFile(target, "old"));
        watchedTarget = target;
        syncs.clear();
        QVERIFY_RESULT(InventoryFile::writeFile(work, target));
        watchedTarget.clear();

        const QString temporaryStart = QFileInfo(target).canonicalFilePath() + InventoryFile::temporaryInfix();
        const QString canonicalDir = QFileInfo(dir.path()).canonicalFilePath();
        int copyFlushed = -1;
        int directoryFlushed = -1;
        for (int i = 0; i < syncs.size(); ++i) {
            if (syncs[i].path.startsWith(temporaryStart) && syncs[i].targetThen == "old")
                copyFlushed = i;
            if (syncs[i].path == canonicalDir && syncs[i].targetThen == readFile(work))
                directoryFlushed = i;
        }
        QVERIFY2(copyFlushed >= 0, "the new copy was not flushed under its temporary name before the rename");
        QVERIFY2(directoryFlushed > copyFlushed, "the directory was not flushed after the rename");
        QVERIFY(InventoryFile::leftoversOf(target).isEmpty());
    }

    // A change to the working copy while it is copied, or a stop asked for
    // part-way, never replaces the target, and no part-written copy is left.
    void interruptedCopyKeepsTheTarget_data()
    {
        QTest::addColumn<bool>("writeMeanwhile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a write during the copy") << true << "The inventory was changed while it was being written";
        QTest::newRow("stopped part-way") << false << "was cancelled; the file was left as it was.";
    }

    void interruptedCopyKeepsTheTarget()
    {
        QFETCH(bool, writeMeanwhile);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("work.db"));
        QString why;
        QVERIFY2(TestSupport::makeInventoryFile(work, 400, 2000, &why), qPrintable(why)); // several blocks
        const QString target = dir.filePath(QStringLiteral("house.hwd"));
        QVERIFY(TestSupport::writeFile(target, "old"));
        int calls = 0;
        QString writeError;
        const InventoryFile::Result result =
            InventoryFile::writeFile(work, target, [&](qint64 done, qint64 total) {
                if (++calls > 1)
                    return true;
                if (!writeMeanwhile)
                    return done >= total; // stop unless it is already done
                const QString name = QStringLiteral("meanwhile");
                {
                    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                    db.setDatabaseName(work);
                    QSqlQuery q(db);
                    if (!db.open() || !q.exec(QStringLiteral("UPDATE items SET itemName = 'late' WHERE id = 400")))
                        writeError = q.lastError().text() + db.lastError().text();
                }
                QSqlDatabase::removeDatabase(name);
                return true;
            });
        QVERIFY2(writeError.isEmpty(), qPrintable(writeError));
        QVERIFY2(calls > 1 || !writeMeanwhile, "the copy took a single block: it cannot be changed part-way");
        QVERIFY2(!result.ok(), "an interrupted copy was reported as a save");
        QVERIFY2(result.error().contains(expected), qPrintable(result.error()));
        QVERIFY2(result.error().contains(QStringLiteral("house.hwd")), qPrintable(result.error()));
        QCOMPARE(readFile(target), QByteArray("old"));
        QCOMPARE(InventoryFile::leftoversOf(target), QStringList());

        // With the working copy left alone the same save goes through.
        QVERIFY_RESULT(InventoryFile::writeFile(work, target));
        QCOMPARE(readFile(target), readFile(work));
    }

    void newWorkingCopyIsAnEmptyInventory()
    {
        Expected<InventoryFile::WorkingCopy> copy = InventoryFile::createNew();
        QCOMPARE(copy.kind(), Result::None);
        QVERIFY(copy->file);
        QVERIFY(QFileInfo(copy->file->fileName()).absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath());
        Expected<InventoryFile::WorkingCopy> again = InventoryFile::copyOf(copy->file->fileName());
        QCOMPARE(again.kind(), Result::None);
    }

    void openChecksTheFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<int>("problem");
        QTest::newRow("missing") << QByteArray() << int(Result::CannotRead);
        QTest::newRow("text file") << QByteArray("just some notes\n") << int(Result::NotInventory);
        QTest::newRow("empty file") << QByteArray("") << int(Result::NotInventory);
        QTest::newRow("other sqlite") << QByteArray("sqlite") << int(Result::NotInventory);
        QTest::newRow("inventory") << QByteArray("inventory") << int(Result::None);
    }

    void openChecksTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.hwd"));
        if (content == "inventory") {
            makeWorkingInventory(path);
        } else if (content == "sqlite") {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                db.setDatabaseName(path);
                QVERIFY(db.open());
                QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (id int, body text)")));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        } else if (!content.isNull()) {
            QVERIFY(TestSupport::writeFile(path, content));
        }
        const QByteArray before = readFile(path);
        const QDateTime modified = QFileInfo(path).lastModified();

        Expected<InventoryFile::WorkingCopy> copy = InventoryFile::copyOf(path);
        QCOMPARE(int(copy.kind()), problem);
        QCOMPARE(bool(copy->file), problem == Result::None);
        if (copy->file)
            QCOMPARE(readFile(copy->file->fileName()), before);
        else
            QVERIFY(copy.error().contains(QLatin1String("file.hwd")));
        // The user's file is only read.
        QCOMPARE(readFile(path), before);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
    }
};

QTEST_GUILESS_MAIN(TestInventoryFile)
#include "test_inventoryfile.moc"
