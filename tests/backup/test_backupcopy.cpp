// The private copy the Backup command sends: the exact bytes, readable by the
// user alone, on disk before use, gone afterwards, and failures that say why.
#include "backup/backupcopy.h"
#include "support/result.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fills a buffer of the given size with random bytes, so a copy that dropped, reordered or zeroed
// any byte would differ. Size 0 gives an empty array.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// An unopenable file yields the text <unreadable>. That way a missing copy still fails against an
// empty expected buffer in the size-0 row.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sets *ok only when the program finished within 20 seconds with a normal exit and code 0. Returns
// standard error, then standard output, then the process error string, for use in failure
// messages.
QString run(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess p;
    p.start(program, arguments);
    *ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput()) + p.errorString();
}

} // namespace

class TestBackupCopy : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The folder each test points TMPDIR at, where backup copies are expected to appear.
    QString tmp;

    // Writes the bytes as working.hwd, truncating earlier contents because every test reuses the
    // name. A short or failed write aborts the whole run.
    QString writeWorkingCopy(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("working.hwd"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test's working copy");
        return path;
    }

    // Lists files in the folder whose names start with the backup copy prefix.
    QStringList copiesIn(const QString &folder) const
    {
        return QDir(folder).entryList({QStringLiteral("hoardwell-backup-*")}, QDir::Files);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        tmp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
    }

    // Reset before each test because missingTemporaryFolderFails and fullDiskFailsAndLeavesNothing
    // point TMPDIR elsewhere.
    void init() { qputenv("TMPDIR", QFile::encodeName(tmp)); }

    void copiesTheExactBytes_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        // Sizes around 1 << 20 (1048576) probe chunk boundaries: exactly one chunk, one chunk plus
        // a byte, and 5 chunks plus 3 bytes.
        QTest::newRow("one chunk") << (1 << 20);
        QTest::newRow("one chunk and a byte") << (1 << 20) + 1;
        QTest::newRow("several chunks") << 5 * (1 << 20) + 3;
    }

    void copiesTheExactBytes()
    {
        QFETCH(int, size);
        const QByteArray bytes = randomBytes(size);
        const BackupCopy copy = makeBackupCopy(writeWorkingCopy(bytes));
        QVERIFY2(copy.result().ok(), qPrintable(copy.result().error()));
        // The copy must lie inside TMPDIR; the added slash rejects a sibling folder whose name
        // merely begins with the same path.
        QVERIFY(copy.path().startsWith(tmp + QLatin1Char('/')));
        QVERIFY2(readAll(copy.path()) == bytes, "the copy differs from the working copy");
    }

    void privateFreshAndGoneWithTheCopy()
    {
        const QString working = writeWorkingCopy("inventory");
        QString firstPath;
        {
            const BackupCopy first = makeBackupCopy(working);
            const BackupCopy second = makeBackupCopy(working);
            QVERIFY_RESULT(first.result());
            QVERIFY_RESULT(second.result());
            QVERIFY2(first.path() != second.path(), "two runs share one copy");
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(first.path()).constData(), &info), 0);
            // Only permission bits are compared: 0600 is read and write for the owner and nothing
            // for group or others.
            QCOMPARE(int(info.st_mode & 07777), 0600);
            firstPath = first.path();
            // Both copies exist at once, each under its own name.
            QCOMPARE(copiesIn(tmp).size(), 2);
        }
        QVERIFY(!QFile::exists(firstPath));
        QVERIFY2(copiesIn(tmp).isEmpty(), qPrintable(copiesIn(tmp).join(' ')));
    }

    void missingWorkingCopyFails()
    {
        const QString missing = dir.filePath(QStringLiteral("gone.hwd"));
        const BackupCopy copy = makeBackupCopy(missing);
        QVERIFY_FAILURE(copy.result());
        QVERIFY2(copy.result().error().contains(missing), qPrintable(copy.result().error()));
        // A failed copy reports no path and leaves no file in TMPDIR.
        QVERIFY(copy.path().isEmpty());
        QVERIFY(copiesIn(tmp).isEmpty());
    }

    void missingTemporaryFolderFails()
    {
        const QString missing = dir.filePath(QStringLiteral("no-such-folder"));
        qputenv("TMPDIR", QFile::encodeName(missing));
        const BackupCopy copy = makeBackupCopy(writeWorkingCopy("inventory"));
        QVERIFY_FAILURE(copy.result());
        QVERIFY2(copy.result().error().contains(missing), qPrintable(copy.result().error()));
        // Ensures an unusable TMPDIR did not send the copy to the root folder instead.
        QVERIFY2(copiesIn(QStringLiteral("/")).isEmpty(), "the copy went to the root folder");
    }

    // A temporary folder that fills up in the middle of the copy: no half copy is sent or left behind.
    void fullDiskFailsAndLeavesNothing()
    {
        const QString small = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(small));
        // Mounting needs root, so the test is skipped for ordinary users.
        if (geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        bool ok = false;
        // 256 KiB of tmpfs is far below the working copy written below, 2 << 20 = 2097152 bytes,
        // so the write must run out of space.
        const QString why = run(QStringLiteral("mount"),
                                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                 QStringLiteral("size=256k"), QStringLiteral("tmpfs"), small}, &ok);
        QVERIFY2(ok, qPrintable("cannot mount a small tmpfs: " + why));
        // The guard unmounts whenever the test leaves, including through a failed check, so the
        // tmpfs does not outlive the test. The unmount result is not checked.
        const auto unmount = qScopeGuard([&] {
            bool done = false;
            run(QStringLiteral("umount"), {small}, &done);
        });
        qputenv("TMPDIR", QFile::encodeName(small));
        const BackupCopy copy = makeBackupCopy(writeWorkingCopy(randomBytes(2 << 20)));
        QVERIFY2(!copy.result().ok(), "a copy larger than the disk was reported as made");
        QVERIFY2(copy.result().error().contains(QLatin1String("Cannot write the backup copy")),
                 qPrintable(copy.result().error()));
        // Nothing may remain on the full tmpfs, not even a partial copy.
        QVERIFY2(copiesIn(small).isEmpty(), qPrintable(copiesIn(small).join(' ')));
    }
};

QTEST_GUILESS_MAIN(TestBackupCopy)
#include "test_backupcopy.moc"
