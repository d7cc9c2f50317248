// The Backup command end to end: File > Open a real inventory, Backup, the
// wizard's pages, Next, against a real SMTP server (aiosmtpd, plain and TLS),
// and the private backup copy the command makes for each run.
#include "app/mainwindow.h"
#include "backup/backupwizard.h"
#include "peers/pythonsmtppeer.h"
#include "peers/scriptedsmtpserver.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"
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
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace BackupTest;
using namespace TestSupport;
using A = MainWindowTestAccess;

namespace {

// The account and address both SMTP peers are started with. emailTo types the same user and
// address, so the typed password alone decides whether login succeeds.
const QString user = QStringLiteral("owner");
const QString password = QStringLiteral("pa55 w0rd");
const QString address = QStringLiteral("owner@example.org");

// An unreadable file yields an empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fails the current test if the named action is missing or disabled, then triggers it. A failed
// QVERIFY here returns only from this helper, not from the calling test.
void trigger(MainWindow &w, const char *action)
{
    QAction *act = A::action(w, action);
    QVERIFY(act);
    QVERIFY2(act->isEnabled(), action);
    act->trigger();
}

// What one run of the Backup command showed.
struct BackupRun {
    // Stays false when a message box comes up instead of the wizard, as when the backup copy
    // cannot be made.
    bool wizardShown = false;
    int endedOn = -1;          // the wizard's page after Next on the file-name page
    QStringList boxes;         // "title|text" of every message box
    // Text of the first label on the Conclusion page; empty when the run ended on another page.
    QString conclusion;
    QStringList copies;        // backup copies that existed while the wizard ran
    // Contents and permission bits of the copy, read only when exactly one copy exists, so the
    // values belong to this run.
    QByteArray copyBytes;
    int copyMode = 0;
    QString progressLabel;     // what the progress dialog said when it was cancelled
};

} // namespace

class TestBackupMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Folder given to TMPDIR for the whole run, where the working copy and backup copies are
    // looked for.
    QString tmp;
    QString inventoryPath;
    // Both peers run for the whole test case, one plain and one TLS, each delivering into its own
    // mail folder.
    PythonSmtpPeer plainPeer;
    PythonSmtpPeer tlsPeer;

    QString mailDir(bool tls) const { return dir.filePath(tls ? "tls-mail" : "plain-mail"); }

    // Full paths of the backup copies currently in tmp, matched by name prefix.
    QStringList backupCopies() const
    {
        QStringList found;
        for (const QString &name : QDir(tmp).entryList({QStringLiteral("hoardwell-backup-*")}, QDir::Files))
            found << QDir(tmp).filePath(name);
        return found;
    }

    // Answers the file dialog that Open shows with the prepared inventory, then checks that a file
    // is open.
    void openInventory(MainWindow &w)
    {
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, inventoryPath); });
        trigger(w, "openFileAct");
        QVERIFY(allModalsAnswered());
        QVERIFY(A::fileOpen(w));
    }

    // Runs Backup; `fill` chooses the method and fills its page. With
    // `cancelAfterMs` the progress dialog's Cancel is pressed that long after it shows.
    BackupRun runBackup(MainWindow &w, const std::function<void(QWizard &)> &fill, const QString &remoteName,
                        int cancelAfterMs = -1)
    {
        // The handler answers the first modal. A message box is recorded and closed with Ok. For
        // the wizard, copies are inspected before anything is filled, the method page is filled,
        // and Next leads to the file-name page. The name is then typed and a second Next starts
        // the transfer. The page reached is recorded and the wizard rejected.
        BackupRun run;
        answerNextModal([&](QWidget *m) {
            auto *wizard = qobject_cast<BackupWizard *>(m);
            if (!wizard) {
                if (auto *box = qobject_cast<QMessageBox *>(m)) {
                    run.boxes << box->windowTitle() + QLatin1Char('|') + box->text();
                    box->button(QMessageBox::Ok)->click();
                }
                return;
            }
            run.wizardShown = true;
            // Taken as soon as the wizard opens, which shows the copy is already on disk before
            // any transfer starts.
            run.copies = backupCopies();
            if (run.copies.size() == 1) {
                run.copyBytes = readAll(run.copies.first());
                struct stat info {};
                if (::stat(QFile::encodeName(run.copies.first()).constData(), &info) == 0)
                    run.copyMode = int(info.st_mode & 07777);
            }
            fill(*wizard);
            wizard->next();
            setText(*wizard, "file.filename", remoteName);
            // Destroyed when the handler returns, so it can only fire while the second next()
            // below processes events.
            QTimer canceller;
            if (cancelAfterMs >= 0) {
                canceller.setInterval(20);
                QElapsedTimer shownFor;
                // Polls every 20 ms. shownFor is the lambda's own copy, kept between polls by
                // mutable, and starts on the first poll that finds the dialog visible. So
                // cancelAfterMs counts from when the dialog shows; with 200, Cancel is pressed on
                // the first poll at least 200 ms after that.
                QObject::connect(&canceller, &QTimer::timeout, [&, shownFor]() mutable {
                    auto *dialog = wizard->findChild<QProgressDialog *>();
                    if (!dialog || !dialog->isVisible())
                        return;
                    if (!shownFor.isValid())
                        shownFor.start();
                    if (shownFor.elapsed() < cancelAfterMs)
                        return;
                    // Read before Cancel is pressed, so it holds what the dialog said while
                    // sending.
                    run.progressLabel = dialog->labelText();
                    if (auto *cancel = dialog->findChild<QPushButton *>())
                        cancel->click();
                    canceller.stop();
                });
                canceller.start();
            }
            // Collects message boxes shown during the transfer; they are added to run.boxes
            // afterwards.
            MessageBoxWatcher boxes;
            wizard->next();
            run.endedOn = wizard->currentId();
            run.boxes += boxes.seen;
            if (run.endedOn == BackupWizard::Conclusion) {
                if (auto *label = wizard->currentPage()->findChild<QLabel *>())
                    run.conclusion = label->text();
            }
            // Closes the wizard so the modal opened by the trigger below ends.
            wizard->reject();
        }, 10000);
        trigger(w, "backupAct");
        // A missing modal is only warned about; the caller's checks on the returned run then fail.
        if (!allModalsAnswered())
            qWarning("the Backup command showed nothing");
        resetModals();
        return run;
    }

    // Returns a filler that chooses e-mail and sets TLS as given. It types the peers' address, the
    // local host, the user, the given password, and the port as text.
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
        isolateSettings(dir.filePath(QStringLiteral("settings")));
        tmp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        // The working copy and the backup copies land here, where the test can see them.
        qputenv("TMPDIR", QFile::encodeName(tmp));

        inventoryPath = dir.filePath(QStringLiteral("house.hwd"));
        openNewInventory(inventoryPath);
        insertLocation(2, QStringLiteral("Attic"));
        // 300 items with a non-ASCII name: odd ids go to location 1, even ids to Attic (id 2).
        for (int id = 1; id <= 300; ++id)
            insertItem(id, QStringLiteral("Item %1 \u00e9").arg(id), id % 2 ? 1 : 2);
        closeInventory();

        QString error;
        QVERIFY2(makeTestCertificate(dir.filePath("cert.pem"), dir.filePath("key.pem"), error), qPrintable(error));
        // The program trusts the test's certificate as one of its CAs; no error is ignored.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(dir.filePath("cert.pem")));
        QSslConfiguration::setDefaultConfiguration(ssl);

        QVERIFY(QDir().mkpath(mailDir(false)) && QDir().mkpath(mailDir(true)));
        plainPeer.setMaxPort(9999); // the port edit takes at most four digits
        tlsPeer.setMaxPort(9999);
        QVERIFY2(plainPeer.start(mailDir(false), user, password), qPrintable(plainPeer.log()));
        QVERIFY2(tlsPeer.start(mailDir(true), user, password, dir.filePath("cert.pem"), dir.filePath("key.pem")),
                 qPrintable(tlsPeer.log()));
    }

    void cleanupTestCase()
    {
        plainPeer.stop();
        tlsPeer.stop();
    }

    void init() { QSettings().clear(); }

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
        // Counts existing mails first, because the peers run across all tests and rows and their
        // folders keep earlier mails.
        const int before = QDir(mailDir(tls)).entryList({"*.eml"}).size();
        MainWindow w;
        openInventory(w);
        // The working copy the window opened, which the attachment must match byte for byte.
        const QByteArray working = readAll(A::workFileName(w));
        QVERIFY(working.size() > 4096);

        const BackupRun run = runBackup(w, emailTo(peer.port(), tls, password), QStringLiteral("house-backup.hwd"));
        QVERIFY2(run.wizardShown, qPrintable(run.boxes.join('\n')));
        QVERIFY2(run.endedOn == BackupWizard::Conclusion,
                 qPrintable(QStringLiteral("ended on page %1; boxes: %2\n%3")
                                .arg(run.endedOn).arg(run.boxes.join('\n'), peer.log())));
        QCOMPARE(run.conclusion, QStringLiteral("Backup operation for email is now successfully completed!"));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.join('\n')));

        const QStringList mails = QDir(mailDir(tls)).entryList({"*.eml"}, QDir::Files, QDir::Name);
        QCOMPARE(mails.size(), before + 1);
        // The new mail's base name is mail-N with N = before + 1. With one earlier mail that is
        // mail-2, whose .json holds the envelope and .eml the message.
        const QString base = QDir(mailDir(tls)).filePath(QStringLiteral("mail-%1").arg(before + 1));
        QFile envelopeFile(base + ".json");
        QVERIFY(envelopeFile.open(QIODevice::ReadOnly));
        const QJsonObject envelope = QJsonDocument::fromJson(envelopeFile.readAll()).object();
        QCOMPARE(envelope["from"].toString(), address);
        QCOMPARE(envelope["to"].toArray().first().toString(), address);

        QByteArray output;
        QString error;
        // A helper script turns the stored message into JSON with its headers and parts.
        QVERIFY2(runPeerScript("parse_mail.py", {base + ".eml"}, output, error), qPrintable(error));
        const QJsonObject parsed = QJsonDocument::fromJson(output).object();
        QCOMPARE(parsed["headers"].toObject()["Subject"].toString(), QStringLiteral("Hoardwell Backup"));
        const QJsonArray parts = parsed["parts"].toArray();
        // Two parts, the attachment second, under the name typed on the file-name page.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[1].toObject()["filename"].toString(), QStringLiteral("house-backup.hwd"));
        const QByteArray attached = QByteArray::fromBase64(parts[1].toObject()["payload_b64"].toString().toLatin1());
        QVERIFY2(attached == working, qPrintable(QStringLiteral("attachment of %1 bytes, working copy of %2")
                                                     .arg(attached.size()).arg(working.size())));
        // The private copy is gone once the command finishes.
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
        // A rejected login leaves the wizard on the file-name page with one warning box and no new
        // mail.
        QVERIFY2(run.endedOn == BackupWizard::Filename, qPrintable(peer.log()));
        QCOMPARE(run.boxes, QStringList{"Email|Unable to send email! Please check that the data is correct."});
        QCOMPARE(QDir(mailDir(tls)).entryList({"*.eml"}).size(), before);
    }

    // The verdict waits for the server's 250 to the message: a server that
    // hangs up instead leaves the user on the name page with the message.
    void serverThatDropsTheMessageIsNoSuccess()
    {
        ScriptedSmtpServer server;
        QVERIFY(server.listenBelow(9999));
        server.setHangUpAfter(8); // EHLO .. DATA, then the message: no 250
        MainWindow w;
        openInventory(w);
        const BackupRun run = runBackup(w, emailTo(server.port(), false, password), QStringLiteral("x.hwd"));
        QVERIFY(run.wizardShown);
        QCOMPARE(run.endedOn, int(BackupWizard::Filename));
        QCOMPARE(run.boxes, QStringList{"Email|Unable to send email! Please check that the data is correct."});
    }

    void cancelLeavesTheWizardOnTheNamePage()
    {
        // A server that accepts the connection and never greets: the dialogue waits.
        QTcpServer silent;
        bool listening = false;
        // Tries up to 200 random ports from 2000 to 9999, staying within the four digits the port
        // edit accepts.
        for (int attempt = 0; attempt < 200 && !listening; ++attempt)
            listening = silent.listen(QHostAddress::LocalHost, quint16(QRandomGenerator::global()->bounded(2000, 10000)));
        QVERIFY(listening);
        MainWindow w;
        openInventory(w);
        // Cancel is pressed 200 ms after the progress dialog shows, while the client still waits
        // for a greeting.
        const BackupRun run = runBackup(w, emailTo(silent.serverPort(), false, password), QStringLiteral("c.hwd"), 200);
        QVERIFY(run.wizardShown);
        // The label carries the remote name c.hwd typed on the file-name page.
        QCOMPARE(run.progressLabel, QStringLiteral("Email sending c.hwd..."));
        QCOMPARE(run.endedOn, int(BackupWizard::Filename));
        QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.join('\n'))); // no message after a cancelled e-mail
    }

    void eachRunSendsAFreshPrivateCopyThatGoesAfterwards()
    {
        MainWindow w;
        openInventory(w);
        // Fills nothing, since this test looks only at the copy made when the wizard opens.
        const auto leaveAtIntro = [](QWizard &) {};
        const BackupRun first = runBackup(w, leaveAtIntro, QString());
        QVERIFY(first.wizardShown);
        QCOMPARE(first.copies.size(), 1);
        QCOMPARE(first.copyBytes, readAll(A::workFileName(w)));
        QCOMPARE(first.copyMode, 0600);
        QVERIFY2(backupCopies().isEmpty(), qPrintable(backupCopies().join(' ')));

        // The new row changes the working copy, so a second run that reused the first copy would
        // show the old bytes.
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
        // A folder that does not exist makes the copy fail. TMPDIR is restored before any check,
        // so a failing check cannot leave it pointing there.
        qputenv("TMPDIR", QFile::encodeName(missing));
        const BackupRun run = runBackup(w, [](QWizard &) {}, QString());
        qputenv("TMPDIR", QFile::encodeName(tmp));
        QVERIFY2(!run.wizardShown, "the wizard ran without a backup copy");
        QCOMPARE(run.boxes.size(), 1);
        QVERIFY2(run.boxes.first().startsWith(QLatin1String("Backup|Cannot make the backup copy.")),
                 qPrintable(run.boxes.first()));
        // The warning must name the folder, so the user can see where the copy failed.
        QVERIFY2(run.boxes.first().contains(missing), qPrintable("the warning does not say where: " + run.boxes.first()));
    }
};

QTEST_MAIN(TestBackupMainWindow)
#include "test_backupmainwindow.moc"
