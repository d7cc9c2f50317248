/*
 * Tests AtomicFile::replace, which puts new content in the place of a file through a writer
 * callback or a byte array, against a real temporary folder. Each case checks the content
 * afterwards, the permission bits through stat, whether links are still links through lstat, and
 * the folder listing, so any temporary file left behind shows up as an extra name. The full-disk
 * cases mount a small tmpfs through TestSupport::SmallFileSystem and so run only as root.
 */
#include "common/atomicfile.h"
#include "support/inventoryfiles.h"
#include "support/result.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// Permission bits of the file the path leads to, links followed; mode_t(-1) when stat fails, which
// matches none of the expected modes.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(-1);
}

// lstat looks at the path itself rather than at its target, so this tells whether a link is still
// a link after the replace.
bool isLink(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Files only, hidden ones included, sorted by name so that lists compare with QCOMPARE; folders
// are left out, so subfolders, and a folder standing as the target, never appear.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    // The new file has the mode of the file it replaces, or a new file's mode
    // under the umask, whether the writer writes through the descriptor or
    // opens the file by name (as the PDF printer does); the writer finds the
    // temporary file with that mode already.
    void keepsTheModeOfTheFileItReplaces_data()
    {
        QTest::addColumn<int>("oldMode"); // -1: no file before
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<int>("expected");
        // A new file gets 0666 less the umask: 022 leaves 0644, 077 leaves 0600, 027 leaves 0640.
        // A replaced file keeps its own mode whatever the umask, so 0666 stays 0666 under 077.
        QTest::newRow("new file, umask 022") << -1 << 022 << false << 0644;
        QTest::newRow("new file, umask 077") << -1 << 077 << false << 0600;
        QTest::newRow("new file, umask 027, by name") << -1 << 027 << true << 0640;
        QTest::newRow("replaces a 0600 file, umask 022") << 0600 << 022 << false << 0600;
        QTest::newRow("replaces a 0640 file, by name") << 0640 << 022 << true << 0640;
        QTest::newRow("replaces a 0666 file, umask 077") << 0666 << 077 << false << 0666;
    }
    void keepsTheModeOfTheFileItReplaces()
    {
        QFETCH(int, oldMode);
        QFETCH(int, umask);
        QFETCH(bool, byName);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("file.hwd"));
        if (oldMode >= 0) {
            QVERIFY(writeFile(target, "older"));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(oldMode)) == 0);
        }
        int modeWhileWritten = -1;
        // The writer records the mode the temporary file has before a byte is written, which shows
        // the mode is set before the writer runs; by name, it opens the path it is handed with
        // QFile instead of writing to the descriptor.
        const auto write = [&](int fd, const QString &path) {
            struct stat info;
            if (::fstat(fd, &info) == 0)
                modeWhileWritten = int(info.st_mode & 07777);
            if (byName) {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write("newer") != 5 || !file.flush())
                    return Result::failure(file.errorString());
                return Result::success();
            }
            return ::write(fd, "newer", 5) == 5 ? Result::success() : Result::failure(qt_error_string(errno));
        };
        // The umask is process-wide, so it is set only around the call and restored straight
        // after.
        const mode_t before = ::umask(mode_t(umask));
        const Result replaced = AtomicFile::replace(target, write);
        ::umask(before);
        QVERIFY2(replaced.ok(), qPrintable(replaced.error()));
        QCOMPARE(readFile(target), QByteArray("newer"));
        QCOMPARE(int(modeOf(target)), expected);
        QCOMPARE(modeWhileWritten, expected);
        // Only the target is left in the folder: no temporary name remains next to it.
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("file.hwd")});
    }

    // Through a chain of links (one relative, one absolute) the file at the
    // end is replaced, and every link stays a link; a loop is refused.
    void followsAndKeepsSymbolicLinks()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("real")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("links")));
        const QString real = dir.filePath(QStringLiteral("real/file.hwd"));
        const QString middle = dir.filePath(QStringLiteral("links/middle.hwd"));
        const QString first = dir.filePath(QStringLiteral("first.hwd"));
        QVERIFY(writeFile(real, "older"));
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
        // The middle link is relative and resolves against its own folder, links, to
        // real/file.hwd; the first link holds the absolute path of the middle one.
        QVERIFY(::symlink("../real/file.hwd", QFile::encodeName(middle).constData()) == 0);
        QVERIFY(::symlink(QFile::encodeName(middle).constData(), QFile::encodeName(first).constData()) == 0);

        const Result replaced = AtomicFile::replace(first, QByteArray("newer"));
        QVERIFY2(replaced.ok(), qPrintable(replaced.error()));
        QVERIFY2(isLink(first) && isLink(middle), "a link was replaced by a file");
        QCOMPARE(readFile(real), QByteArray("newer"));
        // The real file keeps its 0640 and no temporary name is left in its folder, nor in the top
        // folder, where first.hwd is the only file listed.
        QCOMPARE(int(modeOf(real)), 0640);
        QCOMPARE(filesIn(dir.filePath(QStringLiteral("real"))), QStringList{QStringLiteral("file.hwd")});
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("first.hwd")});

        const QString loop = dir.filePath(QStringLiteral("loop.hwd"));
        const QString back = dir.filePath(QStringLiteral("back.hwd"));
        // loop.hwd and back.hwd point at each other, so resolving either never ends and the system
        // reports ELOOP.
        QVERIFY(::symlink("back.hwd", QFile::encodeName(loop).constData()) == 0);
        QVERIFY(::symlink("loop.hwd", QFile::encodeName(back).constData()) == 0);
        const Result refused = AtomicFile::replace(loop, QByteArray("lost"));
        QVERIFY_FAILURE(refused);
        QVERIFY2(refused.error().contains(qt_error_string(ELOOP)), qPrintable(refused.error()));
        // The refused replace creates nothing: the listing holds the two loop links and first.hwd,
        // no other file.
        QCOMPARE(filesIn(dir.path()), (QStringList{QStringLiteral("back.hwd"), QStringLiteral("first.hwd"),
                                                   QStringLiteral("loop.hwd")}));
    }

    // Whatever fails (the disk, the writer, a cancel, a target that is no
    // file), the older file stays as it was, no temporary file is left, and
    // the result says why.
    void aFailureLeavesTheOlderFile_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        // Each row names the failure, the Result kind expected and a piece of text the error must
        // contain; a writer failure given only a message is expected back with the kind Failed.
        QTest::newRow("full disk") << "full" << int(Result::CannotWrite) << qt_error_string(ENOSPC);
        QTest::newRow("no room for a new file") << "no room" << int(Result::CannotWrite)
                                                << QStringLiteral("Cannot create a new file in");
        QTest::newRow("the writer fails") << "writer" << int(Result::Failed) << QStringLiteral("the writer stopped");
        QTest::newRow("the writer is cancelled") << "cancel" << int(Result::Cancelled) << QStringLiteral("stopped");
        QTest::newRow("a folder in the file's place") << "folder" << int(Result::CannotWrite)
                                                      << QStringLiteral("it is a folder");
    }
    void aFailureLeavesTheOlderFile()
    {
        QFETCH(QString, failure);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString place = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(place));
        std::unique_ptr<TestSupport::SmallFileSystem> disk;
        // Only the two disk cases need the small file system; the others run in the ordinary
        // temporary folder.
        const bool small = failure == QLatin1String("full") || failure == QLatin1String("no room");
        if (small) {
            if (!TestSupport::isRoot())
                QSKIP("a full disk is a small tmpfs mounted by the test: run the suite as root");
            // Few inodes, so that "no room" can use up the last of them.
            disk = std::make_unique<TestSupport::SmallFileSystem>(place, QStringLiteral("256k,nr_inodes=32"));
            QVERIFY2(disk->error().isEmpty(), qPrintable(disk->error()));
        }
        const QString target = place + QStringLiteral("/file.hwd");
        // The older content is written before the disk is filled, so it is there to compare
        // afterwards.
        const QByteArray older(8 * 1024, 'o');
        if (failure == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(target));
        else
            QVERIFY(writeFile(target, older));
        QStringList before = filesIn(place);
        if (small) {
            QString why;
            // fill leaves a file named filler, which is added to the expected listing, and the
            // list is sorted again to match the order filesIn gives.
            QVERIFY2((why = disk->fill()).isEmpty(), qPrintable(why));
            before << QStringLiteral("filler");
            before.sort();
        }
        if (failure == QLatin1String("no room")) {
            // Not even one more file: the inodes are used up too.
            int made = 0;
            // Empty files are created until one cannot be opened; the cap of 100 ends the loop if
            // inodes never run out, and the check below then fails the row. The listing is read
            // again so these files are part of what must remain.
            while (made < 100 && QFile(place + QStringLiteral("/inode%1").arg(made)).open(QIODevice::WriteOnly))
                ++made;
            QVERIFY2(made < 100, "the small file system takes any number of files");
            before = filesIn(place);
        }

        const QByteArray content(64 * 1024, 'n'); // larger than the room left
        // For writer and cancel the callback fails on its own; otherwise a short first write is
        // followed by a second one, which on the full disk returns the error.
        const auto write = [&](int fd, const QString &) {
            if (failure == QLatin1String("writer"))
                return Result::failure(QStringLiteral("the writer stopped"));
            if (failure == QLatin1String("cancel"))
                return Result::failure(Result::Cancelled, QStringLiteral("stopped"));
            const ssize_t n = ::write(fd, content.constData(), size_t(content.size()));
            if (n < 0)
                return Result::failure(Result::CannotWrite, qt_error_string(errno));
            if (n != content.size() && ::write(fd, content.constData() + n, size_t(content.size() - n)) < 0)
                return Result::failure(Result::CannotWrite, qt_error_string(errno));
            return Result::success();
        };
        const Result replaced = AtomicFile::replace(target, write);
        QVERIFY_FAILURE(replaced);
        QCOMPARE(int(replaced.kind()), kind);
        QVERIFY2(replaced.error().contains(reason), qPrintable(replaced.error()));
        // A folder in the target's place has no content to compare and, as a folder, never appears
        // in the listing, so the listing check alone covers that row.
        if (failure != QLatin1String("folder"))
            QCOMPARE(readFile(target), older);
        QCOMPARE(filesIn(place), before);
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomicfile.moc"
