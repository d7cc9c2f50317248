// The e-mail transfer as the backup page sees it: progress by the bytes sent,
// from the start, one verdict, success only after the server took the
// message, memory that does not grow with the attachment, and the progress
// values a bar can show for any size.
#include "backup/mailtransfer.h"
#include "backup/transferprogress.h"
#include "peers/pythonsmtppeer.h"
#include "peers/scriptedsmtpserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

Q_DECLARE_METATYPE(Transfer::Failure)

namespace {

const QString user = QStringLiteral("owner");
const QString password = QStringLiteral("right one");

// Everything one transfer told its owner.
struct Outcome {
    QList<QPair<qint64, qint64>> progress;
    QList<Transfer::Failure> verdicts;
    QString reason;
    bool finishedInsideStart = false;
};

// The peak resident size of this process so far, in KiB; `reset` starts a
// new peak from the current size.
qint64 peakResidentKiB(bool reset)
{
    if (reset) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return -1;
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Runs the transfer to its verdict; `cancelWhen`, when given, cancels it as
// soon as it holds.
Outcome runTransfer(MailTransfer &transfer, const std::function<bool()> &cancelWhen = {}, int timeoutMs = 15000)
{
    Outcome out;
    bool starting = true;
    const QMetaObject::Connection progressed = QObject::connect(
        &transfer, &Transfer::progress, &transfer, [&](qint64 done, qint64 total) { out.progress.append({done, total}); });
    const QMetaObject::Connection ended =
        QObject::connect(&transfer, &Transfer::finished, &transfer, [&](Transfer::Failure f, const QString &why) {
            out.verdicts << f;
            out.reason = why;
            out.finishedInsideStart = starting;
        });
    transfer.start();
    starting = false;
    const QDeadlineTimer deadline(timeoutMs);
    if (cancelWhen) {
        while (!cancelWhen() && !deadline.hasExpired())
            QTest::qWait(10);
        transfer.cancel();
    }
    while (out.verdicts.isEmpty() && !deadline.hasExpired())
        QTest::qWait(10);
    // A second verdict would show here; no signal says there is none to come
    // (see TestSupport::runTransfer). The wait cannot fail a sound transfer.
    QTest::qWait(200);
    QObject::disconnect(progressed);
    QObject::disconnect(ended);
    return out;
}

} // namespace

class TestMailTransfer : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    PythonSmtpPeer peer;
    QString copyPath;
    QByteArray copyBytes;

    MailDestination destination(quint16 port, const QString &pass = password) const
    {
        return MailDestination{QStringLiteral("owner@example.org"), false, QStringLiteral("127.0.0.1"),
                               QString::number(port), user, pass};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(dir.filePath("mail")));
        QVERIFY2(peer.start(dir.filePath("mail"), user, password), qPrintable(peer.log()));
        copyPath = dir.filePath(QStringLiteral("copy.hwd"));
        copyBytes.resize(70000);
        for (char &c : copyBytes)
            c = char(QRandomGenerator::global()->bounded(256));
        QFile copy(copyPath);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(copyBytes);
    }

    void deliversWithProgressFromTheStartAndOneVerdict()
    {
        MailTransfer transfer(destination(peer.port()), copyPath, QStringLiteral("b.hwd"), nullptr);
        const Outcome out = runTransfer(transfer);
        QVERIFY2(out.verdicts == QList<Transfer::Failure>{Transfer::Failure::None},
                 qPrintable(out.reason + "\n" + peer.log()));
        QVERIFY(!out.progress.isEmpty());
        const qint64 total = out.progress.first().second;
        // Every byte of the dialogue counts: the Base64 of the copy and more.
        QVERIFY2(total > copyBytes.size() * 4 / 3, qPrintable(QString::number(total)));
        QVERIFY2(out.progress.first().first < total / 100,
                 qPrintable(QStringLiteral("first progress %1 of %2").arg(out.progress.first().first).arg(total)));
        qint64 last = 0;
        for (const auto &p : out.progress) {
            QCOMPARE(p.second, total);
            QVERIFY2(p.first >= last, "progress went back");
            last = p.first;
        }
        QCOMPARE(last, total);
        QVERIFY(QFile::exists(dir.filePath("mail/mail-1.eml")));
    }

#ifndef HOARDWELL_SANITIZED // AddressSanitizer keeps freed memory in quarantine: its peak says nothing here
    // A large copy is read and encoded a block at a time: the process does not
    // hold it, nor its Base64, while it goes out.
    void largeCopyKeepsMemorySmall()
    {
        const qint64 size = 24 * 1000 * 1000;
        const QString large = dir.filePath(QStringLiteral("large.hwd"));
        {
            QFile file(large);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray block(1 << 20, Qt::Uninitialized);
            for (qint64 written = 0; written < size; written += block.size()) {
                QRandomGenerator(quint32(written)).fillRange(reinterpret_cast<quint32 *>(block.data()),
                                                             block.size() / 4);
                QVERIFY(file.write(block.left(qMin<qint64>(block.size(), size - written))) > 0);
            }
        }
        QVERIFY(QDir().mkpath(dir.filePath("large-mail")));
        PythonSmtpPeer unlimited;
        unlimited.setSizeLimit(0);
        QVERIFY2(unlimited.start(dir.filePath("large-mail"), user, password), qPrintable(unlimited.log()));

        const qint64 before = peakResidentKiB(true);
        QVERIFY2(before > 0, "no VmHWM in /proc/self/status");
        MailTransfer transfer(destination(unlimited.port()), large, QStringLiteral("large.hwd"), nullptr);
        const Outcome out = runTransfer(transfer, {}, 120000);
        QVERIFY2(out.verdicts == QList<Transfer::Failure>{Transfer::Failure::None},
                 qPrintable(out.reason + "\n" + unlimited.log()));
        const qint64 grownKiB = peakResidentKiB(false) - before;
        // A new thread and TLS set-up cost some 6 MiB whatever the size; the copy
        // alone would be 23,400 KiB, its Base64 and the message far more.
        QVERIFY2(grownKiB < 12 * 1024, qPrintable(QStringLiteral("the peak grew by %1 KiB").arg(grownKiB)));
        QVERIFY2(QFileInfo(dir.filePath("large-mail/mail-1.eml")).size() > size * 4 / 3, "the mail is not whole");
    }
#endif

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Transfer::Failure>("failure");
        QTest::addColumn<QString>("reasonHas");
        QTest::newRow("wrong password") << "password" << Transfer::Failure::Other << "535";
        QTest::newRow("nobody listens") << "closed" << Transfer::Failure::Connect << "Could not connect";
        QTest::newRow("copy cannot be read") << "nofile" << Transfer::Failure::Other << "missing.hwd";
        QTest::newRow("hang-up before the 250 to the message") << "hangup" << Transfer::Failure::Other
                                                               << "closed the connection";
    }

    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(Transfer::Failure, failure);
        QFETCH(QString, reasonHas);
        ScriptedSmtpServer scripted;
        QVERIFY(scripted.listen());
        scripted.setHangUpAfter(8);
        quint16 port = peer.port();
        QString path = copyPath;
        QString pass = password;
        if (kind == QLatin1String("password")) {
            pass = QStringLiteral("wrong");
        } else if (kind == QLatin1String("closed")) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort(); // free again once probe goes
        } else if (kind == QLatin1String("nofile")) {
            path = dir.filePath(QStringLiteral("missing.hwd"));
        } else {
            port = scripted.port();
        }
        MailTransfer transfer(destination(port, pass), path, QStringLiteral("b.hwd"), nullptr);
        const Outcome out = runTransfer(transfer);
        QVERIFY2(out.verdicts == QList<Transfer::Failure>{failure},
                 qPrintable(QStringLiteral("%1 verdict(s), reason: %2").arg(out.verdicts.size()).arg(out.reason)));
        QVERIFY2(out.reason.contains(reasonHas), qPrintable(out.reason));
        QVERIFY2(!out.finishedInsideStart, "the verdict came from inside start()");
    }

    void cancelGivesOneCancelledVerdict()
    {
        QTcpServer silent; // accepts, never greets
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        MailTransfer transfer(destination(silent.serverPort()), copyPath, QStringLiteral("b.hwd"), nullptr);
        // Cancelled while it waits for the greeting.
        const Outcome out = runTransfer(transfer, [&silent] { return silent.hasPendingConnections(); });
        QCOMPARE(out.verdicts, QList<Transfer::Failure>{Transfer::Failure::Cancelled});
        QVERIFY(out.progress.isEmpty());
        int later = 0;
        QObject::connect(&transfer, &Transfer::finished, &transfer, [&later] { ++later; });
        transfer.cancel(); // a second cancel says nothing more; the first gave its verdict before it returned
        QCOMPARE(later, 0);
    }

    void progressScale_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("value");
        const qint64 gb = 1024LL * 1024 * 1024;
        QTest::newRow("unknown total") << qint64(0) << qint64(0) << 0;
        QTest::newRow("first step of nine") << qint64(1) << qint64(9) << 111;
        QTest::newRow("last step of nine") << qint64(9) << qint64(9) << 1000;
        QTest::newRow("half of 3 GB") << 3 * gb / 2 << 3 * gb << 500;
        QTest::newRow("just past 2 GB of 4 GB") << 2 * gb + 1 << 4 * gb << 500;
        QTest::newRow("one byte short of 5 GB") << 5 * gb - 1 << 5 * gb << 999;
        QTest::newRow("half of 16 PB") << 8 * 1024 * 1024 * gb << 16 * 1024 * 1024 * gb << 500;
        QTest::newRow("past the total") << qint64(11) << qint64(10) << 1000;
        QTest::newRow("negative") << qint64(-5) << qint64(10) << 0;
    }

    void progressScale()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(int, value);
        QCOMPARE(scaledTransferProgress(done, total), value);
    }
};

QTEST_GUILESS_MAIN(TestMailTransfer)
#include "test_mailtransfer.moc"
