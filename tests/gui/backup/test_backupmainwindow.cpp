// The Backup command end to end: File > Open a real inventory, Backup, the
// wizard's pages, Next, against real servers on 127.0.0.1 (aiosmtpd plain and
// TLS, pyftpdlib on port 21, a storage server that checks the signature on its
// own), and the private backup copy the command makes for each run.
#include "gui/mainwindow/mainwindow.h"
#include "gui/backup/backupwizard.h"
#include "peers/pythonsmtppeer.h"
#include "peers/scriptedsmtpserver.h"
#include "peers/uploadpeers.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"
#include "support/transferrun.h"
#include "wizarddriver.h"

#include <QJsonArray>
#include <QLabel>
#include <QSqlError>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace BackupTest;
using namespace TestSupport;
using A = MainWindowTestAccess;

namespace {

// The same user and password are given to both SMTP peers when they start and typed into the
// wizard; the password contains a blank. The address serves as both sender and recipient, as the
// envelope check expects.
const QString user = QStringLiteral("owner");
const QString password = QStringLiteral("pa55 w0rd");
const QString address = QStringLiteral("owner@example.org");

// Gives empty bytes when the file cannot be opened, so a later comparison with a working copy
// fails instead of the test aborting.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks up the window's action by object name; a missing action fails the calling test function
// through QVERIFY.
void trigger(MainWindow &w, const char *action)
{
    QAction *act = A::action(w, action);
    QVERIFY(act);
    // A large file is checked for damage after it opens; Backup waits for that.
    QTRY_VERIFY2_WITH_TIMEOUT(act->isEnabled(), action, 20000);
    // QAction::trigger runs the connected slots before it returns, so any modal dialog the command
    // opens must already have a handler from answerNextModal.
    act->trigger();
    // After the command, waits until the window's model has finished searching, so the next step
    // never sees a half-filled view.
    HW_WAIT_FOR_SEARCH_END(A::model(w));
}

// What one run of the Backup command showed.
struct BackupRun {
    bool wizardShown = false;
    // Stays -1 when the wizard never reached that point, for example when a message box came
    // instead of the wizard.
    int endedOn = -1;          // the wizard's page after Next on the file-name page
    QStringList boxes;         // "title|text" of every message box
    QString conclusion;
    QStringList copies;        // backup copies that existed while the wizard ran
    // Set only when exactly one backup copy existed; it is then compared with the working copy's
    // bytes.
    QByteArray copyBytes;
    // Permission bits of that one copy, masked with 07777; it stays 0 when there was not exactly
    // one copy or stat failed.
    int copyMode = 0;
    QString progressLabel;     // what the progress dialog said when it was cancelled
    QStringList labels;        // every text the progress dialog showed, in order
    bool waitedAtFull = false; // "Waiting for the server…" with the bar full
};

// Compared with the dialog's label exactly, so the text, including its single ellipsis character,
// must match the application's text character for character.
const QString waitingLabel = QStringLiteral("Waiting for the server…");

// Three FTP accounts: ftpUser may write anywhere, ftpReadonly can neither make a folder nor store
// a file, and ftpFull is refused only after the data has been sent, as the rows of
// ftpFailuresShowTheirMessage show.
const QString ftpUser = QStringLiteral("keeper");
const QString ftpReadonly = QStringLiteral("reader");
const QString ftpFull = QStringLiteral("full");
// These credentials are given to the storage peer, which checks the request signatures; the
// wrong-secret test appends one character to secretKey.
const QString bucket = QStringLiteral("family-inventory");
const QString accessKey = QStringLiteral("AKIAHOARDWELLTEST");
const QString secretKey = QStringLiteral("s3lf8f/T0a+a5vo=usjfu");

// The FTP messages, exactly as the user reads them.
const QString ftpConnectBox =
    QStringLiteral("FTP|Unable to connect to the FTP server! Please check that the host name is correct.");
// Each message is "title|text", the same form runBackup records message boxes in, so
// failureBoxFault can compare them directly.
const QString ftpLoginBox =
    QStringLiteral("FTP|Unable to login to the FTP server! Please check that the username and password are correct.");
const QString ftpFolderBox = QStringLiteral(
    "FTP|Unable to change folder on the FTP server! Please check that the folder name is correct.");
const QString ftpPutBox = QStringLiteral("FTP|Unable to put a file to the FTP server!");
const QString storageBox = QStringLiteral("Storage|Unable to send file! Please check that the data is correct.");
const QString emailBox = QStringLiteral("Email|Unable to send email! Please check that the data is correct.");

// Gives the text the conclusion page is expected to show for each method; the empty string is
// reached only by a value outside the four cases.
const char *conclusionOf(BackupMethod method)
{
    switch (method) {
    case BackupMethod::Email:
        return "Backup operation for email is now successfully completed!";
    case BackupMethod::Ftp:
        return "Backup operation for FTP is now successfully completed!";
    case BackupMethod::S3:
        return "Backup operation for S3 Storage is now successfully completed!";
    case BackupMethod::Google:
        return "Backup operation for Google Storage is now successfully completed!";
    }
    return "";
}

} // namespace

// In a test function: the FTP server on port 21, or a skip where this
// machine cannot give a test that port, or a failure saying why.
#define START_FTP_ON_21(options)                                                                                      \
    do {                                                                                                               \
        bool skip = false;                                                                                             \
        const QString why = startFtpOn21(options, skip);                                                               \
        if (skip)                                                                                                      \
            QSKIP(qPrintable(why));                                                                                    \
        QVERIFY2(why.isEmpty(), qPrintable(why));                                                                      \
    } while (false)

// The SMTP peers are started once in initTestCase and serve every test function, while each test
// function starts its own FTP or storage peer and cleanup discards it. All of them write under the
// one temporary directory.
class TestBackupMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // TMPDIR points here for the whole run, so both the working copy and the backup copies can be
    // found and counted.
    QString tmp;
    QString inventoryPath;
    QString bigInventoryPath; // more than loopback's socket buffers hold: an upload of it takes a while
    PythonSmtpPeer plainPeer;
    PythonSmtpPeer tlsPeer;
    // Optional so the trust can be set up in initTestCase, after the certificate file exists; it
    // then lasts as long as the test object.
    std::optional<TrustedInThisProcess> trusted;
    // The upload servers of the running test function (one each, started by it).
    std::unique_ptr<PythonPeer> ftpPeer;
    // Like ftpPeer, reset in cleanup, which also frees the port for the next test function.
    std::unique_ptr<PythonPeer> storagePeer;

    // The plain and TLS peers each store mail in their own directory, so a test's mail counts
    // never mix the two.
    QString mailDir(bool tls) const { return dir.filePath(tls ? "tls-mail" : "plain-mail"); }

    // Backup copies are matched by their file-name prefix in tmp. The list is taken while the
    // wizard is open and again after the run, when it must be empty.
    QStringList backupCopies() const
    {
        QStringList found;
        for (const QString &name : QDir(tmp).entryList({QStringLiteral("hoardwell-backup-*")}, QDir::Files))
            found << QDir(tmp).filePath(name);
        return found;
    }

    void openInventory(MainWindow &w, const QString &path = QString())
    {
        // The handler is registered before the action is triggered, because the file dialog blocks
        // inside trigger until the handler answers it.
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, path.isEmpty() ? inventoryPath : path); });
        trigger(w, "openFileAct");
        // Fails when no file dialog appeared for the handler to answer.
        QVERIFY(allModalsAnswered());
        // A large file is copied on a worker; its rows come after the command.
        QTRY_VERIFY_WITH_TIMEOUT(!A::inventory(w)->isPreparing(), 60000);
        QVERIFY(A::fileOpen(w));
    }

    // Runs Backup; `fill` chooses the method and fills its page. With
    // `cancelAfterMs` the progress dialog's Cancel is pressed that long after it shows.
    BackupRun runBackup(MainWindow &w, const std::function<void(QWizard &)> &fill, const QString &remoteName,
                        int cancelAfterMs = -1)
    {
        // The handler captures run by reference and runs inside trigger, so run is complete by the
        // time trigger returns.
        BackupRun run;
        answerNextModal([&](QWidget *m) {
            auto *wizard = qobject_cast<BackupWizard *>(m);
            // A message box before any wizard means the command gave up before the wizard, as when
            // the copy cannot be made. The box is recorded and closed with OK so the command can
            // return.
            if (!wizard) {
                if (auto *box = qobject_cast<QMessageBox *>(m)) {
                    run.boxes << box->windowTitle() + QLatin1Char('|') + box->text();
                    box->button(QMessageBox::Ok)->click();
                }
                return;
            }
            run.wizardShown = true;
            // The backup copy exists only while the wizard is open, so it is listed, read and
            // stat-ed here rather than after the run.
            run.copies = backupCopies();
            if (run.copies.size() == 1) {
                run.copyBytes = readAll(run.copies.first());
                struct stat info {};
                if (::stat(QFile::encodeName(run.copies.first()).constData(), &info) == 0)
                    run.copyMode = int(info.st_mode & 07777);
            }
            // fill chooses the method and fills its page; the first next() moves on to the
            // file-name page, which is filled afterwards.
            fill(*wizard);
            wizard->next();
            setText(*wizard, "file.filename", remoteName);
            // Watches the progress dialog while the transfer runs, and presses
            // its Cancel `cancelAfterMs` after it first showed.
            QTimer watcher;
            // Polling every 20 ms, because the progress dialog is a child made inside the wizard
            // during the transfer, with no signal the test can connect to beforehand.
            watcher.setInterval(20);
            QElapsedTimer shownFor;
            bool cancelled = false;
            QObject::connect(&watcher, &QTimer::timeout, [&]() {
                auto *dialog = wizard->findChild<QProgressDialog *>();
                if (!dialog || !dialog->isVisible())
                    return;
                // A label is recorded only when it changes, so labels holds each successive text
                // once, in order.
                if (run.labels.isEmpty() || run.labels.last() != dialog->labelText())
                    run.labels << dialog->labelText();
                // Records a label of waitingLabel together with a value at the maximum, which is
                // what waitedAtFull checks for.
                if (dialog->labelText() == waitingLabel && dialog->value() == dialog->maximum())
                    run.waitedAtFull = true;
                // The cancel delay counts from the first tick the dialog was visible, not from the
                // start of the transfer.
                if (!shownFor.isValid())
                    shownFor.start();
                // Without a delay asked for, after the one click, or before the delay has passed,
                // the tick only records.
                if (cancelAfterMs < 0 || cancelled || shownFor.elapsed() < cancelAfterMs)
                    return;
                // Set before the click, so at most one Cancel is pressed even if later ticks still
                // find the dialog.
                cancelled = true;
                run.progressLabel = dialog->labelText();
                // The first push button inside the progress dialog is taken as its Cancel button.
                if (auto *cancel = dialog->findChild<QPushButton *>())
                    cancel->click();
            });
            // The timer can fire only while wizard->next() lets the event loop run during the
            // transfer, so it must be started before that call.
            watcher.start();
            // answerNextModal answers only the first modal, the wizard; boxes the transfer opens
            // from inside the wizard are collected by this watcher.
            MessageBoxWatcher boxes;
            wizard->next();
            // Read right after next(): Conclusion when the transfer succeeded, otherwise the page
            // the wizard stayed on, which the failure tests expect to be Filename.
            run.endedOn = wizard->currentId();
            run.boxes += boxes.seen;
            if (run.endedOn == BackupWizard::Conclusion) {
                if (auto *label = wizard->currentPage()->findChild<QLabel *>())
                    run.conclusion = label->text();
            }
            // Closing the wizard ends the Backup command, so trigger below can return.
            wizard->reject();
        }, 10000);
        trigger(w, "backupAct");
        // A run in which nothing appeared is still returned, with wizardShown false, so the test
        // function's own checks report the failure.
        if (!allModalsAnswered())
            qWarning("the Backup command showed nothing");
        // Clears any handler left unused, so it cannot answer a modal of a later test function.
        resetModals();
        return run;
    }

    QString ftpRoot() const { return dir.filePath(QStringLiteral("ftp-root")); }
    QString storageDir() const { return dir.filePath(QStringLiteral("storage")); }

    // The wizard sends FTP to port 21 only, so the server must listen there.
    // Empty when it does; else why not, with `skip` set when this machine
    // cannot give a test that port (not root).
    QString startFtpOn21(FtpPeerOptions options, bool &skip)
    {
        // The root is emptied first, because the failure tests require it to hold no file at all
        // after the run.
        QDir(ftpRoot()).removeRecursively();
        QDir().mkpath(ftpRoot());
        options.root = ftpRoot();
        options.port = 21;
        // All three accounts share the one password; which one a test uses decides how the server
        // treats the upload.
        options.user = ftpUser;
        options.password = password;
        options.readonlyUser = ftpReadonly;
        options.readonlyPassword = password;
        options.fullUser = ftpFull;
        options.fullPassword = password;
        skip = false;
        // Port 21 may still be held by a server of a test that just ended.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // A new peer for every attempt, so the log checked below belongs to the latest start
            // only.
            ftpPeer = std::make_unique<PythonPeer>();
            if (startFtpPeer(*ftpPeer, options))
                return QString();
            // Only the refused port is this machine's doing; a server that
            // fails for another reason fails the test.
            if (::geteuid() != 0 && ftpPeer->log().contains(QLatin1String("Permission denied"))) {
                skip = true;
                return QStringLiteral("port 21 needs root");
            }
            QTest::qWait(500); // a retry while the port is held, not a wait for an event
        }
        // After the last attempt the server's log is returned as the reason for the failure.
        return QStringLiteral("no FTP server on port 21: ") + ftpPeer->log();
    }

    // throttle and delay are passed to the peer as they are; the callers use them as bytes a
    // second and as seconds before the answer.
    QString startStorage(bool google, const QString &serviceHost, int throttle = 0, double delay = 0)
    {
        // Emptied so that storedObjects lists only this test function's uploads.
        QDir(storageDir()).removeRecursively();
        QDir().mkpath(storageDir());
        StoragePeerOptions options;
        options.dir = storageDir();
        options.google = google;
        options.access = accessKey;
        options.secret = secretKey;
        options.bucket = bucket;
        options.serviceHost = serviceHost;
        options.throttle = throttle;
        options.delay = delay;
        storagePeer = std::make_unique<PythonPeer>();
        // The peer's log becomes the failure text the caller prints.
        if (!startStoragePeer(*storagePeer, options))
            return storagePeer->log();
        // The wizard connects to the test's server instead of the service.
        QSettings().setValue(google ? QStringLiteral("g.endpoint") : QStringLiteral("s3.endpoint"),
                             QStringLiteral("http://127.0.0.1:%1").arg(storagePeer->port()));
        return QString();
    }

    // The lambda captures by value because it runs later, inside runBackup's modal handler, after
    // these arguments are gone.
    static std::function<void(QWizard &)> ftpTo(const QString &host, const QString &login, const QString &pass,
                                                 const QString &folder)
    {
        return [=](QWizard &wizard) {
            chooseMethod(wizard, BackupMethod::Ftp);
            setText(wizard, "ftp.host", host);
            setText(wizard, "ftp.user", login);
            setText(wizard, "ftp.passw", pass);
            setText(wizard, "ftp.folder", folder);
        };
    }

    // The field names differ only in their "g." or "s3." prefix, so one lambda serves both
    // services.
    static std::function<void(QWizard &)> storageTo(bool google, const QString &secret)
    {
        return [=](QWizard &wizard) {
            chooseMethod(wizard, google ? BackupMethod::Google : BackupMethod::S3);
            setText(wizard, google ? "g.key" : "s3.key", accessKey);
            setText(wizard, google ? "g.secret" : "s3.secret", secret);
            setText(wizard, google ? "g.bucket" : "s3.bucket", bucket);
        };
    }

    // The port is typed as text, the same way a user fills the port edit.
    static std::function<void(QWizard &)> emailTo(quint16 port, bool tls, const QString &pass)
    {
        return [=](QWizard &wizard) {
            chooseMethod(wizard, BackupMethod::Email);
            setTicked(wizard, "email.tls", tls);
            setText(wizard, "email.email", address);
            setText(wizard, "email.host", QStringLiteral("127.0.0.1"));
            setText(wizard, "email.user", user);
            setText(wizard, "email.passw", pass);
            setText(wizard, "email.port", QString::number(port));
        };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Settings are kept under the test's directory, and init clears them before each test
        // function.
        isolateSettings(dir.filePath(QStringLiteral("settings")));
        tmp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        // The working copy and the backup copies land here, where the test can see them.
        qputenv("TMPDIR", QFile::encodeName(tmp));

        inventoryPath = dir.filePath(QStringLiteral("house.hwd"));
        openNewInventory(inventoryPath);
        insertLocation(2, QStringLiteral("Attic"));
        // 300 items with a non-ASCII name, split between locations 1 and 2 by odd and even id,
        // making the file larger than the 4096 bytes emailDeliversTheWorkingCopy requires.
        for (int id = 1; id <= 300; ++id)
            insertItem(id, QStringLiteral("Item %1 \u00e9").arg(id), id % 2 ? 1 : 2);
        closeInventory();

        bigInventoryPath = dir.filePath(QStringLiteral("big.hwd"));
        openNewInventory(bigInventoryPath);
        for (int id = 1; id <= 300; ++id)
            insertItem(id, QStringLiteral("Item %1").arg(id));
        // hex of 28000 random bytes gives 56000 characters per item; 300 items make about 16.8 MB,
        // above the 16 × 1000 × 1000 bytes cancelMidUploadStaysOnTheNamePage requires.
        exec(QStringLiteral("UPDATE items SET notes = hex(randomblob(28000))"));
        closeInventory();

        QString error;
        // The TLS SMTP peer uses this certificate and key, and the process trusts the same
        // certificate below.
        QVERIFY2(makeTestCertificate(dir.filePath("cert.pem"), dir.filePath("key.pem"), error), qPrintable(error));
        // This process trusts the test's certificate; no error is ignored. (Trust
        // through the system's store itself: test_systemtrust.)
        trusted.emplace(QSslCertificate::fromPath(dir.filePath("cert.pem")));

        QVERIFY(QDir().mkpath(mailDir(false)) && QDir().mkpath(mailDir(true)));
        plainPeer.setMaxPort(9999); // the port edit takes at most four digits
        tlsPeer.setMaxPort(9999);
        // Started once for all test functions; a failed start prints the peer's log.
        QVERIFY2(plainPeer.start(mailDir(false), user, password), qPrintable(plainPeer.log()));
        QVERIFY2(tlsPeer.start(mailDir(true), user, password, dir.filePath("cert.pem"), dir.filePath("key.pem")),
                 qPrintable(tlsPeer.log()));
    }

    void cleanupTestCase()
    {
        // The SMTP peers outlive every test function, so they are stopped only once all have run.
        plainPeer.stop();
        tlsPeer.stop();
    }

    // Clears the endpoints and service hosts a previous test function wrote, so they cannot
    // redirect this one's uploads.
    void init() { QSettings().clear(); }

    // A failed test function is followed by the whole log of its servers.
    void cleanup()
    {
        // A peer that a test function did not start is null and is skipped.
        for (auto *peer : {ftpPeer.get(), storagePeer.get()}) {
            if (peer)
                peer->printLogIfFailed();
        }
        // Resetting stops the peers, which frees port 21 for the next test function's FTP server.
        ftpPeer.reset();
        storagePeer.reset();
    }

    void emailDeliversTheWorkingCopy_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("tls") << true;
    }

    void emailDeliversTheWorkingCopy()
    {
        QFETCH(bool, tls);
        PythonSmtpPeer &peer = tls ? tlsPeer : plainPeer;
        // The SMTP peers live across test functions, so mails pile up; the count before the run
        // identifies the new mail.
        const int before = QDir(mailDir(tls)).entryList({"*.eml"}).size();
        MainWindow w;
        openInventory(w);
        // The working copy is what the backup is expected to send, byte for byte.
        const QByteArray working = readAll(A::workFileName(w));
        QVERIFY(working.size() > 4096);

        const BackupRun run = runBackup(w, emailTo(peer.port(), tls, password), QStringLiteral("house-backup.hwd"));
        QVERIFY2(run.wizardShown, qPrintable(run.boxes.join('\n')));
        QVERIFY2(run.endedOn == BackupWizard::Conclusion,
                 qPrintable(QStringLiteral("ended on page %1; boxes: %2\n%3")
                                .arg(run.endedOn).arg(run.boxes.join('\n'), peer.log())));
        QCOMPARE(run.conclusion, QStringLiteral("Backup operation for email is now successfully completed!"));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.join('\n')));

        // The peer numbers its mails from 1, so the new one is mail-N with N equal to the earlier
        // count plus one, each with an .eml and a .json envelope.
        const QStringList mails = QDir(mailDir(tls)).entryList({"*.eml"}, QDir::Files, QDir::Name);
        QCOMPARE(mails.size(), before + 1);
        const QString base = QDir(mailDir(tls)).filePath(QStringLiteral("mail-%1").arg(before + 1));
        QFile envelopeFile(base + ".json");
        QVERIFY(envelopeFile.open(QIODevice::ReadOnly));
        const QJsonObject envelope = QJsonDocument::fromJson(envelopeFile.readAll()).object();
        QCOMPARE(envelope["from"].toString(), address);
        QCOMPARE(envelope["to"].toArray().first().toString(), address);

        QByteArray output;
        QString error;
        // The peer script parses the stored mail and prints its headers and parts as JSON.
        QVERIFY2(runPeerScript("parse_mail.py", {base + ".eml"}, output, error), qPrintable(error));
        const QJsonObject parsed = QJsonDocument::fromJson(output).object();
        QCOMPARE(parsed["headers"].toObject()["Subject"].toString(), QStringLiteral("Hoardwell Backup"));
        const QJsonArray parts = parsed["parts"].toArray();
        // Two parts are expected; the second is the attachment, whose file name is the one typed
        // on the file-name page.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[1].toObject()["filename"].toString(), QStringLiteral("house-backup.hwd"));
        const QByteArray attached = QByteArray::fromBase64(parts[1].toObject()["payload_b64"].toString().toLatin1());
        QVERIFY2(attached == working, qPrintable(QStringLiteral("attachment of %1 bytes, working copy of %2")
                                                     .arg(attached.size()).arg(working.size())));
        // The private backup copy must be gone once the e-mail has been sent.
        QVERIFY2(backupCopies().isEmpty(), qPrintable(backupCopies().join(' ')));
    }

    void emailFailuresStayOnTheNamePage_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("typedPassword");
        QTest::newRow("wrong password, plain") << false << "wrong";
        QTest::newRow("wrong password, tls") << true << "wrong";
    }

    void emailFailuresStayOnTheNamePage()
    {
        QFETCH(bool, tls);
        QFETCH(QString, typedPassword);
        PythonSmtpPeer &peer = tls ? tlsPeer : plainPeer;
        const int before = QDir(mailDir(tls)).entryList({"*.eml"}).size();
        MainWindow w;
        openInventory(w);
        const BackupRun run = runBackup(w, emailTo(peer.port(), tls, typedPassword), QStringLiteral("x.hwd"));
        QVERIFY(run.wizardShown);
        QVERIFY2(run.endedOn == BackupWizard::Filename, qPrintable(peer.log()));
        // failureBoxFault gives an empty text when the recorded boxes are as expected, and
        // otherwise says what differs.
        const QString fault = failureBoxFault(run.boxes, emailBox);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // A refused login sends no message, so the mail count must not change.
        QCOMPARE(QDir(mailDir(tls)).entryList({"*.eml"}).size(), before);
    }

    // The verdict waits for the server's 250 to the message: a server that
    // hangs up instead leaves the user on the name page with the message.
    void serverThatDropsTheMessageIsNoSuccess()
    {
        ScriptedSmtpServer server;
        // Below 9999 because the wizard's port edit takes at most four digits.
        QVERIFY(server.listenBelow(9999));
        server.setHangUpAfter(8); // EHLO .. DATA, then the message: no 250
        MainWindow w;
        openInventory(w);
        const BackupRun run = runBackup(w, emailTo(server.port(), false, password), QStringLiteral("x.hwd"));
        QVERIFY(run.wizardShown);
        QCOMPARE(run.endedOn, int(BackupWizard::Filename));
        const QString fault = failureBoxFault(run.boxes, emailBox);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void cancelLeavesTheWizardOnTheNamePage()
    {
        // A server that accepts the connection and never greets: the dialogue waits.
        QTcpServer silent;
        bool listening = false;
        // QRandomGenerator's upper bound is exclusive, so each port lies between 2000 and 9999 and
        // fits the four-digit port edit; up to 200 tries find a free one.
        for (int attempt = 0; attempt < 200 && !listening; ++attempt)
            listening = silent.listen(QHostAddress::LocalHost, quint16(QRandomGenerator::global()->bounded(2000, 10000)));
        QVERIFY(listening);
        MainWindow w;
        openInventory(w);
        // Cancel is pressed 200 ms after the progress dialog first shows, while the dialogue still
        // waits for the greeting.
        const BackupRun run = runBackup(w, emailTo(silent.serverPort(), false, password), QStringLiteral("c.hwd"), 200);
        QVERIFY(run.wizardShown);
        // The label at the moment of cancelling shows the e-mail stage with the typed file name.
        QCOMPARE(run.progressLabel, QStringLiteral("Email sending c.hwd..."));
        QCOMPARE(run.endedOn, int(BackupWizard::Filename));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.join('\n'))); // no message after a cancelled e-mail
    }

    void ftpPutsTheWorkingCopy_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("remoteName");
        QTest::addColumn<QString>("storedAs");
        QTest::newRow("login folder") << QString() << "house.hwd" << "house.hwd";
        // A nested folder that does not exist yet, and a name with blanks and a hash sign, which
        // must reach the server unchanged.
        QTest::newRow("missing folders are made") << "backups/2026" << "house backup #1.hwd"
                                                  << "backups/2026/house backup #1.hwd";
    }

    void ftpPutsTheWorkingCopy()
    {
        QFETCH(QString, folder);
        QFETCH(QString, remoteName);
        QFETCH(QString, storedAs);
        // Default options: the server accepts the upload at once.
        START_FTP_ON_21({});
        MainWindow w;
        openInventory(w);
        const QByteArray working = readAll(A::workFileName(w));

        const BackupRun run = runBackup(w, ftpTo(QStringLiteral("127.0.0.1"), ftpUser, password, folder), remoteName);
        QVERIFY(run.wizardShown);
        QVERIFY2(run.endedOn == BackupWizard::Conclusion,
                 qPrintable(QStringLiteral("ended on page %1; boxes: %2").arg(run.endedOn).arg(run.boxes.join('\n'))));
        QCOMPARE(run.conclusion, QString::fromLatin1(conclusionOf(BackupMethod::Ftp)));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.join('\n')));
        // storedAs is the expected path below the FTP root, folders included.
        const QByteArray stored = readAll(QDir(ftpRoot()).filePath(storedAs));
        QVERIFY2(stored == working, qPrintable(QStringLiteral("stored %1 bytes, working copy %2 bytes")
                                                   .arg(stored.size()).arg(working.size())));
        QVERIFY2(backupCopies().isEmpty(), qPrintable(backupCopies().join(' ')));
    }

    void ftpFailuresShowTheirMessage_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("dataSent"); // the refusal comes after all the data
        // Nothing listens on 127.0.0.2: the server listens on 127.0.0.1 only.
        QTest::newRow("nothing listening") << "127.0.0.2" << ftpUser << password << ftpConnectBox << "" << false;
        // The right user with a wrong password is refused at login, which gives the login message.
        QTest::newRow("wrong password") << "127.0.0.1" << ftpUser << "wrong" << ftpLoginBox << "" << false;
        // The read-only user cannot make the folder "new", which gives the folder message.
        QTest::newRow("folder cannot be made") << "127.0.0.1" << ftpReadonly << password << ftpFolderBox << "new"
                                               << false;
        // With no folder given, the read-only user fails only at STOR, which gives the put
        // message.
        QTest::newRow("STOR refused") << "127.0.0.1" << ftpReadonly << password << ftpPutBox << "" << false;
        // The full user's upload is refused only after every byte has been sent.
        QTest::newRow("552 after the data") << "127.0.0.1" << ftpFull << password << ftpPutBox << "" << true;
    }

    void ftpFailuresShowTheirMessage()
    {
        QFETCH(QString, host);
        QFETCH(QString, login);
        QFETCH(QString, pass);
        QFETCH(QString, box);
        QFETCH(QString, folder);
        QFETCH(bool, dataSent);
        FtpPeerOptions options;
        // The refusal waits: the dialog must wait with it, at 100 %. (libcurl
        // reports progress while it waits for a reply once a second.)
        options.fullDelay = 2.5;
        START_FTP_ON_21(options);
        MainWindow w;
        openInventory(w);

        const BackupRun run = runBackup(w, ftpTo(host, login, pass, folder), QStringLiteral("refused.hwd"));
        QVERIFY(run.wizardShown);
        QVERIFY2(run.endedOn == BackupWizard::Filename,
                 qPrintable(QStringLiteral("ended on page %1").arg(run.endedOn)));
        // Each row expects its own message, in the title|text form of BackupRun.boxes.
        const QString fault = failureBoxFault(run.boxes, box);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Every byte went out, and still no success: only the server's 226
        // counts. Nothing takes the name, and what arrived is removed again.
        QVERIFY2(!QFile::exists(QDir(ftpRoot()).filePath(QStringLiteral("refused.hwd"))), "see the server log below");
        // Retried for up to 20 seconds, since the server may remove a partial upload only after
        // the wizard has given up; hidden files count too.
        QTRY_VERIFY2_WITH_TIMEOUT(QDir(ftpRoot()).entryList(QDir::Files | QDir::Hidden).isEmpty(),
                                  qPrintable(QDir(ftpRoot()).entryList(QDir::Files | QDir::Hidden).join(' ')), 20000);
        // Only the row whose data all went out must have shown the waiting label with the bar
        // full.
        if (dataSent)
            QVERIFY2(run.waitedAtFull, qPrintable("the dialog said: " + run.labels.join(" / ")));
    }

    void storageStoresTheWorkingCopy_data()
    {
        QTest::addColumn<bool>("google");
        QTest::addColumn<QString>("serviceHost"); // empty: the service's own
        QTest::newRow("S3 at its own host") << false << QString();
        QTest::newRow("Google at a host of the settings") << true << "objects.example.test";
    }

    void storageStoresTheWorkingCopy()
    {
        QFETCH(bool, google);
        QFETCH(QString, serviceHost);
        const BackupMethod method = google ? BackupMethod::Google : BackupMethod::S3;
        // A service host from the settings replaces the service's own for that method.
        if (!serviceHost.isEmpty())
            QSettings().setValue(google ? QStringLiteral("g.servicehost") : QStringLiteral("s3.servicehost"), serviceHost);
        // The peer expects the same host the wizard is expected to use: the one from the settings
        // when set, else the service's own.
        const QString hostAtPeer = serviceHost.isEmpty() ? storageServiceHost(method) : serviceHost;
        QVERIFY(!hostAtPeer.isEmpty());
        // The answer waits a second: the dialog must wait with it, at 100 %.
        const QString why = startStorage(google, hostAtPeer, 0, 1.0);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        MainWindow w;
        openInventory(w);
        const QByteArray working = readAll(A::workFileName(w));
        // A blank, a hash sign and a non-ASCII letter check that the object name reaches the
        // server unchanged.
        const QString remoteName = QStringLiteral("house backup #1 é.hwd");

        const BackupRun run = runBackup(w, storageTo(google, secretKey), remoteName);
        QVERIFY(run.wizardShown);
        QVERIFY2(run.endedOn == BackupWizard::Conclusion,
                 qPrintable(QStringLiteral("ended on page %1; boxes: %2").arg(run.endedOn).arg(run.boxes.join('\n'))));
        QCOMPARE(run.conclusion, QString::fromLatin1(conclusionOf(method)));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.join('\n')));
        QVERIFY2(run.waitedAtFull, qPrintable("the dialog said: " + run.labels.join(" / ")));

        // Exactly one object, under exactly the typed name, holding the working copy's bytes.
        const QList<StoredObject> objects = storedObjects(storageDir());
        QVERIFY2(objects.size() == 1, qPrintable(QStringLiteral("%1 objects").arg(objects.size())));
        QCOMPARE(objects.first().name, remoteName);
        const QByteArray stored = readAll(objects.first().dataFile);
        QVERIFY2(stored == working, qPrintable(QStringLiteral("stored %1 bytes, working copy %2 bytes")
                                                   .arg(stored.size()).arg(working.size())));
        QVERIFY2(backupCopies().isEmpty(), qPrintable(backupCopies().join(' ')));
    }

    void storageWrongSecretIsRefused_data()
    {
        QTest::addColumn<bool>("google");
        QTest::newRow("S3") << false;
        QTest::newRow("Google") << true;
    }

    void storageWrongSecretIsRefused()
    {
        QFETCH(bool, google);
        // Throttle and delay keep their defaults, so the answer comes at once.
        const QString why = startStorage(google, storageServiceHost(google ? BackupMethod::Google : BackupMethod::S3));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        MainWindow w;
        openInventory(w);
        // The secret differs by one appended character, so the signature the peer checks cannot
        // match.
        const BackupRun run = runBackup(w, storageTo(google, secretKey + QLatin1Char('x')), QStringLiteral("x.hwd"));
        QVERIFY(run.wizardShown);
        QVERIFY2(run.endedOn == BackupWizard::Filename,
                 qPrintable(QStringLiteral("ended on page %1").arg(run.endedOn)));
        const QString fault = failureBoxFault(run.boxes, storageBox);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The peer's request log shows the status as a quoted request followed by " 403 ", so this
        // finds a 403 answer.
        QVERIFY2(storagePeer->log().contains(QLatin1String("\" 403 ")), qPrintable("no 403 from the server"));
        QVERIFY(storedObjects(storageDir()).isEmpty());
    }

    // Cancel in the middle of a slowed upload: the wizard stays, with the
    // method's message (FTP: the put; storage: the storage one).
    void cancelMidUploadStaysOnTheNamePage_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("box");
        QTest::newRow("FTP") << int(BackupMethod::Ftp) << ftpPutBox;
        QTest::newRow("S3") << int(BackupMethod::S3) << storageBox;
        QTest::newRow("Google") << int(BackupMethod::Google) << storageBox;
    }

    void cancelMidUploadStaysOnTheNamePage()
    {
        QFETCH(int, method);
        QFETCH(QString, box);
        const int throttle = 4096; // bytes a second: the file takes many seconds
        std::function<void(QWizard &)> fill;
        if (BackupMethod(method) == BackupMethod::Ftp) {
            FtpPeerOptions options;
            options.throttle = throttle;
            START_FTP_ON_21(options);
            fill = ftpTo(QStringLiteral("127.0.0.1"), ftpUser, password, QString());
        } else {
            const bool google = BackupMethod(method) == BackupMethod::Google;
            const QString why = startStorage(google, storageServiceHost(BackupMethod(method)), throttle);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            fill = storageTo(google, secretKey);
        }
        MainWindow w;
        openInventory(w, bigInventoryPath);
        // At 4096 bytes a second the 16 MB file would take over an hour, so a cancel after 300 ms
        // always lands mid-upload.
        QVERIFY2(QFileInfo(A::workFileName(w)).size() > 16 * 1000 * 1000, "the inventory is too small to cancel mid-way");

        // Cancel is pressed 300 ms after the progress dialog first shows.
        const BackupRun run = runBackup(w, fill, QStringLiteral("c.hwd"), 300);
        QVERIFY(run.wizardShown);
        QCOMPARE(run.progressLabel, QStringLiteral("Uploading c.hwd..."));
        QVERIFY2(run.endedOn == BackupWizard::Filename,
                 qPrintable(QStringLiteral("ended on page %1").arg(run.endedOn)));
        const QString fault = failureBoxFault(run.boxes, box);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY2(storedObjects(storageDir()).isEmpty(), "see the server log below");
        // Nothing takes the name, and what arrived is removed again.
        QVERIFY2(!QFile::exists(QDir(ftpRoot()).filePath(QStringLiteral("c.hwd"))), "the cancelled upload took the name");
        // For the storage rows nothing wrote to the FTP root, so this check concerns the FTP row.
        QTRY_VERIFY2_WITH_TIMEOUT(QDir(ftpRoot()).entryList(QDir::Files | QDir::Hidden).isEmpty(),
                                  qPrintable(QDir(ftpRoot()).entryList(QDir::Files | QDir::Hidden).join(' ')), 20000);
    }

    void eachRunSendsAFreshPrivateCopyThatGoesAfterwards()
    {
        MainWindow w;
        openInventory(w);
        // Doing nothing on the intro page keeps this test to the copy the command makes, without
        // any transfer.
        const auto leaveAtIntro = [](QWizard &) {};
        const BackupRun first = runBackup(w, leaveAtIntro, QString());
        QVERIFY(first.wizardShown);
        // While the wizard is open there is exactly one copy, with the working copy's bytes and
        // mode 0600, readable and writable by its owner only.
        QCOMPARE(first.copies.size(), 1);
        QCOMPARE(first.copyBytes, readAll(A::workFileName(w)));
        QCOMPARE(first.copyMode, 0600);
        // The copy is removed once the wizard has closed.
        QVERIFY2(backupCopies().isEmpty(), qPrintable(backupCopies().join(' ')));

        // The insert goes through the default connection, and the second copy must contain it,
        // which shows that each run makes a new copy instead of reusing the first.
        QSqlQuery insert;
        QVERIFY2(insert.exec(QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (5000, 'New', 1)")),
                 qPrintable(insert.lastError().text()));
        const BackupRun second = runBackup(w, leaveAtIntro, QString());
        QCOMPARE(second.copies.size(), 1);
        QVERIFY2(second.copyBytes != first.copyBytes, "the second run sent the first run's copy");
        QCOMPARE(second.copyBytes, readAll(A::workFileName(w)));
        QVERIFY2(backupCopies().isEmpty(), qPrintable(backupCopies().join(' ')));
    }

    void copyThatCannotBeMadeShowsAWarningAndNoWizard()
    {
        MainWindow w;
        openInventory(w);
        const QString missing = dir.filePath(QStringLiteral("no-such-temp"));
        // A TMPDIR that does not exist makes the backup copy impossible to create.
        qputenv("TMPDIR", QFile::encodeName(missing));
        const BackupRun run = runBackup(w, [](QWizard &) {}, QString());
        // Restored right after the run and before any check, because a failing QVERIFY returns at
        // once and would leave later test functions with the broken TMPDIR.
        qputenv("TMPDIR", QFile::encodeName(tmp));
        QVERIFY2(!run.wizardShown, "the wizard ran without a backup copy");
        // Exactly one warning appears instead of the wizard, and it names the folder where the
        // copy failed.
        QCOMPARE(run.boxes.size(), 1);
        QVERIFY2(run.boxes.first().startsWith(QLatin1String("Backup|Cannot make the backup copy.")),
                 qPrintable(run.boxes.first()));
        QVERIFY2(run.boxes.first().contains(missing), qPrintable("the warning does not say where: " + run.boxes.first()));
    }
};

// QTEST_MAIN builds a full QApplication here, which the main window and the wizard need.
QTEST_MAIN(TestBackupMainWindow)
#include "test_backupmainwindow.moc"
