#include "support/inventoryfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Starts the real program several times in one private session (runtime,
// config and home directories of its own) and watches who keeps running.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir session;

    QString program() const
    {
        return qEnvironmentVariable("HOARDWELL_BINARY_DIR") + QStringLiteral("/hoardwell");
    }

    QStringList lockFiles() const
    {
        return QDir(session.filePath(QStringLiteral("runtime")))
            .entryList({QStringLiteral("hoardwell-*.lock")}, QDir::Files | QDir::Hidden);
    }

    // The process id the lock file names (0 while there is none or it is being written).
    qint64 lockOwner() const
    {
        const QStringList found = lockFiles();
        if (found.isEmpty())
            return 0;
        QFile lock(QDir(session.filePath(QStringLiteral("runtime"))).filePath(found.first()));
        if (!lock.open(QIODevice::ReadOnly))
            return 0;
        return lock.readLine().trimmed().toLongLong();
    }

    void start(QProcess &process, const QString &lockPlace = QString(),
               QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (lockPlace.isEmpty()) {
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.filePath(QStringLiteral("runtime")));
            // At start the program looks there for copies an earlier run left.
            env.insert(QStringLiteral("TMPDIR"), session.filePath(QStringLiteral("temp")));
        } else {
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), lockPlace);
            env.insert(QStringLiteral("TMPDIR"), lockPlace);
        }
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), session.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), session.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(session.path());
        process.setProcessChannelMode(channels);
        process.start(program(), {});
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    }

    // True when a lock file exists within the time limit.
    bool waitForLock(int ms) const
    {
        QElapsedTimer timer;
        timer.start();
        while (lockFiles().isEmpty() && timer.elapsed() < ms)
            QTest::qWait(50);
        return !lockFiles().isEmpty();
    }

    // The process has a handler of its own for SIGTERM (its caught-signal mask
    // in /proc says so).
    static bool catchesSigterm(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        }
        return false;
    }

    // Another process holds the lock on the file at `path`.
    static bool lockedByAnother(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }

    void expectSecondEndsAtOnce()
    {
        QProcess second;
        start(second);
        QVERIFY2(second.waitForFinished(10000), "the second instance kept running");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(program()));
        QVERIFY(QDir(session.path()).mkpath(QStringLiteral("runtime")));
        QVERIFY(QDir(session.path()).mkpath(QStringLiteral("config")));
        QVERIFY(QDir(session.path()).mkpath(QStringLiteral("temp")));
        QFile::setPermissions(session.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void secondInstanceEndsAndStaleLockIsTakenOver()
    {
        QProcess first;
        start(first);
        QVERIFY2(waitForLock(10000), "the first instance took no lock");
        expectSecondEndsAtOnce();
        QCOMPARE(first.state(), QProcess::Running);

        // A crash leaves the lock behind; it must not block the next start.
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QVERIFY2(!lockFiles().isEmpty(), "the killed instance left no lock to test with");

        QProcess third;
        start(third);
        QTRY_VERIFY2_WITH_TIMEOUT(lockOwner() == third.processId(), "the new instance did not take the stale lock",
                                  10000);
        QCOMPARE(third.state(), QProcess::Running);
        expectSecondEndsAtOnce(); // the new instance holds the lock now
        QCOMPARE(third.state(), QProcess::Running);
        third.kill();
        QVERIFY(third.waitForFinished(10000));
    }

    // Told to stop, the program ends in order: it stores its window settings
    // as a close does, and ends by the signal it was sent.
    void terminationSignalEndsInOrder()
    {
        const QString settings = session.filePath(QStringLiteral("config/Tarnwick, LLC/Hoardwell.conf"));
        QFile::remove(settings);
        QProcess only;
        start(only);
        QVERIFY2(waitForLock(10000), "the program took no lock");
        // The handlers come with the window, a moment after the lock; a signal
        // before them would end the program at once. The kernel tells when
        // SIGTERM is caught.
        QTRY_VERIFY2_WITH_TIMEOUT(catchesSigterm(only.processId()), "the program never caught SIGTERM", 20000);
        QVERIFY(::kill(pid_t(only.processId()), SIGTERM) == 0);
        QVERIFY2(only.waitForFinished(10000), "SIGTERM did not end the program");
        QCOMPARE(only.exitStatus(), QProcess::CrashExit);
        QVERIFY2(QFileInfo::exists(settings), "the window settings were not stored");
        QVERIFY2(QSettings(settings, QSettings::IniFormat).contains(QStringLiteral("geometry")),
                 qPrintable(settings));
        QVERIFY2(lockFiles().isEmpty(), "the instance lock was left behind");
    }

    // A copy left by a run that died is taken up at start (the program holds
    // its lock while it asks about it) and never deleted unasked: told to
    // stop with the question still open, the program leaves it as it was.
    void leftCopyIsAskedAboutAndKept()
    {
        const QString temp = session.filePath(QStringLiteral("temp"));
        const QString copy = temp + QStringLiteral("/hoardwell-work-Left01");
        const QString side = copy + QStringLiteral(".origin");
        QString why;
        QVERIFY2(TestSupport::makeInventoryFile(copy, 3, 10, &why), qPrintable(why));
        QVERIFY(TestSupport::writeFile(side, QByteArray("/home/user/house.hwd") + '\0'));
        const QByteArray before = TestSupport::readFile(copy);
        const auto cleanUp = qScopeGuard([&] {
            QFile::remove(copy);
            QFile::remove(side);
        });

        QProcess only;
        start(only);
        QTRY_VERIFY2_WITH_TIMEOUT(catchesSigterm(only.processId()), "the program never caught SIGTERM", 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(lockedByAnother(side), "the program did not take up the copy left behind", 20000);
        QCOMPARE(only.state(), QProcess::Running);
        QVERIFY(::kill(pid_t(only.processId()), SIGTERM) == 0);
        QVERIFY2(only.waitForFinished(10000), "SIGTERM did not end the program while it asked");
        QCOMPARE(TestSupport::filesIn(temp), (QStringList{"hoardwell-work-Left01", "hoardwell-work-Left01.origin"}));
        QCOMPARE(TestSupport::readFile(copy), before);
        QVERIFY2(!lockedByAnother(side), "the lock outlived the program");
    }

    // Nowhere to put the lock: the program still starts.
    void startsWithoutAUsableLockPlace()
    {
        QProcess only;
        start(only, QStringLiteral("/proc"), QProcess::SeparateChannels);
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += only.readAllStandardError()).contains("starting without it"),
                                  said.constData(), 10000);
        // Nothing outside the offscreen window shows that it runs on: a start
        // that gave up after this would end within milliseconds, and the
        // check cannot fail a program that keeps running.
        QVERIFY2(!only.waitForFinished(500), "the program ended without a lock place");
        QCOMPARE(only.state(), QProcess::Running);
        only.kill();
        QVERIFY(only.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
