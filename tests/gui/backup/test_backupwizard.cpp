// The backup wizard through its real widgets: flow, completeness, the port
// validator, kept settings, Back, the conclusion text, and Cancel. Runs inside
// a private Secret Service (see tests/peers/with-keyring.sh).
#include "gui/backup/backupwizard.h"
#include "gui/backup/filenamepage.h"
#include "backup/secretstore.h"
#include "peers/scriptedsmtpserver.h"
#include "support/isolation.h"
#include "support/result.h"
#include "wizarddriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace BackupTest;

namespace {

// The four keys whose values go to the secret store instead of the settings file; init removes
// each one so no test function sees an entry kept by the one before it.
const char *const secretKeys[] = {"email.passw", "ftp.passw", "s3.secret", "g.secret"};

// The conclusion page's text is read from the first QLabel found under that page.
QString conclusionText(QWizard &wizard)
{
    const QLabel *label = wizard.page(BackupWizard::Conclusion)->findChild<QLabel *>();
    // A page with no label gives an empty string, so a comparison against the expected sentence
    // fails instead of dereferencing null.
    return label ? label->text() : QString();
}

} // namespace

// Each test function builds its own BackupWizard against the real widgets; settings and keyring
// entries are reset in init, so every function starts with nothing kept.
class TestBackupWizard : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Path of a small file written once in initTestCase and passed to every wizard as the file to
    // back up; no test reads its content back.
    QString copyPath;

    // Fills the e-mail page for a server on 127.0.0.1.
    void fillEmail(QWizard &w, quint16 port, bool keep)
    {
        // All five fields the completeness table requires are filled here, so Next is enabled
        // afterwards; keep decides whether the file-name page's Next stores them for the next run.
        setText(w, "email.email", QStringLiteral("me@example.org"));
        setText(w, "email.host", QStringLiteral("127.0.0.1"));
        setText(w, "email.user", QStringLiteral("me"));
        setText(w, "email.passw", QStringLiteral("mail secret"));
        setText(w, "email.port", QString::number(port));
        setTicked(w, "email.keep", keep);
    }

    // All four fields the FTP completeness rows require are filled; the password is a parameter so
    // a test can look for that exact value in the keyring and its absence from the settings file.
    void fillFtp(QWizard &w, const QString &password, bool keep)
    {
        setText(w, "ftp.host", QStringLiteral("ftp.example.org"));
        setText(w, "ftp.user", QStringLiteral("anna"));
        setText(w, "ftp.passw", password);
        setText(w, "ftp.folder", QStringLiteral("backups/home"));
        setTicked(w, "ftp.keep", keep);
    }

private slots:
    // Settings are pointed at a file inside the temporary directory before any wizard is built, so
    // no test reads or writes the user's own settings.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        TestSupport::isolateSettings(dir.filePath(QStringLiteral("settings")));
        copyPath = dir.filePath(QStringLiteral("copy.hwd"));
        QFile copy(copyPath);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write("inventory bytes");
    }

    // Runs before every test function: the clear is synced so the file on disk is emptied too, not
    // only this object's view of it.
    void init()
    {
        QSettings settings;
        settings.clear();
        settings.sync();
        SecretStore store;
        for (const char *key : secretKeys) {
            // Removing a key that is not there must still succeed; a failure here means the
            // private keyring did not answer, and the message carries its reason.
            const Result removed = store.remove(QLatin1String(key));
            QVERIFY2(removed.ok(), qPrintable(QStringLiteral("the test's keyring: ") + removed.error()));
        }
    }

    // A bare Next from the intro reaches the e-mail page only because its radio button starts
    // checked.
    void startsOnIntroWithEmailTicked()
    {
        BackupWizard w(copyPath);
        w.show();
        QCOMPARE(w.currentId(), int(BackupWizard::Intro));
        QCOMPARE(w.windowTitle(), QStringLiteral("Backup Wizard"));
        QCOMPARE(w.currentPage()->title(), QStringLiteral("Backup method"));
        auto *email = w.findChild<QRadioButton *>(QStringLiteral("method1"));
        QVERIFY(email && email->isChecked());
        QCOMPARE(email->text(), QStringLiteral("Backup to E-Mail"));
        w.next();
        QCOMPARE(w.currentId(), int(BackupWizard::Email));
        QCOMPARE(w.currentPage()->title(), QStringLiteral("Backup to E-Mail"));
    }

    // The method numbers double as page ids: the flow test compares currentId with the number
    // itself, so 1 to 4 must stay the ids of the four destination pages.
    void pageTitlesAndFlow_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("title");
        QTest::newRow("e-mail") << 1 << "Backup to E-Mail";
        QTest::newRow("ftp") << 2 << "FTP backup";
        QTest::newRow("s3") << 3 << "S3 backup";
        QTest::newRow("google") << 4 << "Google Storage backup";
    }

    void pageTitlesAndFlow()
    {
        QFETCH(int, method);
        QFETCH(QString, title);
        BackupWizard w(copyPath);
        w.show();
        chooseMethod(w, BackupMethod(method));
        QCOMPARE(w.currentId(), method);
        QCOMPARE(w.currentPage()->title(), title);
        // Every destination page leads to the file-name page next, whichever method was chosen.
        QCOMPARE(w.currentPage()->nextId(), int(BackupWizard::Filename));
        // A freshly entered page has every field empty, so Next starts disabled.
        QVERIFY2(!nextEnabled(w), "an empty destination page must not let the user go on");
    }

    // Each row gives the method, the fields to type as key=value, and whether the page must then
    // count as complete.
    void completeness_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QStringList>("values"); // key=value
        QTest::addColumn<bool>("complete");
        const QStringList email{"email.email=a@b", "email.host=h", "email.user=u", "email.passw=p", "email.port=25"};
        QTest::newRow("e-mail all filled") << 1 << email << true;
        // Drops one field at a time from the full set, giving five rows that expect an incomplete
        // page; the row is named by the dropped key, so dropping the last entry names the row
        // "e-mail without email.port".
        for (int i = 0; i < email.size(); ++i) {
            QStringList missing = email;
            const QString key = missing.takeAt(i).section(QLatin1Char('='), 0, 0);
            QTest::newRow(qPrintable("e-mail without " + key)) << 1 << missing << false;
        }
        // A single space counts as filled, so completeness asks for non-empty text, not trimmed
        // text; the port gets 1 because the port validator refuses a blank.
        QTest::newRow("e-mail blanks count") << 1
                                             << QStringList{"email.email= ", "email.host= ", "email.user= ",
                                                            "email.passw= ", "email.port=1"}
                                             << true;
        // No address format is checked: any non-empty text completes the field.
        QTest::newRow("e-mail address without @ counts")
            << 1 << QStringList{"email.email=nobody", "email.host=h", "email.user=u", "email.passw=p", "email.port=25"}
            << true;
        QTest::newRow("ftp all") << 2 << QStringList{"ftp.host=h", "ftp.user=u", "ftp.passw=p", "ftp.folder=f"}
                                 << true;
        // FTP needs all four fields; the S3 and Google rows below need key, secret and bucket, and
        // leaving any one out keeps the page incomplete.
        QTest::newRow("ftp without folder") << 2 << QStringList{"ftp.host=h", "ftp.user=u", "ftp.passw=p"} << false;
        QTest::newRow("ftp without password") << 2 << QStringList{"ftp.host=h", "ftp.user=u", "ftp.folder=f"}
                                              << false;
        QTest::newRow("s3 all") << 3 << QStringList{"s3.key=k", "s3.secret=s", "s3.bucket=b"} << true;
        QTest::newRow("s3 without bucket") << 3 << QStringList{"s3.key=k", "s3.secret=s"} << false;
        QTest::newRow("s3 without key") << 3 << QStringList{"s3.secret=s", "s3.bucket=b"} << false;
        QTest::newRow("google all") << 4 << QStringList{"g.key=k", "g.secret=s", "g.bucket=b"} << true;
        QTest::newRow("google without secret") << 4 << QStringList{"g.key=k", "g.bucket=b"} << false;
    }

    void completeness()
    {
        QFETCH(int, method);
        QFETCH(QStringList, values);
        QFETCH(bool, complete);
        BackupWizard w(copyPath);
        w.show();
        chooseMethod(w, BackupMethod(method));
        // Each entry is split at its first '=': the left part names the widget and the rest is its
        // text, so "email.email= " types a single space.
        for (const QString &v : values)
            setText(w, qPrintable(v.section(QLatin1Char('='), 0, 0)), v.section(QLatin1Char('='), 1));
        // Both the page's own answer and the wizard's Next button are checked, since a page can
        // report complete without the button following.
        QCOMPARE(w.currentPage()->isComplete(), complete);
        QCOMPARE(nextEnabled(w), complete);
        // The keep box plays no part.
        const char *keep[] = {"", "email.keep", "ftp.keep", "s3.keep", "g.keep"};
        setTicked(w, keep[method], true);
        // Ticking keep must leave Next exactly as it was.
        QCOMPARE(nextEnabled(w), complete);
    }

    // Keys are typed one at a time, and a refused keystroke is dropped while later ones still go
    // in: "025" loses its leading 0 and shows "25", and "12345" stops at "1234" because the fifth
    // digit is refused.
    void portValidator_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("25") << "25" << "25";
        QTest::newRow("587") << "587" << "587";
        QTest::newRow("9999") << "9999" << "9999";
        QTest::newRow("leading zero refused") << "025" << "25";
        // A lone 0 is refused like a leading one, leaving the field empty.
        QTest::newRow("lone zero refused") << "0" << "";
        QTest::newRow("letter refused") << "2a5" << "25";
        QTest::newRow("fifth digit refused") << "12345" << "1234";
        QTest::newRow("sign refused") << "-25" << "25";
        QTest::newRow("blank refused") << "2 5" << "25";
    }

    void portValidator()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        BackupWizard w(copyPath);
        w.show();
        chooseMethod(w, BackupMethod::Email);
        auto *port = w.findChild<QLineEdit *>(QStringLiteral("email.port"));
        QVERIFY(port);
        port->setFocus();
        // Key clicks pass through the validator as typing does; setText would skip it, since
        // QLineEdit validates only user input.
        QTest::keyClicks(port, typed);
        QCOMPARE(port->text(), shown);
        // The address validator refuses nothing.
        auto *address = w.findChild<QLineEdit *>(QStringLiteral("email.email"));
        // The same keystrokes into the address field all arrive, showing the refusals come from
        // the port field alone.
        QTest::keyClicks(address, typed);
        QCOMPARE(address->text(), typed);
    }

    // Two runs in sequence: the first, inside a block, stores the kept FTP fields and is destroyed
    // before the settings file and keyring are inspected.
    void keptSettingsComeBackNextRunWithTheSecretOutOfTheFile()
    {
        {
            BackupWizard w(copyPath);
            w.show();
            chooseMethod(w, BackupMethod::Ftp);
            fillFtp(w, QStringLiteral("ftp-secret-4711"), true);
            w.next();
            QCOMPARE(w.currentId(), int(BackupWizard::Filename));
            // The watcher is created just before the Next that sends, so it records the boxes that
            // Next shows.
            MessageBoxWatcher boxes;
            w.next(); // stores, then the transfer itself fails in this build
            QVERIFY2(!boxes.seen.isEmpty(), "no failure message after a failed FTP transfer");
            // The last box recorded must be the FTP one; the full list is printed if it is not.
            QVERIFY2(boxes.seen.last().startsWith(QLatin1String("FTP|")), qPrintable(boxes.seen.join('\n')));
            // A failed transfer leaves the wizard on the file-name page.
            QCOMPARE(w.currentId(), int(BackupWizard::Filename));
        }
        // The raw file bytes are checked as well as QSettings, so the password cannot sit under
        // any key in the file.
        const QByteArray file = settingsFileBytes();
        QVERIFY2(file.contains("ftp.example.org"), file.constData());
        QVERIFY2(!file.contains("ftp-secret-4711"), file.constData());
        QVERIFY2(!QSettings().contains(QStringLiteral("ftp.passw")), "the password went into the settings");
        // The password is read back from the keyring itself.
        const Expected<QString> kept = SecretStore().read(QStringLiteral("ftp.passw"));
        QVERIFY_RESULT(kept);
        QCOMPARE(*kept, QStringLiteral("ftp-secret-4711"));

        // The second run fills every field from what was kept, the password from the keyring, and
        // with all four filled Next is enabled.
        BackupWizard next(copyPath);
        next.show();
        chooseMethod(next, BackupMethod::Ftp);
        QVERIFY(ticked(next, "ftp.keep"));
        QCOMPARE(text(next, "ftp.host"), QStringLiteral("ftp.example.org"));
        QCOMPARE(text(next, "ftp.user"), QStringLiteral("anna"));
        QCOMPARE(text(next, "ftp.passw"), QStringLiteral("ftp-secret-4711"));
        QCOMPARE(text(next, "ftp.folder"), QStringLiteral("backups/home"));
        QVERIFY(nextEnabled(next));
    }

    // Every field of a destination page, as the file-name page's Next stores
    // it and the next run of the wizard shows it. Each value is one no other
    // field holds, so a value stored or shown under another key shows too.
    void everyFieldIsStoredAndReadBack_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QStringList>("fields"); // key=value; a box is ticked by "true"
        // The port is 1, a value no other field holds and one the port validator accepts.
        QTest::newRow("e-mail") << 1
                                << QStringList{"email.tls=true", "email.email=owner@example.org",
                                               "email.host=127.0.0.1", "email.user=owner", "email.passw=mail secret",
                                               "email.port=1", "email.keep=true"};
        QTest::newRow("ftp") << 2
                             << QStringList{"ftp.host=127.0.0.1", "ftp.user=anna", "ftp.passw=ftp secret",
                                            "ftp.folder=backups/home", "ftp.keep=true"};
        QTest::newRow("s3") << 3
                            << QStringList{"s3.key=S3ACCESS", "s3.secret=s3 secret", "s3.bucket=s3bucket",
                                           "s3.keep=true"};
        QTest::newRow("google") << 4
                                << QStringList{"g.key=GOOGACCESS", "g.secret=google secret", "g.bucket=gbucket",
                                               "g.keep=true"};
    }

    void everyFieldIsStoredAndReadBack()
    {
        QFETCH(int, method);
        QFETCH(QStringList, fields);
        // The storage services are asked on 127.0.0.1, where nothing answers.
        QSettings settings;
        // Both endpoints are written after init's clear, so they last only for this test function.
        settings.setValue(QStringLiteral("s3.endpoint"), QStringLiteral("http://127.0.0.1:1"));
        settings.setValue(QStringLiteral("g.endpoint"), QStringLiteral("http://127.0.0.1:1"));
        settings.sync();

        // Both helpers split at the first '=', so a value may hold spaces but a key may not hold
        // '='.
        const auto key = [](const QString &field) { return field.section(QLatin1Char('='), 0, 0); };
        const auto value = [](const QString &field) { return field.section(QLatin1Char('='), 1); };
        {
            BackupWizard w(copyPath);
            w.show();
            chooseMethod(w, BackupMethod(method));
            // The table names every field the page has.
            QStringList onPage;
            // Named line edits and check boxes are collected; widgets without an object name are
            // skipped.
            for (const QWidget *widget : w.currentPage()->findChildren<QWidget *>()) {
                if ((qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QCheckBox *>(widget))
                    && !widget->objectName().isEmpty())
                    onPage << widget->objectName();
            }
            QStringList listed;
            for (const QString &field : fields)
                listed << key(field);
            // Both lists are sorted so order does not matter: a page field without a table row, or
            // a row naming no field, fails the comparison.
            onPage.sort();
            listed.sort();
            QCOMPARE(onPage, listed);

            for (const QString &field : fields) {
                const QByteArray name = key(field).toLatin1();
                // A value of "true" means tick the box, so no text field in the table may hold
                // that word.
                if (value(field) == QLatin1String("true"))
                    setTicked(w, name.constData(), true);
                else
                    setText(w, name.constData(), value(field));
            }
            // With every field filled Next must be enabled; the joined fields show which row
            // failed.
            QVERIFY2(nextEnabled(w), qPrintable(fields.join(' ')));
            w.next();
            QCOMPARE(w.currentId(), int(BackupWizard::Filename));
            MessageBoxWatcher boxes;
            w.next(); // stores, then the transfer fails: nothing listens there
            QCOMPARE(w.currentId(), int(BackupWizard::Filename));
        }

        BackupWizard next(copyPath);
        next.show();
        chooseMethod(next, BackupMethod(method));
        // Because every value differs, a value stored or shown under the wrong key appears here as
        // a mismatch, naming both what is shown and what was stored.
        for (const QString &field : fields) {
            const QByteArray name = key(field).toLatin1();
            if (value(field) == QLatin1String("true")) {
                QVERIFY2(ticked(next, name.constData()), name.constData());
            } else {
                const QString shown = text(next, name.constData());
                QVERIFY2(shown == value(field), qPrintable(key(field) + QStringLiteral(" shows \"") + shown
                                                           + QStringLiteral("\", stored \"") + value(field)
                                                           + QLatin1Char('"')));
            }
        }
    }

    // The settings start as if an earlier run had kept S3 fields; the page shows them, the user
    // changes two and unticks keep before sending.
    void untickedKeepStoresOnlyTheFlag()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("s3.keep"), true);
        settings.setValue(QStringLiteral("s3.key"), QStringLiteral("OLDKEY"));
        settings.setValue(QStringLiteral("s3.bucket"), QStringLiteral("oldbucket"));
        settings.sync();
        {
            BackupWizard w(copyPath);
            w.show();
            chooseMethod(w, BackupMethod::S3);
            QCOMPARE(text(w, "s3.key"), QStringLiteral("OLDKEY"));
            setText(w, "s3.key", QStringLiteral("NEWKEY"));
            setText(w, "s3.secret", QStringLiteral("new secret"));
            setTicked(w, "s3.keep", false);
            w.next();
            MessageBoxWatcher boxes;
            w.next();
            // Only a storage failure box among those shown is required; any others are ignored.
            QVERIFY2(boxes.seen.join('\n').contains(QLatin1String("Storage|Unable to send file!")),
                     qPrintable(boxes.seen.join('\n')));
        }
        settings.sync();
        // With keep unticked only the flag is rewritten: the old key stays in the file though the
        // page held NEWKEY, and the new secret never reaches the keyring.
        QCOMPARE(settings.value(QStringLiteral("s3.keep")).toBool(), false);
        QCOMPARE(settings.value(QStringLiteral("s3.key")).toString(), QStringLiteral("OLDKEY"));
        QCOMPARE(int(SecretStore().read(QStringLiteral("s3.secret")).kind()), int(Result::NotFound));

        {
            BackupWizard next(copyPath);
            next.show();
            chooseMethod(next, BackupMethod::S3);
            // With the flag false the next run shows empty fields, even though the old key and
            // bucket are still in the settings.
            QVERIFY(!ticked(next, "s3.keep"));
            QCOMPARE(text(next, "s3.key"), QString());
            QCOMPARE(text(next, "s3.bucket"), QString());

            // Ticking the box again and sending overwrites the old values.
            setText(next, "s3.key", QStringLiteral("THIRDKEY"));
            setText(next, "s3.secret", QStringLiteral("third secret"));
            setText(next, "s3.bucket", QStringLiteral("thirdbucket"));
            setTicked(next, "s3.keep", true);
            next.next();
            MessageBoxWatcher boxes;
            next.next();
        }
        // Ticking keep again stores all three values and the secret over the old ones.
        settings.sync();
        QVERIFY(settings.value(QStringLiteral("s3.keep")).toBool());
        QCOMPARE(settings.value(QStringLiteral("s3.key")).toString(), QStringLiteral("THIRDKEY"));
        QCOMPARE(settings.value(QStringLiteral("s3.bucket")).toString(), QStringLiteral("thirdbucket"));
        QCOMPARE(SecretStore().read(QStringLiteral("s3.secret")).value(), QStringLiteral("third secret"));
    }

    void tlsIsKeptAsABool()
    {
        ScriptedSmtpServer server;
        // The server's port must stay below 9999 so it fits the four-digit port field.
        QVERIFY(server.listenBelow(9999));
        {
            BackupWizard w(copyPath);
            w.show();
            chooseMethod(w, BackupMethod::Email);
            fillEmail(w, server.port(), true);
            w.next();
            w.next(); // plain dialogue with the scripted server
            QCOMPARE(w.currentId(), int(BackupWizard::Conclusion));
        }
        const QByteArray file = settingsFileBytes();
        // The unticked TLS box is written to the file as the word false.
        QVERIFY2(file.contains("email.tls=false"), file.constData());
        QSettings settings;
        // The port is kept as the text that was typed.
        QCOMPARE(settings.value(QStringLiteral("email.port")).toString(), QString::number(server.port()));
        // Setting tls to true straight in the settings and starting again shows the read side
        // turns the stored value into a ticked box.
        settings.setValue(QStringLiteral("email.tls"), true);
        settings.sync();
        BackupWizard next(copyPath);
        next.show();
        chooseMethod(next, BackupMethod::Email);
        QVERIFY(ticked(next, "email.tls"));
        // The password comes back from the keyring because keep was ticked in the first run.
        QCOMPARE(text(next, "email.passw"), QStringLiteral("mail secret"));
    }

    void backClearsThePage()
    {
        BackupWizard w(copyPath);
        w.show();
        chooseMethod(w, BackupMethod::Ftp);
        fillFtp(w, QStringLiteral("pw"), true);
        w.back();
        QCOMPARE(w.currentId(), int(BackupWizard::Intro));
        // After Back the FTP page counts as never visited.
        QVERIFY(!w.hasVisitedPage(BackupWizard::Ftp));
        chooseMethod(w, BackupMethod::Ftp);
        // Every field is emptied and keep unticked, so Next is disabled again.
        for (const char *key : {"ftp.host", "ftp.user", "ftp.passw", "ftp.folder"})
            QVERIFY2(text(w, key).isEmpty(), key);
        QVERIFY(!ticked(w, "ftp.keep"));
        QVERIFY(!nextEnabled(w));
    }

    void conclusionAndStoredSettingsFollowTheLastMethod()
    {
        ScriptedSmtpServer server;
        QVERIFY(server.listenBelow(9999));
        BackupWizard w(copyPath);
        w.show();
        chooseMethod(w, BackupMethod::Ftp);
        // The FTP page is filled with keep ticked and then abandoned through Back; the send goes
        // through e-mail.
        fillFtp(w, QStringLiteral("pw"), true);
        w.back();
        chooseMethod(w, BackupMethod::Email);
        fillEmail(w, server.port(), true);
        w.next();
        w.next();
        QCOMPARE(w.currentId(), int(BackupWizard::Conclusion));
        QCOMPARE(w.currentPage()->title(), QStringLiteral("Complete Backup"));
        // The conclusion names the method that sent, not the one first filled.
        QCOMPARE(conclusionText(w), QStringLiteral("Backup operation for email is now successfully completed!"));
        QSettings settings;
        QVERIFY(settings.value(QStringLiteral("email.keep")).toBool());
        // Only the method used at the end stores settings: the abandoned FTP page leaves no keep
        // flag and no host.
        QVERIFY2(!settings.contains(QStringLiteral("ftp.keep")) && !settings.contains(QStringLiteral("ftp.host")),
                 qPrintable(settings.allKeys().join(' ')));
    }

    void failureMessageFollowsTheLastMethod()
    {
        BackupWizard w(copyPath);
        w.show();
        chooseMethod(w, BackupMethod::Email);
        setText(w, "email.email", QStringLiteral("me@example.org"));
        w.back();
        chooseMethod(w, BackupMethod::Google);
        setText(w, "g.key", QStringLiteral("GOOGKEY"));
        setText(w, "g.secret", QStringLiteral("gsecret"));
        setText(w, "g.bucket", QStringLiteral("bucket"));
        setTicked(w, "g.keep", true);
        w.next();
        MessageBoxWatcher boxes;
        w.next();
        // An empty string from failureBoxFault is the pass condition; anything else is printed as
        // the reason.
        const QString fault =
            failureBoxFault(boxes.seen, QStringLiteral("Storage|Unable to send file! Please check that the data is correct."));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(w.currentId(), int(BackupWizard::Filename));
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("g.key")).toString(), QStringLiteral("GOOGKEY"));
        // The address typed on the e-mail page before Back leaves no e-mail keys behind.
        QVERIFY2(!settings.contains(QStringLiteral("email.keep")), qPrintable(settings.allKeys().join(' ')));
    }

    void cancelledWizardWritesNoSettings()
    {
        {
            BackupWizard w(copyPath);
            w.show();
            chooseMethod(w, BackupMethod::Email);
            fillEmail(w, 25, true);
            w.next();
            QCOMPARE(w.currentId(), int(BackupWizard::Filename));
            // reject is what Cancel does.
            w.reject();
        }
        QSettings settings;
        settings.sync();
        // Not a single key may reach the settings, and the password must not reach the keyring
        // either.
        QVERIFY2(settings.allKeys().isEmpty(), qPrintable(settings.allKeys().join(' ')));
        QCOMPARE(int(SecretStore().read(QStringLiteral("email.passw")).kind()), int(Result::NotFound));
    }

    // The name is built from the UTC day of the given moment, whatever its zone, with a two-digit
    // day, a short month name, the year, "GMT" and ".hwd".
    void defaultName_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("name");
        QTest::newRow("5 March 2010") << QDateTime(QDate(2010, 3, 5), QTime(14, 3, 9), QTimeZone::utc())
                                      << "backup_05_Mar_2010_GMT.hwd";
        // 02:00 at UTC+5 is 21:00 UTC on the day before, so the name carries the earlier day.
        QTest::newRow("local day ahead of UTC")
            << QDateTime(QDate(2010, 3, 6), QTime(2, 0), QTimeZone(5 * 3600))
            << "backup_05_Mar_2010_GMT.hwd";
        // 22:00 at UTC-3 is 01:00 UTC on the next day, which here also moves the year.
        QTest::newRow("local day behind UTC")
            << QDateTime(QDate(2011, 12, 31), QTime(22, 0), QTimeZone(-3 * 3600))
            << "backup_01_Jan_2012_GMT.hwd";
    }

    void defaultName()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, name);
        QCOMPARE(FilenamePage::defaultName(moment), name);
    }

    void enteringTheNamePageReplacesTheName()
    {
        BackupWizard w(copyPath);
        w.show();
        chooseMethod(w, BackupMethod::S3);
        setText(w, "s3.key", QStringLiteral("k"));
        setText(w, "s3.secret", QStringLiteral("s"));
        setText(w, "s3.bucket", QStringLiteral("b"));
        w.next();
        QCOMPARE(w.currentPage()->title(), QStringLiteral("Backup filename"));
        const QString expected = FilenamePage::defaultName(QDateTime::currentDateTimeUtc());
        // Entering the page fills the name with the default for the current UTC moment.
        QCOMPARE(text(w, "file.filename"), expected);
        setText(w, "file.filename", QStringLiteral("mine.hwd"));
        w.back();
        w.next();
        // Leaving and re-entering the page replaces the name typed by the user with the default
        // again.
        QCOMPARE(text(w, "file.filename"), expected);
    }
};

// QTEST_MAIN creates the application object and runs the private slots in the order they are
// declared.
QTEST_MAIN(TestBackupWizard)
#include "test_backupwizard.moc"
