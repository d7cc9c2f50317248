/*
 * Tests the inventory file helpers: the suffix rule, the save path that copies a working database
 * over a user's file through a fallback, and the checks made when a user's file is opened as a
 * working copy. Saving is tested in the test process for plain cases. For a read-only directory or
 * a file-size limit it runs in a forked child that reports back through a pipe. A process-wide
 * fsync override records which file was flushed and whether the fallback existed then. The shared
 * state it fills is read only by copyIsOnDiskBeforeFallbackGoes.
 */
#include "app/inventoryfile.h"
#include "app/inventoryschema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Every fsync of this process passes through here, so the test can see which
// file was flushed and whether the fallback still existed at that moment.
namespace {
struct SyncRecord {
    QString path;
    bool fallbackPresent;
};
QString watchedFallback;
QList<SyncRecord> syncs;
} // namespace

// Defined in the executable, so calls to fsync from this process resolve here instead of the C
// library. The path comes from the /proc/self/fd symlink. readlink does not add a terminator,
// which is why one byte is kept free.
extern "C" int fsync(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        // fallbackPresent is false whenever no fallback is being watched, so records made outside
        // the flush test never count.
        syncs.append({QString::fromLocal8Bit(target),
                      !watchedFallback.isEmpty() && QFileInfo::exists(watchedFallback)});
    }
    // Calls the kernel directly; calling fsync here would recurse into this override.
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A real inventory with enough rows to be several pages long.
QString makeWorkingInventory(const QString &path)
{
    {
        // The named connection lives inside the block so the handle is destroyed before
        // removeDatabase. Failures are not checked, and the path is returned either way.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        if (db.open() && InventorySchema::create(db)) {
            // One transaction for all 40 inserts. Each row carries 500 bytes of notes, about 20 kB
            // in all, well over the 4096-byte limit used below.
            db.transaction();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, notes) VALUES (?, ?, 1, ?)"));
            for (int id = 1; id <= 40; ++id) {
                q.addBindValue(id);
                q.addBindValue(QStringLiteral("Item %1").arg(id));
                q.addBindValue(QString(500, QLatin1Char('n')));
                q.exec();
            }
            db.commit();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return path;
}

enum Condition { Plain, ReadOnlyDirectory, FileSizeLimit };

// Runs writeFile in a child process, where the condition can be imposed
// without touching the test process: a directory we may not write (as an
// unprivileged user when run as root) or a file-size limit that stops the
// copy part-way.
InventoryFile::Result writeInChild(Condition condition, const QString &work, const QString &target)
{
    int fds[2];
    if (pipe(fds) != 0)
        return InventoryFile::Result::failure(QStringLiteral("pipe"));
    const pid_t pid = fork();
    // Child branch: it closes the read end, imposes the condition, runs writeFile and sends one
    // status byte ('1' or '0') followed by the error text.
    if (pid == 0) {
        ::close(fds[0]);
        // Root ignores directory permissions, so a root child first drops its groups, gid and uid.
        // Exit code 3 makes the parent report "child failed".
        if (condition == ReadOnlyDirectory && geteuid() == 0
            && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        if (condition == FileSizeLimit) {
            // With SIGXFSZ ignored, a write past the limit fails with an error the code can
            // report, instead of killing the child.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are both 4096 bytes.
            rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const InventoryFile::Result result = InventoryFile::writeFile(work, target);
        const QByteArray message = (result.ok() ? "1" : "0") + result.error().toUtf8();
        if (::write(fds[1], message.constData(), message.size()) < 0)
            _exit(4);
        // _exit skips exit handlers and destructors copied from the parent, so the test process's
        // state is not torn down twice.
        _exit(0);
    }
    ::close(fds[1]);
    QByteArray message;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // An abnormal exit, a non-zero code or no message means the test itself failed. That failure
    // is kept separate from writeFile's own errors.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || message.isEmpty())
        return InventoryFile::Result::failure(QStringLiteral("child failed, status %1").arg(status));
    return message.startsWith('1') ? InventoryFile::Result::success()
                                   : InventoryFile::Result::failure(QString::fromUtf8(message.mid(1)));
}

} // namespace

class TestInventoryFile : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the expected behaviour: an upper-case suffix does not count, and a name that is
    // only the suffix gets another one. A name with the suffix followed by more text is left
    // unchanged.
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
        // A null QByteArray here means the file is not created; an empty one would create an empty
        // file.
        QTest::addColumn<QByteArray>("targetBefore");   // null: no file
        QTest::addColumn<QByteArray>("fallbackBefore"); // null: no file
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("targetIsNew");          // else targetBefore stays
        QTest::addColumn<QByteArray>("fallbackAfter");
        QTest::addColumn<QString>("errorMentions");

        const QByteArray none;
        QTest::newRow("new file") << int(Plain) << none << none << true << true << none << "";
        QTest::newRow("old file replaced") << int(Plain) << QByteArray("old") << none << true << true << none << "";
        QTest::newRow("stale fallback, no target")
            << int(Plain) << none << QByteArray("stale") << true << true << none << "";
        // With both the target and a leftover fallback present, the save must refuse, name the
        // fallback suffix in its error and touch neither file.
        QTest::newRow("target and fallback both exist")
            << int(Plain) << QByteArray("old") << QByteArray("leftover") << false << false << QByteArray("leftover")
            << ".hwdtmp";
        QTest::newRow("read-only directory, new file")
            << int(ReadOnlyDirectory) << none << none << false << false << none << "Cannot create";
        QTest::newRow("read-only directory, old file")
            << int(ReadOnlyDirectory) << QByteArray("old") << none << false << false << none << "Cannot move";
        QTest::newRow("size limit, old file")
            << int(FileSizeLimit) << QByteArray("old") << none << false << false << none << "Cannot write";
        QTest::newRow("size limit, new file")
            << int(FileSizeLimit) << none << none << false << false << none << "Cannot write";
    }

    void writeFile()
    {
        QFETCH(int, condition);
        QFETCH(QByteArray, targetBefore);
        QFETCH(QByteArray, fallbackBefore);
        QFETCH(bool, ok);
        QFETCH(bool, targetIsNew);
        QFETCH(QByteArray, fallbackAfter);
        QFETCH(QString, errorMentions);

        QTemporaryDir base;
        // As Qt flags, 0x7755 gives the owner full access and others read and traverse, so the
        // unprivileged child can reach docs.
        QFile::setPermissions(base.path(), QFileDevice::Permissions(0x7755));
        const QString work = makeWorkingInventory(base.filePath(QStringLiteral("work.db")));
        // work.db is readable by others for the same reason.
        QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                        | QFileDevice::ReadGroup);
        const QByteArray workContent = readAll(work);
        // Several 4096-byte pages ensure the size limit interrupts the copy rather than letting it
        // finish.
        QVERIFY(workContent.size() > 3 * 4096);

        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("docs")));
        const QString dir = base.filePath(QStringLiteral("docs"));
        const QString target = dir + QStringLiteral("/house.hwd");
        const QString fallback = InventoryFile::fallbackPath(target);
        QCOMPARE(fallback, target + QStringLiteral(".hwdtmp"));
        if (!targetBefore.isNull())
            QVERIFY(writeAll(target, targetBefore));
        if (!fallbackBefore.isNull())
            QVERIFY(writeAll(fallback, fallbackBefore));
        if (condition == ReadOnlyDirectory)
            QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                   | QFileDevice::ExeOther));

        const InventoryFile::Result result = condition == Plain ? InventoryFile::writeFile(work, target)
                                                                : writeInChild(Condition(condition), work, target);
        // 0x7700 restores write access before any check can return early, so QTemporaryDir can
        // delete the tree.
        QFile::setPermissions(dir, QFileDevice::Permissions(0x7700));

        QCOMPARE(result.ok(), ok);
        if (!errorMentions.isEmpty())
            QVERIFY2(result.error().contains(errorMentions), qPrintable(result.error()));
        // A child failure would otherwise pass rows that expect ok to be false.
        QVERIFY(!result.error().contains(QLatin1String("child failed")));
        if (targetIsNew)
            QCOMPARE(readAll(target), workContent);
        else if (targetBefore.isNull())
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(readAll(target), targetBefore);
        if (fallbackAfter.isNull())
            QVERIFY(!QFileInfo::exists(fallback));
        else
            QCOMPARE(readAll(fallback), fallbackAfter);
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
        QVERIFY(writeAll(target, "old"));
        QVERIFY(QFile::setPermissions(target, QFileDevice::Permissions(mode)));
        // Compares with the permissions read back, not the requested mode, because Qt also reports
        // user flags for files the current user owns.
        const QFileDevice::Permissions before = QFile::permissions(target);
        QVERIFY(InventoryFile::writeFile(work, target).ok());
        QCOMPARE(readAll(target), readAll(work));
        QCOMPARE(QFile::permissions(target), before);
    }

    // The new copy must be flushed to disk while the fallback still exists.
    void copyIsOnDiskBeforeFallbackGoes()
    {
        QTemporaryDir dir;
        const QString work = makeWorkingInventory(dir.filePath(QStringLiteral("work.db")));
        const QString target = dir.filePath(QStringLiteral("house.hwd"));
        QVERIFY(writeAll(target, "old"));
        // Setting the watched path only around the save keeps other fsyncs from being tagged.
        watchedFallback = InventoryFile::fallbackPath(target);
        syncs.clear();
        QVERIFY(InventoryFile::writeFile(work, target).ok());
        watchedFallback.clear();

        // The /proc links give resolved paths, so the target is canonicalised before comparing.
        const QString canonical = QFileInfo(target).canonicalFilePath();
        bool flushedWithFallback = false;
        for (const SyncRecord &record : syncs)
            flushedWithFallback |= record.path == canonical && record.fallbackPresent;
        QVERIFY2(flushedWithFallback, "target was not flushed before the fallback was removed");
        // After a successful save the fallback must be gone.
        QVERIFY(!QFileInfo::exists(InventoryFile::fallbackPath(target)));
    }

    void newWorkingCopyIsAnEmptyInventory()
    {
        InventoryFile::WorkingCopy copy = InventoryFile::createNew();
        QCOMPARE(copy.problem, InventoryFile::WorkingCopy::None);
        QVERIFY(copy.file);
        QVERIFY(QFileInfo(copy.file->fileName()).absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath());
        // Reopening the new file with copyOf shows that createNew builds something copyOf accepts
        // as an inventory.
        InventoryFile::WorkingCopy again = InventoryFile::copyOf(copy.file->fileName());
        QCOMPARE(again.problem, InventoryFile::WorkingCopy::None);
    }

    void openChecksTheFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<int>("problem");
        QTest::newRow("missing") << QByteArray() << int(InventoryFile::WorkingCopy::CannotRead);
        QTest::newRow("text file") << QByteArray("just some notes\n") << int(InventoryFile::WorkingCopy::NotInventory);
        QTest::newRow("empty file") << QByteArray("") << int(InventoryFile::WorkingCopy::NotInventory);
        // A valid SQLite database with an unrelated table must still be rejected as not an
        // inventory.
        QTest::newRow("other sqlite") << QByteArray("sqlite") << int(InventoryFile::WorkingCopy::NotInventory);
        QTest::newRow("inventory") << QByteArray("inventory") << int(InventoryFile::WorkingCopy::None);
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
            QVERIFY(writeAll(path, content));
        }
        const QByteArray before = readAll(path);
        const QDateTime modified = QFileInfo(path).lastModified();

        InventoryFile::WorkingCopy copy = InventoryFile::copyOf(path);
        QCOMPARE(int(copy.problem), problem);
        // A working copy file exists exactly when there is no problem. When there is none, the
        // error names the user's file.
        QCOMPARE(bool(copy.file), problem == InventoryFile::WorkingCopy::None);
        if (copy.file)
            QCOMPARE(readAll(copy.file->fileName()), before);
        else
            QVERIFY(copy.error.contains(QLatin1String("file.hwd")));
        // The user's file is only read.
        QCOMPARE(readAll(path), before);
        // The modification time is checked too, so even a rewrite with identical bytes would fail.
        QCOMPARE(QFileInfo(path).lastModified(), modified);
    }
};

// Runs the tests under a QCoreApplication; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestInventoryFile)
#include "test_inventoryfile.moc"
