// The backup wizard's file-name page while it sends, through the real wizard
// against real servers on 127.0.0.1: a large e-mail leaves the window free
// and its progress starts at 0; each failure box keeps its sentence and says
// why on its second line, never with a secret in it or in any trace; and no
// progress dialog stays visible behind a failure box.
#include "gui/backup/backupwizard.h"
#include "peers/pythonsmtppeer.h"
#include "peers/uploadpeers.h"
#include "support/heartbeat.h"
#include "support/isolation.h"
#include "support/transferrun.h"
#include "wizarddriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace BackupTest;

namespace {

const QString address = QStringLiteral("owner@example.org");
const QString user = QStringLiteral("owner");
const QString password = QStringLiteral("Pa55-w0rd-of-the-owner");
const QString accessKey = QStringLiteral("AKIAHOARDWELLTEST");
const QString secretKey = QStringLiteral("s3lf8f/T0a+a5vo=usjfu");
const QString bucket = QStringLiteral("family-inventory");
// The expected box sentence for every e-mail row; failureBoxFault and boxSentence compare it with
// what each box showed.
const QString emailSentence = QStringLiteral("Email|Unable to send email! Please check that the data is correct.");
const QString storageSentence = QStringLiteral("Storage|Unable to send file! Please check that the data is correct.");

// A port below 10000 (the e-mail page takes four digits) where nothing listens.
quint16 freePortBelow10000()
{
    // Each try binds a random port from 2000 to 9999 on localhost and returns it; the probe is
    // destroyed on return, so nothing is left listening there.
    for (int attempt = 0; attempt < 200; ++attempt) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, quint16(QRandomGenerator::global()->bounded(2000, 10000))))
            return probe.serverPort();
    }
    // After 200 failed binds, 0 tells prepareServer that no port was found, and the row fails with
    // that reason.
    return 0;
}

} // namespace

class TestBackupTransferPage : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // A 20000-byte file made once in initTestCase and sent by every row of both data-driven tests.
    QString copyPath;
    // Replaced by each startMail and destroyed in cleanup, so every row gets a server of its own.
    std::unique_ptr<PythonSmtpPeer> mailPeer;
    std::unique_ptr<PythonPeer> storagePeer;
    // Stays 0 for storage rows and whenever the mail server could not be started.
    quint16 mailPort = 0;

    // Starts an aiosmtpd for this test function; `how` names its kind.
    QString startMail(const QString &how)
    {
        // A random folder name keeps each server's received mail apart inside the shared temporary
        // directory.
        const QString mails = dir.filePath(QStringLiteral("mail-%1").arg(QRandomGenerator::global()->generate()));
        QDir().mkpath(mails);
        mailPeer = std::make_unique<PythonSmtpPeer>();
        // Keeps the server's port to four digits, as the e-mail page requires.
        mailPeer->setMaxPort(9999);
        QString certificate, key;
        // Kinds that match no branch, such as "wrong password", get a plain server; the wrong
        // password is typed later by fillFor.
        if (how == QLatin1String("untrusted certificate")) {
            certificate = dir.filePath(QStringLiteral("self-signed.pem"));
            key = dir.filePath(QStringLiteral("self-signed.key"));
            QString error;
            if (!makeTestCertificate(certificate, key, error))
                return error;
        } else if (how == QLatin1String("refused recipient")) {
            mailPeer->setRefusedRecipient(address);
        } else if (how == QLatin1String("message too large")) {
            // 4096 bytes is far below the 20000-byte copy, so the message is refused, which the
            // row expects as reply 552.
            mailPeer->setSizeLimit(4096);
        } else if (how == QLatin1String("no size limit")) {
            mailPeer->setSizeLimit(0);
        }
        // Certificate and key stay empty except for the untrusted-certificate row; an empty result
        // means started, otherwise the server's log is the reason.
        return mailPeer->start(mails, user, password, certificate, key) ? QString() : mailPeer->log();
    }

    QString startStorage()
    {
        const QString objects = dir.filePath(QStringLiteral("objects"));
        // Objects stored by an earlier row are removed, because the folder path is the same for
        // every row.
        QDir(objects).removeRecursively();
        QDir().mkpath(objects);
        storagePeer = std::make_unique<PythonPeer>();
        StoragePeerOptions options;
        options.dir = objects;
        options.access = accessKey;
        options.secret = secretKey;
        options.bucket = bucket;
        options.serviceHost = storageServiceHost(BackupMethod::S3);
        if (!startStoragePeer(*storagePeer, options))
            return storagePeer->log();
        // Written after the start because the port is known only then, and again on every row
        // because init clears all settings.
        QSettings().setValue(QStringLiteral("s3.endpoint"), QStringLiteral("http://127.0.0.1:%1").arg(storagePeer->port()));
        return QString();
    }

    QString peerLogs() const
    {
        // Both logs joined, so cleanup can print whatever either server wrote when a test failed.
        return (mailPeer ? mailPeer->log() : QString()) + (storagePeer ? storagePeer->log() : QString());
    }

    // Brings a wizard on `copy` to the file-name page, the row's way.
    void fillFor(QWizard &wizard, const QString &how)
    {
        // Any tag starting with "storage" goes the S3 way; only the wrong-secret row types the
        // secret with an extra 'x'.
        if (how.startsWith(QLatin1String("storage"))) {
            chooseMethod(wizard, BackupMethod::S3);
            fillStoragePage(wizard, BackupMethod::S3, accessKey,
                            how == QLatin1String("storage, wrong secret") ? secretKey + QLatin1Char('x') : secretKey,
                            bucket);
        } else {
            chooseMethod(wizard, BackupMethod::Email);
            // The TLS flag is set only for the untrusted-certificate row, and only the
            // wrong-password row types password plus 'x'.
            fillEmailPage(wizard, mailPort, how == QLatin1String("untrusted certificate"), user,
                          how == QLatin1String("wrong password") ? password + QLatin1Char('x') : password, address);
        }
        // Leaves the credentials page for the file-name page, where sendFromNamePage starts.
        wizard.next();
    }

    // Sets up the row's server (and `mailPort` for the e-mail page); empty,
    // or why it could not.
    QString prepareServer(const QString &how)
    {
        mailPort = 0;
        // No server is started; the endpoint points at an unused port, so the send must fail with
        // a refused connection.
        if (how == QLatin1String("storage, nothing listening")) {
            QSettings().setValue(QStringLiteral("s3.endpoint"),
                                 QStringLiteral("http://127.0.0.1:%1").arg(TestSupport::unusedPort()));
            return QString();
        }
        if (how.startsWith(QLatin1String("storage")))
            return startStorage();
        if (how == QLatin1String("nothing listening")) {
            // A port where nothing listens becomes the e-mail page's port, so the mail send is
            // refused as well.
            mailPort = freePortBelow10000();
            return mailPort ? QString() : QStringLiteral("no free port below 10000");
        }
        const QString why = startMail(how);
        mailPort = why.isEmpty() ? mailPeer->port() : 0;
        return why;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Settings go into the temporary directory, so writes such as the endpoint never reach the
        // user's own settings.
        TestSupport::isolateSettings(dir.filePath(QStringLiteral("settings")));
        copyPath = dir.filePath(QStringLiteral("copy.hwd"));
        QFile copy(copyPath);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        // 20000 bytes of one letter: enough to exceed the 4096-byte limit of the message-too-large
        // row.
        copy.write(QByteArray(20000, 'i'));
    }

    // Runs before every data row as well, so an endpoint or page value from one row cannot leak
    // into the next.
    void init() { QSettings().clear(); }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "server logs:\n" + peerLogs();
        // Destroying both peers leaves the next row to start its own.
        mailPeer.reset();
        storagePeer.reset();
    }

    // A 24 MB inventory by e-mail: the progress dialog shows at once and
    // starts near 0, and the window's thread never stops for 100 ms or more
    // (a heartbeat on it measures every gap) while the message is built,
    // encoded and sent.
    void largeEmailLeavesTheWindowFree()
    {
        const QString large = dir.filePath(QStringLiteral("large.hwd"));
        {
            QFile file(large);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 24 blocks of 1 MiB (1 << 20 bytes) make the 24 MB file; each block is refilled from
            // seed i, so the content is random but the same on every run.
            QByteArray block(1 << 20, Qt::Uninitialized);
            for (int i = 0; i < 24; ++i) {
                // The block size divided by 4 gives 262144 words of 32 bits, which exactly fill
                // the block.
                QRandomGenerator(quint32(i)).fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
                QCOMPARE(file.write(block), qint64(block.size()));
            }
        }
        const QString why = startMail(QStringLiteral("no size limit"));
        QVERIFY2(why.isEmpty(), qPrintable(why));

        BackupWizard wizard(large);
        wizard.show();
        chooseMethod(wizard, BackupMethod::Email);
        fillEmailPage(wizard, mailPeer->port(), false, user, password, address);
        wizard.next();
        setText(wizard, "file.filename", QStringLiteral("large.hwd"));

        QElapsedTimer sinceNext;
        qint64 shownAfter = -1;
        // -2 marks "never seen", which differs from the dialog's own -1 for an empty bar.
        int firstValue = -2;
        int maximum = 0;
        QSet<int> values;
        QTimer look;
        // Polled every 5 ms, so showing within 100 ms and at least five distinct values can be
        // measured.
        look.setInterval(5);
        connect(&look, &QTimer::timeout, this, [&] {
            const qint64 now = sinceNext.elapsed();
            auto *dialog = wizard.findChild<QProgressDialog *>();
            if (!dialog || !dialog->isVisible())
                return;
            // The first visible poll records the delay, the first value and the maximum; later
            // polls only add values.
            if (shownAfter < 0) {
                shownAfter = now;
                firstValue = dialog->value(); // -1 until the first figure: an empty bar
                maximum = dialog->maximum();
            }
            // A set counts distinct values, so a bar that jumps straight to its end gives too few.
            values << dialog->value();
        });
        MessageBoxWatcher boxes;
        sinceNext.start();
        look.start();
        // next() returns only after the send has ended; the look timer runs meanwhile only if the
        // window's thread keeps handling events, and the heartbeat records the longest gap in that
        // handling.
        const qint64 longestGap = [&wizard] {
            const TestSupport::Heartbeat heartbeat;
            wizard.next();
            return heartbeat.longestGap();
        }();
        look.stop();

        // Reaching the conclusion page means the send succeeded; otherwise the boxes seen are
        // printed.
        QVERIFY2(wizard.currentId() == BackupWizard::Conclusion, qPrintable(boxes.seen.join('\n')));
        QVERIFY2(shownAfter >= 0 && shownAfter < 100,
                 qPrintable(QStringLiteral("the progress dialog showed after %1 ms").arg(shownAfter)));
        // With a maximum of 1000, the first value may be at most 50, that is 5%; the empty bar's
        // -1 also passes.
        QVERIFY2(firstValue <= maximum / 20,
                 qPrintable(QStringLiteral("the first progress seen was %1 of %2").arg(firstValue).arg(maximum)));
        QVERIFY2(values.size() >= 5, qPrintable(QStringLiteral("the bar took only %1 values").arg(values.size())));
        QVERIFY2(longestGap < 100,
                 qPrintable(QStringLiteral("the window's thread stopped for %1 ms").arg(longestGap)));
    }

    void failureBoxSaysWhy_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("because"); // in the second line, any case
        // Tags must match the kind strings tested in startMail, prepareServer and fillFor; the
        // codes are the standard SMTP replies for failed authentication, unavailable mailbox and
        // exceeded storage.
        QTest::newRow("untrusted certificate") << emailSentence << "certificate";
        QTest::newRow("wrong password") << emailSentence << "535";
        QTest::newRow("refused recipient") << emailSentence << "550";
        QTest::newRow("message too large") << emailSentence << "552";
        QTest::newRow("nothing listening") << emailSentence << "refused";
        // 403 is HTTP Forbidden, which a request signed with a wrong secret is expected to get.
        QTest::newRow("storage, wrong secret") << storageSentence << "403";
        QTest::newRow("storage, nothing listening") << storageSentence << "refused";
    }

    void failureBoxSaysWhy()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, because);
        // The data tag itself names how the server is set up and how the pages are filled.
        const QString how = QString::fromLatin1(QTest::currentDataTag());
        const QString why = prepareServer(how);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        // Held in an optional so the capture can end right after its text is read, before any
        // check runs.
        std::optional<TestSupport::TraceCapture> trace(std::in_place, QStringLiteral("hoardwell.*"));
        BackupWizard wizard(copyPath);
        wizard.show();
        fillFor(wizard, how);
        const NamePageRun run = sendFromNamePage(wizard, QStringLiteral("house.hwd"));
        const QString traced = trace->text();
        trace.reset();

        // After a failure the wizard must stay on the file-name page rather than move to the
        // conclusion.
        QCOMPARE(run.endedOn, int(BackupWizard::Filename));
        const QString fault = failureBoxFault(run.boxes, sentence);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Only the first box is checked for the reason, on its second line as boxReason returns
        // it.
        const QString reason = boxReason(run.boxes.first());
        QVERIFY2(reason.contains(because, Qt::CaseInsensitive), qPrintable(reason));
        // No secret in the box nor in any trace line: not as typed, not in
        // Base64 as AUTH LOGIN sends it, not the Authorization header.
        for (const QString &secret : {password, QString::fromLatin1(password.toLatin1().toBase64()),
                                      password + QLatin1Char('x'), QString::fromLatin1((password + 'x').toLatin1().toBase64()),
                                      secretKey, QStringLiteral("AWS ") + accessKey + QLatin1Char(':')}) {
            QVERIFY2(!run.boxes.first().contains(secret), qPrintable(run.boxes.first()));
            QVERIFY2(!traced.contains(secret), qPrintable(QStringLiteral("a secret in the trace:\n") + traced));
        }
    }

    // Each box is held open past the time after which a progress dialog
    // shows itself (its minimum duration), so one left behind would be seen.
    void noProgressDialogBehindTheBox_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::newRow("nothing listening") << emailSentence;
        QTest::newRow("wrong password") << emailSentence;
        QTest::newRow("storage, wrong secret") << storageSentence;
    }

    void noProgressDialogBehindTheBox()
    {
        QFETCH(QString, sentence);
        const QString how = QString::fromLatin1(QTest::currentDataTag());
        const QString why = prepareServer(how);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        BackupWizard wizard(copyPath);
        wizard.show();
        fillFor(wizard, how);
        // The minimum duration plus 500 ms; with Qt's default of 4000 ms, each box stays open for
        // 4500 ms.
        const int hold = QProgressDialog().minimumDuration() + 500;
        const NamePageRun run = sendFromNamePage(wizard, QStringLiteral("house.hwd"), hold);
        // Exactly one failure box must come from a single send.
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(boxSentence(run.boxes.first()), sentence);
        // One flag per box, which must be false: no progress dialog was visible while that box was
        // open.
        QVERIFY2(run.progressBehind == QList<bool>{false}, "the progress dialog showed behind the failure box");
    }
};

// Creates the application object that the wizard's widgets need and runs every private slot as a
// test.
QTEST_MAIN(TestBackupTransferPage)
#include "test_backuptransferpage.moc"
