/*
 * Drives FtpUpload against a local FTP server run by a PythonPeer, which knows several users that
 * the tests expect to behave differently: a read-only one, one refused with 552 after the data,
 * one cut off with 426 mid-transfer, and one whose rename is refused. Before each test, init gives
 * the server a fresh root and writes the same source file of fileSize bytes. Each test starts the
 * server, runs one upload through runTransfer, and checks the outcome's failure kind, its reason,
 * its progress and the files left under the root. After each test, cleanup prints the server log
 * if the test failed and stops the server. Other tests cover cancelling, a server that never
 * greets, sizes above 4 GiB, the trace and URL building.
 */
#include "backup/ftpupload.h"
#include "peers/uploadpeers.h"
#include "support/transferrun.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using Failure = Transfer::Failure;
using TestSupport::runTransfer;

namespace {

// The server is started with these credentials. The password is built from UTF-8 so that it is not
// plain ASCII.
const QString user = QStringLiteral("owner-x7q");
const QString password = QString::fromUtf8("Pa55-w\xc3\xb6rd-9k");
// Every other user logs in with the same password. The tests expect the server to treat each of
// these users differently.
const QString readonlyUser = QStringLiteral("reader-x7q");
const QString fullUser = QStringLiteral("full-x7q");
const QString abortUser = QStringLiteral("abort-x7q");
const QString noRenameUser = QStringLiteral("norename-x7q");
// 5 * 1024 * 1024 + 17 = 5242897 bytes. It is odd, so it is no multiple of any power-of-two chunk
// size above one.
const qint64 fileSize = 5 * 1024 * 1024 + 17;
// Each runTransfer call gets this limit in milliseconds.
const int runTimeoutMs = 30000;

} // namespace

// dir outlives all tests and holds the source file and every server root. root and source are set
// again in init. sourceBytes is made once and reused. server is owned here and dropped in cleanup.
class TestFtpUpload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void uploadsTheFileUnchanged_data();
    void uploadsTheFileUnchanged();
    void failuresNameTheStep_data();
    void failuresNameTheStep();
    void serverRefusingThePutIsNoSuccess_data();
    void serverRefusingThePutIsNoSuccess();
    void earlierBackupSurvives_data();
    void earlierBackupSurvives();
    void successReplacesTheEarlierBackup();
    void cancelStopsAtOnce();
    void cancelWhileTheServerIsSilent();
    void cancelBeforeStartEndsIt();
    void fileAbove4GiBKeepsItsSize();
    void traceHidesUserAndPassword();
    void urlEncodesFolderAndName();

private:
    // throttle is handed to the peer unchanged. Tests that cancel mid-transfer pass a non-zero
    // value so the upload is still running when they act.
    bool startServer(int throttle = 0);
    FtpDestination destination(const QString &folder) const;
    QString writeSource(const QByteArray &bytes);

    QTemporaryDir dir;
    QString root;
    QString source;
    QByteArray sourceBytes;
    std::unique_ptr<PythonPeer> server;
};

// Prepares the root and source file that destination, startServer and the checks all rely on.
void TestFtpUpload::init()
{
    QVERIFY(dir.isValid());
    // The counter makes root-1, root-2 and so on. dir is not emptied between tests, so each test
    // and data row gets a root no earlier one has touched.
    static int run = 0; // a fresh server root for every test and data row
    root = dir.filePath(QStringLiteral("root-%1").arg(++run));
    QVERIFY(QDir().mkpath(root));
    // Generating 5 MiB once and keeping it saves the work in every later test.
    if (sourceBytes.isEmpty())
        sourceBytes = TestSupport::transferTestBytes(fileSize);
    // The source is written again for every test at the same path, copy.hwd, so a test that moved
    // or damaged it does not affect the next.
    source = writeSource(sourceBytes);
}

// The log is printed before reset because reset destroys the peer that holds it.
void TestFtpUpload::cleanup()
{
    if (server)
        server->printLogIfFailed();
    server.reset();
}

// Returns an empty path when the file cannot be opened or when fewer bytes than given are written.
QString TestFtpUpload::writeSource(const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("copy.hwd"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Replaces any earlier peer and starts a new one on the current root. The same password serves
// every user.
bool TestFtpUpload::startServer(int throttle)
{
    server = std::make_unique<PythonPeer>();
    FtpPeerOptions options;
    options.root = root;
    options.user = user;
    options.password = password;
    options.readonlyUser = readonlyUser;
    options.readonlyPassword = password;
    options.fullUser = fullUser;
    options.fullPassword = password;
    options.abortUser = abortUser;
    options.abortPassword = password;
    options.noRenameUser = noRenameUser;
    options.noRenamePassword = password;
    options.throttle = throttle;
    const bool ok = startFtpPeer(*server, options);
    // The peer's log is printed so that a startup failure says why.
    if (!ok)
        qWarning().noquote() << "FTP server did not start:" << server->log();
    return ok;
}

// Without a started server the port falls back to 21. cancelWhileTheServerIsSilent replaces it
// with its own listener's port.
FtpDestination TestFtpUpload::destination(const QString &folder) const
{
    FtpDestination to;
    to.host = QStringLiteral("127.0.0.1");
    to.port = server ? server->port() : 21;
    to.user = user;
    to.password = password;
    to.folder = folder;
    return to;
}

// expectedPath is relative to the server root, whatever folder form the row uses.
void TestFtpUpload::uploadsTheFileUnchanged_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("remoteName");
    QTest::addColumn<QString>("expectedPath"); // under the server's root

    // A null folder stands for the login folder, so the file lands directly under the root.
    QTest::newRow("login folder") << QString() << QStringLiteral("backup_05_Mar_2010_GMT.hwd")
                                  << QStringLiteral("backup_05_Mar_2010_GMT.hwd");
    QTest::newRow("missing folder is made") << QStringLiteral("backups") << QStringLiteral("b.hwd")
                                            << QStringLiteral("backups/b.hwd");
    QTest::newRow("missing nested folders") << QStringLiteral("a b/c#d") << QStringLiteral("b.hwd")
                                            << QStringLiteral("a b/c#d/b.hwd");
    // Even a leading slash lands under the server root, as from/root/b.hwd.
    QTest::newRow("absolute folder") << QStringLiteral("/from/root") << QStringLiteral("b.hwd")
                                     << QStringLiteral("from/root/b.hwd");
    // The name holds a space, '%41', '#', '?', '&' and '=', each of which changes a URL unless it
    // is escaped.
    const QString awkward = QString::fromUtf8("Inv\xc3\xa9ntar %41 #1 ?x=y&z.hwd");
    QTest::newRow("awkward name") << QStringLiteral("backups") << awkward << QStringLiteral("backups/") + awkward;
}

// The upload must finish once, without failure and with sound progress, and leave a byte-for-byte
// copy at expectedPath.
void TestFtpUpload::uploadsTheFileUnchanged()
{
    QFETCH(QString, folder);
    QFETCH(QString, remoteName);
    QFETCH(QString, expectedPath);
    QVERIFY(startServer());

    FtpUpload upload(destination(folder), source, remoteName);
    const auto outcome = runTransfer(upload, runTimeoutMs);
    QVERIFY2(outcome.finishedCount == 1 && outcome.failure == Failure::None, qPrintable(outcome.describe()));
    // progressFault checks the recorded progress against fileSize; an empty string means it found
    // nothing wrong.
    const QString fault = outcome.progressFault(fileSize, true);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    QFile stored(QDir(root).filePath(expectedPath));
    QVERIFY2(stored.open(QIODevice::ReadOnly),
             qPrintable(stored.fileName() + QStringLiteral(" is missing\n") + outcome.describe()));
    const QByteArray bytes = stored.readAll();
    // Comparing sizes first gives a readable size mismatch before the full byte comparison.
    QCOMPARE(bytes.size(), sourceBytes.size());
    QVERIFY2(bytes == sourceBytes, "the stored file differs from the one sent");
}

// Each row names a situation that is set up in failuresNameTheStep and the Failure kind the upload
// must report for it.
void TestFtpUpload::failuresNameTheStep_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("expected");

    QTest::newRow("wrong password") << QStringLiteral("wrong password") << int(Failure::Login);
    QTest::newRow("unknown user") << QStringLiteral("unknown user") << int(Failure::Login);
    QTest::newRow("folder cannot be made") << QStringLiteral("readonly missing folder") << int(Failure::Folder);
    QTest::newRow("STOR refused") << QStringLiteral("readonly put") << int(Failure::Put);
    QTest::newRow("nothing listening") << QStringLiteral("nothing listening") << int(Failure::Connect);
    QTest::newRow("not a host name") << QStringLiteral("bad host") << int(Failure::Connect);
    QTest::newRow("not a port") << QStringLiteral("bad port") << int(Failure::Connect);
    // These two rows fail on the local side, before the server is involved, and are expected as
    // Other.
    QTest::newRow("no local file") << QStringLiteral("no local file") << int(Failure::Other);
    QTest::newRow("a folder, not a file") << QStringLiteral("folder as file") << int(Failure::Other);
    // An empty remote name is expected to fail at the Put step, not before connecting.
    QTest::newRow("no file name") << QStringLiteral("no file name") << int(Failure::Put);
}

// Starts from a working destination and changes only the one field the situation names, so no
// other step can fail first.
void TestFtpUpload::failuresNameTheStep()
{
    QFETCH(QString, situation);
    QFETCH(int, expected);
    QVERIFY(startServer());
    // The folder 'there' exists, so only the chosen situation can cause the failure.
    QVERIFY(QDir(root).mkdir(QStringLiteral("there")));

    FtpDestination to = destination(QStringLiteral("there"));
    QString file = source;
    QString name = QStringLiteral("b.hwd");
    if (situation == QLatin1String("wrong password"))
        to.password += QLatin1Char('x');
    else if (situation == QLatin1String("unknown user"))
        to.user = QStringLiteral("nobody-here");
    else if (situation == QLatin1String("readonly missing folder"))
    {
        // The read-only user cannot make the missing folders not/there, so the upload must fail at
        // the Folder step.
        to.folder = QStringLiteral("not/there");
        to.user = readonlyUser;
    }
    else if (situation == QLatin1String("readonly put"))
        to.user = readonlyUser;
    else if (situation == QLatin1String("bad host"))
        to.host = QStringLiteral("no such/host");
    else if (situation == QLatin1String("bad port"))
        to.port = 70000;
    else if (situation == QLatin1String("no local file"))
        file = dir.filePath(QStringLiteral("gone.hwd"));
    else if (situation == QLatin1String("folder as file"))
        file = dir.path();
    else if (situation == QLatin1String("no file name"))
        name.clear();
    else if (situation == QLatin1String("nothing listening"))
        to.port = TestSupport::unusedPort();

    FtpUpload upload(to, file, name);
    const auto outcome = runTransfer(upload, runTimeoutMs);
    QVERIFY2(outcome.finishedCount == 1, qPrintable(outcome.describe()));
    QVERIFY2(outcome.failure == Failure(expected), qPrintable(outcome.describe()));
    QVERIFY2(!outcome.reason.isEmpty(), "a failure must say why");
    // file differs from source only in the two local-file rows, and their reason must name the
    // path that could not be read.
    if (file != source) // the reason names the file that could not be read
        QVERIFY2(outcome.reason.contains(file), qPrintable(outcome.reason));
    // Whatever the failure, nothing may be stored under the target name.
    QVERIFY2(!QFileInfo::exists(QDir(root).filePath(QStringLiteral("there/b.hwd"))), qPrintable(outcome.describe()));
}

void TestFtpUpload::serverRefusingThePutIsNoSuccess_data()
{
    QTest::addColumn<QString>("as");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("everyByteSent");

    // The server takes every byte and only then says no: the verdict must
    // follow the server's reply, not the last byte sent.
    QTest::newRow("552 after the data") << fullUser << QStringLiteral("552 Requested file action aborted") << true;
    // For this row not every byte reaches the server before it answers.
    QTest::newRow("426 in the middle") << abortUser << QStringLiteral("426 Connection closed") << false;
}

// The verdict must follow the server's reply and not the sending of the last byte: both rows must
// end as a Put failure.
void TestFtpUpload::serverRefusingThePutIsNoSuccess()
{
    QFETCH(QString, as);
    QFETCH(QString, reply);
    QFETCH(bool, everyByteSent);
    QVERIFY(startServer());
    FtpDestination to = destination(QString());
    to.user = as;
    FtpUpload upload(to, source, QStringLiteral("b.hwd"));
    const auto outcome = runTransfer(upload, runTimeoutMs);
    QVERIFY2(outcome.finishedCount == 1 && outcome.failure == Failure::Put, qPrintable(outcome.describe()));
    QVERIFY2(server->log().contains(reply), qPrintable(outcome.describe()));
    // progress holds (done, total) pairs, so the last first value is the byte count reported sent;
    // with no progress at all it counts as 0.
    const qint64 sent = outcome.progress.isEmpty() ? 0 : outcome.progress.last().first;
    // Each row must match: every byte sent for the 552 row, fewer for the 426 row.
    QVERIFY2((sent == fileSize) == everyByteSent, qPrintable(QStringLiteral("%1 bytes sent\n").arg(sent) + outcome.describe()));
}

namespace {

// Every file in `folder`, hidden ones too.
QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot still
    // shows.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be read yields a marker text instead of empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot be read>");
}

} // namespace

// reasonHolds is text the failure reason must contain; an empty QString is contained in any
// reason, so those rows require no text.
void TestFtpUpload::earlierBackupSurvives_data()
{
    QTest::addColumn<QString>("as");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("reasonHolds");
    QTest::newRow("cancel in the middle") << user << int(Failure::Cancelled) << QString();
    QTest::newRow("552 after the data") << fullUser << int(Failure::Put) << QStringLiteral("552");
    // The reason may name the 426 or the connection reset it causes, so no text is required.
    QTest::newRow("426 in the middle") << abortUser << int(Failure::Put) << QString(); // or the reset it causes
    QTest::newRow("rename refused") << noRenameUser << int(Failure::Put) << QStringLiteral("rename");
}

// An earlier backup of the same name stays as it was, byte for byte, and
// nothing of the new one is left beside it.
void TestFtpUpload::earlierBackupSurvives()
{
    QFETCH(QString, as);
    QFETCH(int, expected);
    QFETCH(QString, reasonHolds);
    // Only the cancel row slows the server, so the upload is still sending when progress passes
    // 256 KiB.
    const bool cancel = Failure(expected) == Failure::Cancelled;
    QVERIFY(startServer(cancel ? 256 * 1024 : 0));
    const QString folder = QDir(root).filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(folder));
    // Half the size and seed 99 make the earlier backup differ from the source in both length and
    // bytes.
    const QByteArray earlier = TestSupport::transferTestBytes(fileSize / 2, 99);
    {
        // The earlier backup sits at the very path the upload targets.
        QFile file(QDir(folder).filePath(QStringLiteral("b.hwd")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(earlier), qint64(earlier.size()));
    }

    FtpDestination to = destination(QStringLiteral("backups"));
    to.user = as;
    FtpUpload upload(to, source, QStringLiteral("b.hwd"));
    bool cancelled = false;
    // The flag makes the cancel happen once, at the first progress past 256 KiB.
    const auto outcome = runTransfer(upload, runTimeoutMs, [&](qint64 done, qint64) {
        if (cancel && !cancelled && done > 256 * 1024) {
            cancelled = true;
            upload.cancel();
        }
    });
    // Exactly one verdict, of the kind the row expects.
    QVERIFY2(outcome.finishedCount == 1 && outcome.failure == Failure(expected), qPrintable(outcome.describe()));
    QVERIFY2(outcome.reason.contains(reasonHolds), qPrintable(outcome.describe()));
    // The unfinished file goes over a connection of its own, after the verdict.
    QTRY_VERIFY2_WITH_TIMEOUT(filesIn(folder) == QStringList{QStringLiteral("b.hwd")},
                              qPrintable(filesIn(folder).join(QLatin1String(", "))), 20000);
    // Equal bytes prove the failed upload never wrote over the earlier file.
    QVERIFY2(contentsOf(QDir(folder).filePath(QStringLiteral("b.hwd"))) == earlier,
             "the earlier backup was changed");
}

// An earlier, larger backup must be fully replaced by the new one, and no temporary file may
// remain beside it.
void TestFtpUpload::successReplacesTheEarlierBackup()
{
    QVERIFY(startServer());
    const QString folder = QDir(root).filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(folder));
    {
        QFile file(QDir(folder).filePath(QStringLiteral("b.hwd")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The old file is 1000 bytes longer than the new one, so an upload that only wrote over it
        // in place would leave a tail and fail the comparison below.
        QVERIFY(file.write(TestSupport::transferTestBytes(fileSize + 1000, 99)) > 0);
    }
    FtpUpload upload(destination(QStringLiteral("backups")), source, QStringLiteral("b.hwd"));
    const auto outcome = runTransfer(upload, runTimeoutMs);
    QVERIFY2(outcome.finishedCount == 1 && outcome.failure == Failure::None, qPrintable(outcome.describe()));
    // Only b.hwd remains, so the temporary upload file was renamed or removed.
    QCOMPARE(filesIn(folder), QStringList{QStringLiteral("b.hwd")});
    QVERIFY2(contentsOf(QDir(folder).filePath(QStringLiteral("b.hwd"))) == sourceBytes,
             "the earlier backup was not replaced by the new one");
    // It went up under another name in the same folder.
    QVERIFY2(QRegularExpression(QStringLiteral("STOR \\S*/backups/b\\.hwd\\.[0-9a-f]{8}\\.part completed=1")).match(server->log()).hasMatch(),
             "see the server log below");
}

// Cancelling mid-transfer must give the Cancelled verdict before cancel returns, emit no progress
// after it, and leave no complete file.
void TestFtpUpload::cancelStopsAtOnce()
{
    // The throttle keeps the transfer running long enough to cancel past 64 KiB.
    QVERIFY(startServer(256 * 1024));
    FtpUpload upload(destination(QStringLiteral("backups")), source, QStringLiteral("b.hwd"));
    int finishedWhenCancelReturned = -1;
    int progressAfterCancel = 0;
    bool cancelled = false;
    // Adding the bool counts 1 for each progress signal after the cancel and 0 before it.
    connect(&upload, &Transfer::progress, this, [&] { progressAfterCancel += cancelled; });
    const auto outcome = runTransfer(upload, runTimeoutMs, [&](qint64 done, qint64) {
        if (!cancelled && done > 64 * 1024) {
            cancelled = true;
            // The value kept must be 1: the verdict must already have been given by the time
            // cancel returns.
            finishedWhenCancelReturned = TestSupport::cancelCountingVerdicts(upload);
        }
    });
    QVERIFY2(cancelled, qPrintable(outcome.describe()));
    QCOMPARE(finishedWhenCancelReturned, 1);
    QVERIFY2(outcome.finishedCount == 1 && outcome.failure == Failure::Cancelled, qPrintable(outcome.describe()));
    QCOMPARE(progressAfterCancel, 0);
    upload.cancel(); // a second cancel says nothing more
    // The server has closed the session of the broken-off upload: the stored file is final.
    QTRY_VERIFY2_WITH_TIMEOUT(server->log().contains(QLatin1String("FTP session closed")), qPrintable(server->log()),
                              10000);
    // A broken-off store may leave no file or a partial one, never one of full size.
    QFileInfo stored(QDir(root).filePath(QStringLiteral("backups/b.hwd")));
    QVERIFY2(!stored.exists() || stored.size() < fileSize, qPrintable(outcome.describe()));
}

// A server that takes the connection and never greets: a cancel must not
// wait for it.
void TestFtpUpload::cancelWhileTheServerIsSilent()
{
    // This listener accepts connections but never writes, so no FTP greeting ever arrives.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    FtpDestination to = destination(QString());
    to.port = silent.serverPort();
    FtpUpload upload(to, source, QStringLiteral("b.hwd"));
    int verdicts = 0;
    connect(&upload, &Transfer::finished, this, [&verdicts] { ++verdicts; });
    // start is called directly, not through runTransfer, so the test decides when to cancel.
    upload.start();
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
    // Nothing marks that the upload now waits for the greeting. A verdict
    // on the connection alone would come within a loop turn or two; the
    // wait cannot fail an upload that waits.
    QTest::qWait(100);
    QCOMPARE(verdicts, 0);
    // Cancelling while the upload waits for the greeting must give exactly one verdict.
    QCOMPARE(TestSupport::cancelCountingVerdicts(upload), 1);
    // The same for a late verdict from the worker's own cancel (see runTransfer).
    QTest::qWait(200);
    // Still one after 200 ms: no second verdict arrives later.
    QCOMPARE(verdicts, 1);
}

// A cancel before start must end the upload so that a later start connects to nothing and stores
// nothing.
void TestFtpUpload::cancelBeforeStartEndsIt()
{
    QVERIFY(startServer());
    FtpUpload upload(destination(QString()), source, QStringLiteral("b.hwd"));
    // This cancel gives the only verdict.
    QCOMPARE(TestSupport::cancelCountingVerdicts(upload), 1);
    // The verdict was already given by the cancel, so a run started afterwards sees none.
    const auto outcome = runTransfer(upload, 1000); // start() after the cancel does nothing
    QVERIFY2(outcome.finishedCount == 0, qPrintable(outcome.describe()));
    // The server log shows no session, so start never connected.
    QVERIFY2(!server->log().contains(QLatin1String("FTP session opened")), qPrintable(outcome.describe()));
    QVERIFY(!QFileInfo::exists(QDir(root).filePath(QStringLiteral("b.hwd"))));
}

// Sizes above 32 bits must reach the progress intact.
void TestFtpUpload::fileAbove4GiBKeepsItsSize()
{
    // (5 << 30) + 3 = 5368709123 bytes, above 4 GiB (4294967296), so cutting the size to 32 bits
    // would change it.
    const qint64 huge = (qint64(5) << 30) + 3;
    const QString sparse = dir.filePath(QStringLiteral("huge.hwd"));
    // makeSparseFile returns an empty string on success, or otherwise a message that is shown.
    const QString made = TestSupport::makeSparseFile(sparse, huge);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    // The 1 MiB throttle keeps the server from taking all 5 GiB before the cancel below.
    QVERIFY(startServer(1024 * 1024));

    FtpUpload upload(destination(QString()), sparse, QStringLiteral("huge.hwd"));
    int finishedWhenCancelReturned = -1;
    const auto outcome = runTransfer(upload, runTimeoutMs, [&](qint64 done, qint64) {
        // Cancelling at the first progress report keeps the test short; only the reported total
        // matters here.
        if (done > 0 && finishedWhenCancelReturned < 0)
            finishedWhenCancelReturned = TestSupport::cancelCountingVerdicts(upload);
    });
    QCOMPARE(finishedWhenCancelReturned, 1);
    QVERIFY2(outcome.failure == Failure::Cancelled && !outcome.progress.isEmpty(), qPrintable(outcome.describe()));
    // The total in the last progress pair must still be the full 64-bit size.
    QCOMPARE(outcome.progress.last().second, huge);
    QVERIFY(outcome.progress.last().first > 0);
}

// The ftp trace must show the dialogue with USER and PASS hidden, and nowhere the user name or
// password.
void TestFtpUpload::traceHidesUserAndPassword()
{
    QVERIFY(startServer());
    // Held in an optional so the capture can end right after the run, before any check below
    // writes output of its own.
    std::optional<TestSupport::TraceCapture> capture(std::in_place, QStringLiteral("hoardwell.ftp"));
    FtpUpload upload(destination(QString()), source, QStringLiteral("b.hwd"));
    const auto outcome = runTransfer(upload, runTimeoutMs);
    const QString all = capture->text();
    capture.reset();

    QVERIFY2(outcome.failure == Failure::None, qPrintable(outcome.describe()));
    // The trace is there and follows the dialogue...
    QVERIFY2(all.contains(QLatin1String("USER (hidden)")) && all.contains(QLatin1String("PASS (hidden)"))
                 && all.contains(QLatin1String("STOR")),
             qPrintable(all));
    // ...without the user's name or password anywhere.
    QVERIFY2(!all.contains(user), qPrintable(all));
    QVERIFY2(!all.contains(password), qPrintable(all));
}

// uploadUrl is called without a server: it only builds the URL from the destination and name.
void TestFtpUpload::urlEncodesFolderAndName()
{
    FtpDestination to;
    to.host = QStringLiteral("ftp.example.org");
    to.port = 2121;
    to.folder = QStringLiteral("my backups/2010");
    // The space becomes %20, '#' %23, '?' %3F and '%' %25, while the '/' between folder levels is
    // kept.
    QCOMPARE(FtpUpload::uploadUrl(to, QStringLiteral("a#b?c%d.hwd")),
             QByteArray("ftp://ftp.example.org:2121/my%20backups/2010/a%23b%3Fc%25d.hwd"));
    to.folder.clear();
    // Setting a user shows it stays out of the URL: the result is the same as with no user.
    to.user = QStringLiteral("u@x"); // never part of the URL
    QCOMPARE(FtpUpload::uploadUrl(to, QStringLiteral("b.hwd")), QByteArray("ftp://ftp.example.org:2121/b.hwd"));
    // A host holding a '/' gives an empty URL instead of one pointing elsewhere.
    to.host = QStringLiteral("evil.example/other");
    QVERIFY(FtpUpload::uploadUrl(to, QStringLiteral("b.hwd")).isEmpty());
}

QTEST_GUILESS_MAIN(TestFtpUpload)
#include "test_ftpupload.moc"
