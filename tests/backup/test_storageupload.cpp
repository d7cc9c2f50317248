/*
 * Drives StorageUpload against a local Python storage peer, over plain HTTP or TLS, and checks
 * what reaches it. init() gives each test and data row its own object folder. startServer()
 * launches the peer on that folder with the same credentials, bucket and service host that
 * destination() hands the upload, and runTransfer() runs the upload until it finishes. The pure
 * helpers dateValue and buildRequest are checked without a network. The other tests compare the
 * stored objects, the failure kind and reason, the progress reports and the captured trace.
 * cleanup() passes the peer to printLogIfFailed and drops it before the next test.
 */
#include "backup/signing.h"
#include "backup/storageupload.h"
#include "peers/pythonsmtppeer.h"
#include "peers/uploadpeers.h"
#include "support/transferrun.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using Failure = Transfer::Failure;
using Service = StorageDestination::Service;
using TestSupport::runTransfer;

namespace {

const QString accessKey = QStringLiteral("AKIAHOARDWELLTEST");
// The secret holds a byte above 0x7F read as Latin-1, besides '/' and '+', so the signing is
// checked with a secret that is not plain ASCII.
const QString secretKey = QString::fromLatin1("wJalr/K7MDENG+bPxRfi\xe9" "CYEXAMPLEKEY");
const QString bucket = QStringLiteral("family-inventory");
const QString serviceHost = QStringLiteral("s3.example.test");
// 3 * 1024 * 1024 + 5 = 3,145,733 bytes, which is not a whole number of MiB.
const qint64 fileSize = 3 * 1024 * 1024 + 5;
// The limit given to every runTransfer call, 30 s per upload.
const int runTimeoutMs = 30000;

} // namespace

class TestStorageUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dateValueIsEnglishUtc();
    void requestHeadersInOrder_data();
    void requestHeadersInOrder();

    void storesTheFileUnchanged_data();
    void storesTheFileUnchanged();
    void refusalsAreNoSuccess_data();
    void refusalsAreNoSuccess();
    void httpsWithTrustedCertificate();
    void httpsWithUntrustedCertificateFails();
    void cancelDuringAFileAbove4GiB();
    void traceHidesSecretAndSignature();

private:
    // Replaces any earlier peer. `answer` goes to the peer unchanged, and `tls` only adds the
    // certificate and key.
    bool startServer(bool google, int answer = 200, bool tls = false);
    // The upload's view of the same peer: the credentials match startServer's, and the endpoint
    // overrides where the connection goes.
    StorageDestination destination(bool google, bool tls = false) const;

    // Holds the source file, the certificate pair and every object folder. It is removed when the
    // test object is destroyed.
    QTemporaryDir dir;
    QString certificate, key;
    // The folder the peer of the current test stores into; storedObjects() reads it back.
    QString objects;
    QString source;
    // Kept in memory so stored objects can be compared byte for byte.
    QByteArray sourceBytes;
    // Null until startServer(); destination() then falls back to port 1.
    std::unique_ptr<PythonPeer> server;
};

// Runs once before all tests: writes the source file from transferTestBytes(fileSize, 7) and makes
// the certificate and key the TLS tests use.
void TestStorageUpload::initTestCase()
{
    QVERIFY(dir.isValid());
    sourceBytes = TestSupport::transferTestBytes(fileSize, 7);
    source = dir.filePath(QStringLiteral("copy.hwd"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(sourceBytes), sourceBytes.size());
    certificate = dir.filePath(QStringLiteral("cert.pem"));
    key = dir.filePath(QStringLiteral("key.pem"));
    QString error;
    QVERIFY2(makeTestCertificate(certificate, key, error), qPrintable(error));
}

void TestStorageUpload::init()
{
    static int run = 0; // a fresh object folder for every test and data row
    // The counter is incremented first, so the first folder is objects-1. Earlier folders stay
    // until dir goes away.
    objects = dir.filePath(QStringLiteral("objects-%1").arg(++run));
    QVERIFY(QDir().mkpath(objects));
}

void TestStorageUpload::cleanup()
{
    // The peer's log is passed on before the peer is destroyed, so a failing test can show what
    // the server saw.
    if (server)
        server->printLogIfFailed();
    server.reset();
}

bool TestStorageUpload::startServer(bool google, int answer, bool tls)
{
    server = std::make_unique<PythonPeer>();
    StoragePeerOptions options;
    options.dir = objects;
    options.google = google;
    options.access = accessKey;
    options.secret = secretKey;
    options.bucket = bucket;
    options.serviceHost = serviceHost;
    options.answer = answer;
    if (tls) {
        options.certificate = certificate;
        options.key = key;
    }
    // On failure the peer's log is printed here, since the caller only sees false.
    const bool ok = startStoragePeer(*server, options);
    if (!ok)
        qWarning().noquote() << "storage server did not start:" << server->log();
    return ok;
}

StorageDestination TestStorageUpload::destination(bool google, bool tls) const
{
    StorageDestination to;
    to.service = google ? StorageDestination::GoogleStorage : StorageDestination::AmazonS3;
    to.accessKey = accessKey;
    to.secretKey = secretKey;
    to.bucket = bucket;
    to.serviceHost = serviceHost;
    // Only the scheme follows `tls`; the host is always the loopback address where the peer
    // listens.
    to.endpoint.setScheme(tls ? QStringLiteral("https") : QStringLiteral("http"));
    to.endpoint.setHost(QStringLiteral("127.0.0.1"));
    // Port 1 keeps the URL complete when no peer is running.
    to.endpoint.setPort(server ? server->port() : 1);
    return to;
}

void TestStorageUpload::dateValueIsEnglishUtc()
{
    const QDateTime utc(QDate(2010, 3, 5), QTime(14, 3, 9), Qt::UTC);
    QCOMPARE(StorageUpload::dateValue(utc), QStringLiteral("Fri, 05 Mar 2010 14:03:09 GMT"));
    // The same moment given in another zone, under a locale with other names.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 14:03:09 UTC at +11 h is 01:03:09 on the next day locally. dateValue must convert back to
    // UTC and use English names despite the German default.
    const QDateTime east = utc.toOffsetFromUtc(11 * 3600); // already Saturday there
    QCOMPARE(StorageUpload::dateValue(east), QStringLiteral("Fri, 05 Mar 2010 14:03:09 GMT"));
    // A second moment checks another weekday name and a zero-padded hour of 00.
    QCOMPARE(StorageUpload::dateValue(QDateTime(QDate(2024, 12, 29), QTime(0, 0, 1), Qt::UTC)),
             QStringLiteral("Sun, 29 Dec 2024 00:00:01 GMT"));
    QLocale::setDefault(previous);
}

// Each row gives the header names in the order sent and the exact text that is signed.
void TestStorageUpload::requestHeadersInOrder_data()
{
    QTest::addColumn<bool>("google");
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QString>("expectedToSign");

    const QString date = QStringLiteral("Fri, 05 Mar 2010 14:03:09 GMT");
    // For S3 the string to sign is the method, an empty line, the content type, the date, the
    // x-amz-acl header and the resource "/bucket/key" with the key percent-encoded.
    QTest::newRow("S3") << false
                        << QByteArrayList{"User-Agent", "x-amz-acl", "Host", "Date", "Content-Type", "Authorization",
                                          "Content-Length"}
                        << QStringLiteral("PUT\n\napplication/octet-stream\n") + date
                               + QStringLiteral("\nx-amz-acl:private\n/family-inventory/a%20b%23c%3F%25%C3%A9.hwd");
    // Google rows send no x-amz-acl, so it is missing both from the headers and from the signed
    // text.
    QTest::newRow("Google Storage") << true
                                    << QByteArrayList{"User-Agent", "Host", "Date", "Content-Type", "Authorization",
                                                      "Content-Length"}
                                    << QStringLiteral("PUT\n\napplication/octet-stream\n") + date
                                           + QStringLiteral("\n/family-inventory/a%20b%23c%3F%25%C3%A9.hwd");
}

void TestStorageUpload::requestHeadersInOrder()
{
    QFETCH(bool, google);
    QFETCH(QByteArrayList, names);
    QFETCH(QString, expectedToSign);

    StorageDestination to = destination(google);
    // With no endpoint, buildRequest falls back to the bucket's own host, which is checked at the
    // end.
    to.endpoint = QUrl();
    // 5 << 30 = 5,368,709,120, above 2^32 = 4,294,967,296, so Content-Length must not be cut to 32
    // bits.
    const qint64 length = qint64(5) << 30; // above 32 bits
    // The key holds a space, '#', '?', '%' and a non-ASCII letter. Each becomes an escape (%20,
    // %23, %3F, %25, and %C3%A9 for the letter's UTF-8 bytes) in both the signed resource and the
    // URL.
    const auto request = StorageUpload::buildRequest(to, QString::fromUtf8("a b#c?%\xc3\xa9.hwd"),
                                                     QDateTime(QDate(2010, 3, 5), QTime(14, 3, 9), Qt::UTC), length);
    QByteArrayList sent;
    // The order is checked through `sent`; the hash keeps the last value for a repeated name.
    QHash<QByteArray, QByteArray> value;
    for (const auto &header : request.headers) {
        sent << header.first;
        value.insert(header.first, header.second);
    }
    QCOMPARE(sent, names);
    QCOMPARE(request.stringToSign, expectedToSign);
    // The Host header is the bucket followed by the service host, not the endpoint's address.
    QCOMPARE(value.value("Host"), QByteArray("family-inventory.s3.example.test"));
    QCOMPARE(value.value("Date"), QByteArray("Fri, 05 Mar 2010 14:03:09 GMT"));
    QCOMPARE(value.value("Content-Length"), QByteArray("5368709120"));
    QCOMPARE(value.value("User-Agent"), google ? QByteArray("Google Storage/Hoardwell") : QByteArray("S3/Hoardwell"));
    // The expected signature is computed with the same helper over the expected text, so the
    // comparison below checks both the signed text and its use.
    const QByteArray signature = hmacSha1Base64(expectedToSign, secretKey).toLatin1();
    QCOMPARE(value.value("Authorization"),
             (google ? QByteArray("GOOG1 ") : QByteArray("AWS ")) + accessKey.toLatin1() + ':' + signature);
    QVERIFY(!value.value("Authorization").contains(secretKey.toLatin1()));
    if (!google)
        QCOMPARE(value.value("x-amz-acl"), QByteArray("private"));
    // A bucket with '/' and '?' cannot form a host name, so buildRequest must return an invalid
    // URL.
    to.bucket = QStringLiteral("elsewhere.example/x?");
    QVERIFY(!StorageUpload::buildRequest(to, QStringLiteral("b.hwd"), QDateTime::currentDateTimeUtc(), 1).url.isValid());
    // Without an override the connection goes to the bucket's virtual host over HTTPS.
    QCOMPARE(request.url.toString(QUrl::FullyEncoded),
             QStringLiteral("https://family-inventory.s3.example.test/a%20b%23c%3F%25%C3%A9.hwd"));
}

void TestStorageUpload::storesTheFileUnchanged_data()
{
    QTest::addColumn<bool>("google");
    QTest::addColumn<QString>("remoteName");

    const QString plain = QStringLiteral("backup_05_Mar_2010_GMT.hwd");
    // A name with a non-ASCII letter, spaces, '#', a query-like part, '+', sub-delimiters and a
    // literal "%41" that must be stored as written, not as an escape.
    const QString awkward = QString::fromUtf8("Inv\xc3\xa9ntar 1 #2 ?x=y&z %41 +!'()*,;=@$.hwd");
    QTest::newRow("S3") << false << plain;
    QTest::newRow("S3, awkward name") << false << awkward;
    QTest::newRow("Google Storage") << true << plain;
    QTest::newRow("Google Storage, awkward name") << true << awkward;
}

void TestStorageUpload::storesTheFileUnchanged()
{
    QFETCH(bool, google);
    QFETCH(QString, remoteName);
    QVERIFY(startServer(google));

    StorageUpload upload(destination(google), source, remoteName);
    const auto outcome = runTransfer(upload, runTimeoutMs);
    // Exactly one finish and no failure. describe() is printed if either does not hold.
    QVERIFY2(outcome.finishedCount == 1 && outcome.failure == Failure::None, qPrintable(outcome.describe()));
    // progressFault checks the recorded progress against fileSize; an empty text means it found
    // nothing wrong.
    const QString fault = outcome.progressFault(fileSize, true);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    const auto stored = storedObjects(objects);
    QVERIFY2(stored.size() == 1, qPrintable(outcome.describe()));
    // The peer stores the name it decoded from the request path, so this checks the encoding round
    // trip.
    QCOMPARE(stored.first().name, remoteName);
    QFile data(stored.first().dataFile);
    QVERIFY(data.open(QIODevice::ReadOnly));
    QVERIFY2(data.readAll() == sourceBytes, "the stored object differs from the file sent");
}

void TestStorageUpload::refusalsAreNoSuccess_data()
{
    QTest::addColumn<bool>("google");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("expected");
    // A substring the failure reason must contain. An empty one matches any non-empty reason,
    // because QString::contains is true for an empty string.
    QTest::addColumn<QString>("reasonHolds");

    QTest::newRow("S3, wrong secret") << false << 200 << QStringLiteral("wrong secret") << int(Failure::Other)
                                      << QStringLiteral("403");
    QTest::newRow("Google, wrong secret") << true << 200 << QStringLiteral("wrong secret") << int(Failure::Other)
                                          << QStringLiteral("SignatureDoesNotMatch");
    QTest::newRow("S3, wrong access key") << false << 200 << QStringLiteral("wrong access key") << int(Failure::Other)
                                          << QStringLiteral("SignatureDoesNotMatch");
    // These rows pass the status in `answer` to the peer and expect it, or the peer's error code,
    // in the reason.
    QTest::newRow("S3, 400") << false << 400 << QString() << int(Failure::Other) << QStringLiteral("400");
    QTest::newRow("S3, 500") << false << 500 << QString() << int(Failure::Other) << QStringLiteral("InternalError");
    QTest::newRow("Google, 500") << true << 500 << QString() << int(Failure::Other) << QStringLiteral("500");
    QTest::newRow("nothing listening") << false << 200 << QStringLiteral("nothing listening") << int(Failure::Connect)
                                       << QString();
    QTest::newRow("no local file") << false << 200 << QStringLiteral("no local file") << int(Failure::Other)
                                   << QStringLiteral("gone.hwd");
    // QTemporaryDir names its folder after the application, so the reason must name the folder
    // that was given as the file.
    QTest::newRow("a folder, not a file") << false << 200 << QStringLiteral("folder as file") << int(Failure::Other)
                                          << QStringLiteral("test_storageupload-");
    QTest::newRow("no file name") << false << 200 << QStringLiteral("no file name") << int(Failure::Other)
                                  << QString();
    // The bad bucket makes the URL invalid before any connection, and this is reported as
    // Failure::Connect.
    QTest::newRow("bucket that is no host name") << false << 200 << QStringLiteral("bad bucket") << int(Failure::Connect)
                                                 << QString();
    QTest::newRow("line break in the access key") << false << 200 << QStringLiteral("line break") << int(Failure::Other)
                                                  << QString();
}

void TestStorageUpload::refusalsAreNoSuccess()
{
    QFETCH(bool, google);
    QFETCH(int, answer);
    QFETCH(QString, situation);
    QFETCH(int, expected);
    QFETCH(QString, reasonHolds);
    // The peer is started even for rows that never reach it, so the final check always has an
    // empty folder to look at.
    QVERIFY(startServer(google, answer));

    StorageDestination to = destination(google);
    QString file = source;
    QString name = QStringLiteral("b.hwd");
    if (situation == QLatin1String("wrong secret"))
        to.secretKey += QLatin1Char('x');
    else if (situation == QLatin1String("wrong access key"))
        to.accessKey = QStringLiteral("AKIASOMEONEELSE");
    else if (situation == QLatin1String("no local file"))
        file = dir.filePath(QStringLiteral("gone.hwd"));
    else if (situation == QLatin1String("bad bucket"))
        to.bucket = QStringLiteral("elsewhere.example/x?");
    else if (situation == QLatin1String("folder as file"))
        file = dir.path();
    else if (situation == QLatin1String("no file name"))
        name.clear();
    else if (situation == QLatin1String("line break"))
        to.accessKey += QStringLiteral("\r\nx-amz-acl: public-read");
    else if (situation == QLatin1String("nothing listening"))
        to.endpoint.setPort(TestSupport::unusedPort());

    StorageUpload upload(to, file, name);
    const auto outcome = runTransfer(upload, runTimeoutMs);
    // `expected` is stored as an int in the table and converted back to Failure here.
    QVERIFY2(outcome.finishedCount == 1 && outcome.failure == Failure(expected), qPrintable(outcome.describe()));
    QVERIFY2(!outcome.reason.isEmpty() && outcome.reason.contains(reasonHolds), qPrintable(outcome.describe()));
    // No refusal may leave a stored object behind.
    QVERIFY2(storedObjects(objects).isEmpty(), qPrintable(outcome.describe()));
}

void TestStorageUpload::httpsWithTrustedCertificate()
{
    QVERIFY(startServer(false, 200, true));
    // The self-signed certificate made in initTestCase is its own authority; exactly one
    // certificate must be read from the PEM file.
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(certificate);
    QCOMPARE(ca.size(), 1);
    // The certificate stays trusted while `trusted` lives, which is the rest of the test.
    const TestSupport::TrustedInThisProcess trusted(ca);
    StorageUpload upload(destination(false, true), source, QStringLiteral("b.hwd"));
    const auto outcome = runTransfer(upload, runTimeoutMs);
    QVERIFY2(outcome.finishedCount == 1 && outcome.failure == Failure::None, qPrintable(outcome.describe()));
    const auto stored = storedObjects(objects);
    QVERIFY2(stored.size() == 1 && stored.first().name == QLatin1String("b.hwd"), qPrintable(outcome.describe()));
}

void TestStorageUpload::httpsWithUntrustedCertificateFails()
{
    QVERIFY(startServer(false, 200, true));
    StorageUpload upload(destination(false, true), source, QStringLiteral("b.hwd"));
    const auto outcome = runTransfer(upload, runTimeoutMs);
    // Without trust the TLS handshake fails, and this counts as a connect failure, not a refusal.
    QVERIFY2(outcome.finishedCount == 1 && outcome.failure == Failure::Connect, qPrintable(outcome.describe()));
    QVERIFY2(storedObjects(objects).isEmpty(), qPrintable(outcome.describe()));
    // No PUT in the peer's log shows the request never went past the handshake.
    QVERIFY2(!server->log().contains(QLatin1String("PUT")), qPrintable(outcome.describe()));
}

// Sizes above 32 bits reach the progress intact; a cancel ends the upload at
// once and stores nothing.
void TestStorageUpload::cancelDuringAFileAbove4GiB()
{
    // (5 << 30) + 3 = 5,368,709,123 bytes. The sparse file takes almost no disk space.
    const qint64 huge = (qint64(5) << 30) + 3;
    const QString sparse = dir.filePath(QStringLiteral("huge.hwd"));
    const QString made = TestSupport::makeSparseFile(sparse, huge);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    QVERIFY(startServer(false));

    StorageUpload upload(destination(false), sparse, QStringLiteral("huge.hwd"));
    int finishedWhenCancelReturned = -1;
    // The cancel runs from inside the first progress report with bytes sent, once only, since
    // finishedWhenCancelReturned stops being negative.
    const auto outcome = runTransfer(upload, runTimeoutMs, [&](qint64 done, qint64) {
        if (done > 0 && finishedWhenCancelReturned < 0)
            finishedWhenCancelReturned = TestSupport::cancelCountingVerdicts(upload);
    });
    QCOMPARE(finishedWhenCancelReturned, 1);
    QVERIFY2(outcome.finishedCount == 1 && outcome.failure == Failure::Cancelled, qPrintable(outcome.describe()));
    // The total in the last progress report must be the full 64-bit size.
    QCOMPARE(outcome.progress.last().second, huge);
    // Some bytes, but not all, were sent before the cancel.
    QVERIFY(outcome.progress.last().first > 0 && outcome.progress.last().first < huge);
    // The server has seen the body end early; only a whole body is stored.
    QTRY_VERIFY2_WITH_TIMEOUT(server->log().contains(QLatin1String("body ended after")), qPrintable(server->log()),
                              10000);
    QVERIFY2(storedObjects(objects).isEmpty(), qPrintable(outcome.describe()));
}

void TestStorageUpload::traceHidesSecretAndSignature()
{
    QVERIFY(startServer(false));
    // Kept in an optional so capturing stops at reset(), before the checks run.
    std::optional<TestSupport::TraceCapture> capture(std::in_place, QStringLiteral("hoardwell.storage"));
    StorageUpload upload(destination(false), source, QStringLiteral("b.hwd"));
    const auto outcome = runTransfer(upload, runTimeoutMs);
    const QString all = capture->text();
    capture.reset();

    QVERIFY2(outcome.failure == Failure::None, qPrintable(outcome.describe()));
    // The trace still shows the ordinary headers, with only the Authorization value replaced.
    QVERIFY2(all.contains(QLatin1String("x-amz-acl: private")) && all.contains(QLatin1String("Authorization: (hidden)")),
             qPrintable(all));
    // "access key:" is the start of the Authorization value, so neither the signature nor the
    // secret may appear.
    QVERIFY2(!all.contains(secretKey) && !all.contains(accessKey + QLatin1Char(':')), qPrintable(all));
}

QTEST_GUILESS_MAIN(TestStorageUpload)
#include "test_storageupload.moc"
