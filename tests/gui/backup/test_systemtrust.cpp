// TLS servers as a user's system trusts them: through the system's
// certificate store, with nothing handed to the program. Run by CTest
// through tests/peers/with-system-ca.sh, which puts a test CA into
// /etc/ssl/certs inside a private mount namespace; the backup wizard then
// sends over TLS to servers whose certificates that CA signed.
#include "gui/backup/backupwizard.h"
#include "peers/pythonsmtppeer.h"
#include "peers/uploadpeers.h"
#include "support/isolation.h"
#include "wizarddriver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

using namespace BackupTest;

namespace {

// The same credentials and bucket go to the test peer and to the wizard's pages, so the peer
// accepts what the wizard sends and the test checks only the TLS trust.
const QString user = QStringLiteral("owner");
const QString password = QStringLiteral("pa55 w0rd");
const QString accessKey = QStringLiteral("AKIAHOARDWELLTEST");
const QString secretKey = QStringLiteral("s3lf8f/T0a+a5vo=usjfu");
const QString bucket = QStringLiteral("family-inventory");

// Gives an empty array when the file cannot be opened, so a missing stored object compares unequal
// to the non-empty copy instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Its members are shared by both test functions: the temporary directory holds the settings, the
// copy to back up, the mail directories and the untrusted certificate, and it lasts for the whole
// run.
class TestSystemTrust : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The directory the wrapper script names; it holds ca.pem, server.pem and server.key, which
    // the trusted server rows use.
    QString caDir;
    // The file the wizard backs up, and the bytes written into it; each test compares what reached
    // its peer with copyBytes.
    QString copyPath;
    QByteArray copyBytes;

    // One mail directory per data row, named after the row's tag, so the untrusted row's check for
    // no .eml files cannot see mail that the trusted row received.
    QString mailDir(const QString &name) const { return dir.filePath(QStringLiteral("mail-") + name); }

private slots:
    void initTestCase()
    {
        // The wrapper script sets this variable when it cannot put the CA in place, and its text
        // becomes the reason for the skip.
        const QString skip = qEnvironmentVariable("HOARDWELL_SYSTEM_CA_SKIP");
        if (!skip.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no system-trusted test CA: ") + skip));
        // An empty value means the test was started without the wrapper; QVERIFY2 in initTestCase
        // then fails the whole run before any server starts.
        caDir = qEnvironmentVariable("HOARDWELL_SYSTEM_CA_DIR");
        QVERIFY2(!caDir.isEmpty(), "run this test through tests/peers/with-system-ca.sh");
        const QList<QSslCertificate> ca = QSslCertificate::fromPath(QDir(caDir).filePath(QStringLiteral("ca.pem")));
        // ca.pem must hold exactly one certificate, so ca.first() is the CA that the check below
        // looks for in the system store.
        QCOMPARE(ca.size(), 1);
        // The store as Qt reads it holds the CA: the bind mount took.
        QVERIFY2(QSslConfiguration::systemCaCertificates().contains(ca.first()),
                 "the test CA is not in /etc/ssl/certs as this process sees it");

        QVERIFY(dir.isValid());
        // Settings are redirected into the temporary directory before anything reads QSettings, so
        // the s3.endpoint value written later lands there.
        TestSupport::isolateSettings(dir.filePath(QStringLiteral("settings")));
        copyPath = dir.filePath(QStringLiteral("copy.hwd"));
        // 300 KiB (307,200 bytes) whose values vary by position: i = 1 gives 131, i = 2 gives 262
        // & 0xff = 6. A lost, doubled or reordered block then shows up in the byte comparison.
        copyBytes.resize(300 * 1024);
        for (int i = 0; i < copyBytes.size(); ++i)
            copyBytes[i] = char((i * 131 + i / 977) & 0xff);
        QFile copy(copyPath);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        // QFile::write returns the count written, so a short write fails here rather than as an
        // attachment mismatch later.
        QCOMPARE(copy.write(copyBytes), qint64(copyBytes.size()));
    }

    // Clearing before each test function keeps values the wizard saved in one test from prefilling
    // the pages of the next.
    void init() { QSettings().clear(); }

    void emailOverTls_data()
    {
        QTest::addColumn<bool>("systemTrusted");
        QTest::newRow("certificate of the system's CA") << true;
        QTest::newRow("certificate of a CA the system does not know") << false;
    }

    // The e-mail goes through when the system trusts the server, and only then.
    void emailOverTls()
    {
        QFETCH(bool, systemTrusted);
        QString certificate = QDir(caDir).filePath(QStringLiteral("server.pem"));
        QString key = QDir(caDir).filePath(QStringLiteral("server.key"));
        // For the untrusted row a fresh certificate is made here, outside the CA in the system
        // store, so the server presents a chain the system does not know.
        if (!systemTrusted) {
            certificate = dir.filePath(QStringLiteral("stranger.pem"));
            key = dir.filePath(QStringLiteral("stranger.key"));
            QString error;
            QVERIFY2(makeTestCertificate(certificate, key, error), qPrintable(error));
        }
        const QString mails = mailDir(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(mails));
        PythonSmtpPeer peer;
        peer.setMaxPort(9999); // the port edit takes four digits
        // The peer serves the chosen certificate and key and writes each received mail into
        // `mails`; its log is the failure message.
        QVERIFY2(peer.start(mails, user, password, certificate, key), qPrintable(peer.log()));

        BackupWizard wizard(copyPath);
        wizard.show();
        chooseMethod(wizard, BackupMethod::Email);
        // TLS is ticked, so the wizard's only way to the server is the TLS handshake that the
        // system store must accept.
        fillEmailPage(wizard, peer.port(), true, user, password);
        wizard.next();
        const NamePageRun run = sendFromNamePage(wizard, QStringLiteral("house.hwd"));
        // The boxes the wizard showed and the peer's log are joined into one text that every
        // failing check below prints.
        const QString said = run.boxes.join(QLatin1Char('\n')) + QLatin1Char('\n') + peer.log();
        if (!systemTrusted) {
            // An untrusted server keeps the wizard on the file-name page with one box naming the
            // certificate, and no .eml file is written.
            QVERIFY2(run.endedOn == BackupWizard::Filename, qPrintable(said));
            QCOMPARE(run.boxes.size(), 1);
            QVERIFY2(run.boxes.first().contains(QLatin1String("certificate"), Qt::CaseInsensitive), qPrintable(said));
            QVERIFY(QDir(mails).entryList({QStringLiteral("*.eml")}).isEmpty());
            return;
        }
        QVERIFY2(run.endedOn == BackupWizard::Conclusion, qPrintable(said));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(said));
        QByteArray output;
        QString error;
        // parse_mail.py turns the first stored mail into JSON; the mail must hold two parts, and
        // the second part's base64 payload is the attachment.
        QVERIFY2(runPeerScript(QStringLiteral("parse_mail.py"), {QDir(mails).filePath(QStringLiteral("mail-1.eml"))},
                               output, error),
                 qPrintable(error));
        const QJsonArray parts = QJsonDocument::fromJson(output).object().value(QLatin1String("parts")).toArray();
        QCOMPARE(parts.size(), 2);
        const QByteArray attached =
            QByteArray::fromBase64(parts.at(1).toObject().value(QLatin1String("payload_b64")).toString().toLatin1());
        // The attachment must decode to exactly the bytes of the copy.
        QVERIFY2(attached == copyBytes, "the attachment differs from the copy");
    }

    // Only the trusted case is run here: the peer uses the CA-signed server.pem, and the
    // s3.endpoint setting points the wizard at the local HTTPS peer on its port.
    void storageOverHttps()
    {
        const QString objects = dir.filePath(QStringLiteral("objects"));
        QVERIFY(QDir().mkpath(objects));
        PythonPeer peer;
        StoragePeerOptions options;
        options.dir = objects;
        options.access = accessKey;
        options.secret = secretKey;
        options.bucket = bucket;
        // The peer answers for the host name that the S3 method uses, so the wizard's requests
        // match what the peer expects.
        options.serviceHost = storageServiceHost(BackupMethod::S3);
        options.certificate = QDir(caDir).filePath(QStringLiteral("server.pem"));
        options.key = QDir(caDir).filePath(QStringLiteral("server.key"));
        QVERIFY2(startStoragePeer(peer, options), qPrintable(peer.log()));
        QSettings().setValue(QStringLiteral("s3.endpoint"), QStringLiteral("https://127.0.0.1:%1").arg(peer.port()));

        BackupWizard wizard(copyPath);
        wizard.show();
        chooseMethod(wizard, BackupMethod::S3);
        fillStoragePage(wizard, BackupMethod::S3, accessKey, secretKey, bucket);
        wizard.next();
        const NamePageRun run = sendFromNamePage(wizard, QStringLiteral("house.hwd"));
        const QString said = run.boxes.join(QLatin1Char('\n')) + QLatin1Char('\n') + peer.log();
        QVERIFY2(run.endedOn == BackupWizard::Conclusion, qPrintable(said));
        // The peer must hold exactly one object, and its data file must equal the copy byte for
        // byte.
        const QList<StoredObject> stored = storedObjects(objects);
        QVERIFY2(stored.size() == 1, qPrintable(said));
        QVERIFY2(readAll(stored.first().dataFile) == copyBytes, "the stored object differs from the copy");
    }
};

QTEST_MAIN(TestSystemTrust)
#include "test_systemtrust.moc"
