#include "inventory/inventoryfile.h"
#include "support/inventoryfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// A save killed at any moment leaves the inventory's own name holding the
// complete old file or the complete new one (byte for byte, and sound by
// SQLite's integrity check), with the old file's access
// rights, and the next Open and Save work. A child process saves a real
// inventory of several MB; a preloaded shim kills it with SIGKILL just before
// one disk call after another (every block read and written, the creation,
// the mode change, the flush, the rename and the directory flush).
namespace {

using TestSupport::readFile;

constexpr mode_t privateMode = 0600; // the umask below would give a new file 0644

mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

struct Run {
    int status = 0;
    QString output;
};

// Runs the saving child with the shim preloaded, killed at call `killAt`
// (0: never).
Run save(const QString &work, const QString &target, long killAt)
{
    // Under AddressSanitizer the shim comes before its runtime; say that is
    // meant, keeping the other options the run was given.
    QByteArray sanitizer = "ASAN_OPTIONS=verify_asan_link_order=0";
    QList<QByteArray> environment;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        if (variable.startsWith("ASAN_OPTIONS="))
            sanitizer += ':' + variable.mid(int(qstrlen("ASAN_OPTIONS=")));
        else
            environment << variable;
    }
    environment << QByteArray("LD_PRELOAD=" HOARDWELL_FAULT_SHIM) << "HOARDWELL_KILL_AT=" + QByteArray::number(killAt)
                << sanitizer;
    std::vector<char *> envp;
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArray program(HOARDWELL_SAVE_CHILD);
    QByteArray from = QFile::encodeName(work);
    QByteArray to = QFile::encodeName(target);
    char *argv[] = {program.data(), from.data(), to.data(), nullptr};

    int out[2];
    Run run;
    if (pipe(out) != 0)
        return run;
    const pid_t pid = fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execve(argv[0], argv, envp.data());
        _exit(127);
    }
    ::close(out[1]);
    QByteArray text;
    run.status = TestSupport::collectChild(pid, out[0], &text);
    run.output = QString::fromLocal8Bit(text).trimmed();
    return run;
}

} // namespace

class TestSaveCrash : public QObject
{
    Q_OBJECT

    // In memory where the machine offers it: a kill needs no disk flush to
    // show its damage, and 200 flushed saves of several MB would be slow.
    QTemporaryDir m_dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                            ? QStringLiteral("/dev/shm/test_savecrash-XXXXXX")
                            : QDir::tempPath() + QStringLiteral("/test_savecrash-XXXXXX")};
    QString m_work;
    QString m_target;
    QByteArray m_old;
    QByteArray m_new;
    long m_calls = 0;

    // The target as the user had it before the save: the old file, private.
    bool resetTarget()
    {
        for (const QString &leftover : InventoryFile::leftoversOf(m_target))
            QFile::remove(leftover);
        return TestSupport::writeFile(m_target, m_old)
               && ::chmod(QFile::encodeName(m_target).constData(), privateMode) == 0;
    }

    // Reads the target into one buffer kept for the whole run (fresh memory
    // for every point would make the run slow on virtual machines).
    QByteArray m_read;
    qint64 readTarget()
    {
        if (m_read.size() <= m_new.size())
            m_read.resize(qMax(m_old.size(), m_new.size()) + 1);
        QFile file(m_target);
        return file.open(QIODevice::ReadOnly) ? file.read(m_read.data(), m_read.size()) : -1;
    }

private slots:
    void initTestCase()
    {
        ::umask(022);
        QVERIFY(m_dir.isValid());
        m_work = m_dir.filePath(QStringLiteral("work.db"));
        m_target = m_dir.filePath(QStringLiteral("house.hwd"));
        const QString old = m_dir.filePath(QStringLiteral("old.db"));
        QString why;
        QVERIFY2(TestSupport::makeInventoryFile(old, 1200, 2600, &why), qPrintable(why));
        QVERIFY2(TestSupport::makeInventoryFile(m_work, 1800, 2600, &why), qPrintable(why));
        m_old = readFile(old);
        m_new = readFile(m_work);
        QVERIFY2(m_new.size() > 6 * 1024 * 1024, "the new inventory should be several MB");
        QCOMPARE(TestSupport::integrityCheck(old), QStringLiteral("ok"));
        QCOMPARE(TestSupport::integrityCheck(m_work), QStringLiteral("ok"));
        QVERIFY(m_old != m_new);
    }

    // Unkilled, the child saves and says how many disk calls that took.
    void saveRunsToTheEnd()
    {
        QVERIFY(resetTarget());
        const Run run = save(m_work, m_target, 0);
        QVERIFY2(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0,
                 qPrintable(QStringLiteral("status %1: %2").arg(run.status).arg(run.output)));
        m_calls = run.output.section(QLatin1Char('\n'), 0, 0).toLong();
        QVERIFY2(m_calls >= 100, qPrintable(QStringLiteral("only %1 disk calls to kill at").arg(m_calls)));
        QVERIFY(readFile(m_target) == m_new);
        QCOMPARE(modeOf(m_target), privateMode);
    }

    void killedAtEveryCall()
    {
        QVERIFY2(m_calls > 0, "saveRunsToTheEnd must run first");
        int oldFound = 0;
        int newFound = 0;
        for (long point = 1; point <= m_calls; ++point) {
            const QString at = QStringLiteral("killed before disk call %1 of %2").arg(point).arg(m_calls);
            QVERIFY2(resetTarget(), qPrintable(at));
            const Run run = save(m_work, m_target, point);
            QVERIFY2(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL,
                     qPrintable(at + QStringLiteral(": the child was not killed (status %1, %2)")
                                         .arg(run.status)
                                         .arg(run.output)));

            // The inventory's name holds one whole file or the other.
            const qint64 size = readTarget();
            const QByteArrayView found(m_read.constData(), size);
            const bool isOld = found == QByteArrayView(m_old);
            const bool isNew = !isOld && found == QByteArrayView(m_new);
            QVERIFY2(isOld || isNew, qPrintable(at + QStringLiteral(": the file is torn (%1 bytes)").arg(size)));
            (isOld ? oldFound : newFound)++;
            QVERIFY2(TestSupport::integrityCheck(m_target) == QLatin1String("ok"), qPrintable(at));
            QVERIFY2(modeOf(m_target) == privateMode,
                     qPrintable(at + QStringLiteral(": mode %1").arg(modeOf(m_target), 0, 8)));

            // A half-written copy is never readable by more people than the file.
            const QStringList leftovers = InventoryFile::leftoversOf(m_target);
            for (const QString &leftover : leftovers)
                QVERIFY2((modeOf(leftover) & 077) == 0,
                         qPrintable(at + QStringLiteral(": %1 has mode %2").arg(leftover).arg(modeOf(leftover), 0, 8)));

            // The next Open names any leftover and opens the inventory whole;
            // the next Save works. (Every tenth point keeps the run short.)
            if (point % 10 == 0 || point == m_calls) {
                const Expected<InventoryFile::WorkingCopy> copy = InventoryFile::copyOf(m_target);
                QVERIFY2(copy.kind() == Result::None && copy->damage.isEmpty(),
                         qPrintable(at + QStringLiteral(": ") + copy.error() + copy->damage));
                QVERIFY2(copy->leftovers == leftovers, qPrintable(at + QStringLiteral(": leftovers not named")));
                const InventoryFile::Result saved = InventoryFile::writeFile(m_work, m_target);
                QVERIFY2(saved.ok(), qPrintable(at + QStringLiteral(": next save: ") + saved.error()));
                QVERIFY2(readFile(m_target) == m_new, qPrintable(at));
                QVERIFY2(modeOf(m_target) == privateMode, qPrintable(at));
            }
        }
        // Both outcomes must occur, or the points missed the rename.
        QVERIFY2(oldFound > 0 && newFound > 0,
                 qPrintable(QStringLiteral("old file %1 times, new file %2 times").arg(oldFound).arg(newFound)));
        qInfo("%ld kill points: old file %d times, new file %d times", m_calls, oldFound, newFound);
    }
};

QTEST_GUILESS_MAIN(TestSaveCrash)
#include "test_savecrash.moc"
