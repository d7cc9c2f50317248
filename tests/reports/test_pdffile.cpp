/*
 * Tests Reports::writeReplacing, which takes a target path and a callback that fills a partial
 * file, then puts the result in place of the target. The static write helper acts as that callback
 * and can fail after writing everything. Each test reads the outcome back from disk: contents
 * through QFile, permission bits through stat, and any leftover partial file by listing the shared
 * temporary directory. The cases cover new and replaced files under different umasks, a target
 * reached through a symbolic link, and a callback that fails.
 */
#include "reports/pdffile.h"

#include "support/result.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Masks st_mode with 07777, which keeps the permission, setuid, setgid and sticky bits and drops
// the file-type bits. If stat fails it returns mode_t(-1), so the comparison with an expected mode
// fails instead of reading an uninitialised struct.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // The placeholder gives QCOMPARE a visible mismatch when the file cannot be opened, where an
    // empty array could match an expected empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestPdfFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Writes `text` into the partial file, or fails after writing part of it.
    static Result write(const QString &partial, const QByteArray &text, bool fails)
    {
        QFile file(partial);
        // A short write counts as a failure, so the caller never sees success for a partly written
        // file.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return Result::failure(QStringLiteral("cannot write the partial file"));
        file.close();
        // The failing case writes and closes the whole file first, so the test shows that even a
        // complete partial file is thrown away when the callback reports failure.
        if (fails)
            return Result::failure(QStringLiteral("the printer stopped"));
        return Result::success();
    }

private slots:
    // The written file takes the mode of the file it replaces, or a new file's
    // mode under the umask (not the owner-only mode of a temporary file).
    void keepsTheModeOfTheFileItReplaces_data()
    {
        QTest::addColumn<int>("oldMode"); // -1: no file before
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("expected");
        // A new file gets 0666 minus the umask: 0666 & ~022 = 0644, and with 077 it is 0600.
        QTest::newRow("new file, umask 022") << -1 << 022 << 0644;
        QTest::newRow("new file, umask 077") << -1 << 077 << 0600;
        QTest::newRow("replaces a 0640 file") << 0640 << 022 << 0640;
        // The umask of 077 would give 0600, so 0666 here shows that a replaced file keeps its old
        // mode and ignores the umask.
        QTest::newRow("replaces a 0666 file") << 0666 << 077 << 0666;
    }
    void keepsTheModeOfTheFileItReplaces()
    {
        QFETCH(int, oldMode);
        QFETCH(int, umask);
        QFETCH(int, expected);
        // The name comes from the data tag, so the rows do not share one target in the common
        // directory.
        const QString target = dir.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
        if (oldMode >= 0) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("older") == 5);
            old.close();
            // chmod runs after the write because QFile creates the file with a mode taken from the
            // current umask.
            QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(oldMode)) == 0);
        }
        // The umask is process-wide. It is put back before any check can return early, so later
        // rows and tests start with the usual umask.
        const mode_t before = ::umask(mode_t(umask));
        const Result run =
            Reports::writeReplacing(target, [](const QString &partial) { return write(partial, "newer", false); });
        ::umask(before);
        QVERIFY_RESULT(run);
        QCOMPARE(contents(target), QByteArray("newer"));
        QCOMPARE(int(modeOf(target)), expected);
        // Partial files carry ".pdf." in their names. QDir::Hidden is needed so that dot-prefixed
        // names are listed too.
        QVERIFY2(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".pdf.")).isEmpty(),
                 "a partial file was left");
    }

    // An export over a symbolic link writes the file it points to; the link stays.
    void writesThroughASymbolicLink()
    {
        const QString real = dir.filePath(QStringLiteral("real.pdf"));
        const QString link = dir.filePath(QStringLiteral("link.pdf"));
        QFile old(real);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("older") == 5);
        old.close();
        QVERIFY(QFile::link(real, link));
        QVERIFY_RESULT(
            Reports::writeReplacing(link, [](const QString &partial) { return write(partial, "newer", false); }));
        // If the link had been replaced by a plain file, the real file would keep "older" and the
        // link would stop being a symlink. The test checks both.
        QVERIFY2(QFileInfo(link).isSymLink(), "the link was replaced by a file");
        QCOMPARE(contents(real), QByteArray("newer"));
    }

    // A write that fails leaves the older file as it was, and no partial file.
    void aFailedWriteLeavesTheOlderFile()
    {
        const QString target = dir.filePath(QStringLiteral("failed.pdf"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("older") == 5);
        old.close();
        const Result run =
            Reports::writeReplacing(target, [](const QString &partial) { return write(partial, "part", true); });
        QVERIFY_FAILURE(run);
        QCOMPARE(run.error(), QStringLiteral("the printer stopped"));
        QCOMPARE(contents(target), QByteArray("older"));
        // The filter uses the target's own name, so partial files left by other tests in the
        // shared directory do not count here.
        QVERIFY2(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("failed.pdf.")).isEmpty(),
                 "a partial file was left");
    }
};

QTEST_GUILESS_MAIN(TestPdfFile)
#include "test_pdffile.moc"
