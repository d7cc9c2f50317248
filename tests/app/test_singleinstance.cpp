#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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
