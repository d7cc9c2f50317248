// The backup's secrets and the platform's credential store. Run three times by
// CTest: inside a private D-Bus session with gnome-keyring as the Secret
// Service (HOARDWELL_SECRET_STORE=keyring), and with no D-Bus session at all
// (HOARDWELL_SECRET_STORE=none), where no secret may reach the settings file;
// and with a Secret Service that never answers (HOARDWELL_SECRET_STORE=silent).
#include "backup/backupsettings.h"
#include "gui/backup/backupwizard.h"
#include "backup/secretstore.h"
#include "support/isolation.h"
#include "support/result.h"
#include "wizarddriver.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace BackupTest;

namespace {

// The same four keys as in the wizard tests; init removes each one before every keyring test.
const char *const secretKeys[] = {"email.passw", "ftp.passw", "s3.secret", "g.secret"};

// What the Secret Service itself holds for a key, asked through libsecret's
// own tool rather than through our code.
QString secretToolLookup(const QString &key, QString *problem)
{
    QProcess tool;
    // Searches for items whose "user" attribute equals the key; --all makes the tool print every
    // match, each with its secret.
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                               QStringLiteral("user"), key});
    // Waits up to 20 seconds; on timeout the reason goes into problem and the result is empty.
    if (!tool.waitForFinished(20000)) {
        *problem = QStringLiteral("secret-tool did not finish: ") + tool.errorString();
        return QString();
    }
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    *problem = QString::fromUtf8(tool.readAllStandardError());
    // The first "secret = " line wins; 9 is the length of that prefix.
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("secret = ")))
            return line.mid(9);
    }
    *problem += QStringLiteral("\nno secret in: ") + out;
    return QString();
}

// Every entry the Secret Service holds for a key, as libsecret's own tool
// shows it: its label and its secret.
struct KeyringEntry {
    // Text after "label = " on the tool's output.
    QString label;
    // Text after "secret = ", or empty if no secret line follows the label.
    QString secret;
};

QList<KeyringEntry> keyringEntries(const QString &key, QString *problem)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                               QStringLiteral("user"), key});
    if (!tool.waitForFinished(20000)) {
        *problem = QStringLiteral("secret-tool did not finish: ") + tool.errorString();
        return {};
    }
    // secret-tool writes the item's path to standard error, the rest to standard output.
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    *problem = out + QString::fromUtf8(tool.readAllStandardError());
    QList<KeyringEntry> entries;
    // Each "label = " line, 8 characters of prefix, starts a new entry, and a "secret = " line
    // fills the latest one; a secret line before any label is ignored.
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("label = ")))
            entries.append({line.mid(8), QString()});
        else if (line.startsWith(QLatin1String("secret = ")) && !entries.isEmpty())
            entries.last().secret = line.mid(9);
    }
    return entries;
}

} // namespace

// Runs against the private gnome-keyring, and checks results through secret-tool as well as
// through SecretStore.
class SecretStoreTests : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        TestSupport::isolateSettings(dir.filePath(QStringLiteral("settings")));
        // A probe write fails the whole run at once if the keyring does not answer; "probe" is not
        // among secretKeys, so init never removes it.
        const Result probe = SecretStore().write(QStringLiteral("probe"), QStringLiteral("x"));
        QVERIFY2(probe.ok(), qPrintable("the test's own gnome-keyring does not answer: " + probe.error()));
    }

    void init()
    {
        // Only the four known keys are removed; the probe entry stays.
        QSettings().clear();
        for (const char *key : secretKeys)
            QVERIFY_RESULT(SecretStore().remove(QLatin1String(key)));
    }

    void keptSecretIsFoundByTheNextRunAndNotInTheSettingsFile_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("key");
        QTest::newRow("e-mail password") << 1 << "email.passw";
        QTest::newRow("ftp password") << 2 << "ftp.passw";
        QTest::newRow("s3 secret key") << 3 << "s3.secret";
        QTest::newRow("google secret key") << 4 << "g.secret";
    }

    void keptSecretIsFoundByTheNextRunAndNotInTheSettingsFile()
    {
        QFETCH(int, method);
        QFETCH(QString, key);
        // The non-ASCII letter checks the secret survives the UTF-8 round trip, and the key in it
        // makes each row's secret unique.
        const QString secret = QStringLiteral("s3cr\u00e9t of ") + key;
        // The fields hold only the keep flag, looked up through the method's own keepKey, and the
        // secret.
        QVariantMap fields{{QLatin1String(backupDestination(BackupMethod(method)).keepKey), true}, {key, secret}};
        {
            SecretStore store;
            const QList<SecretNotKept> notKept = storeDestination(BackupMethod(method), fields, store);
            // An empty list means every secret was kept; value(0) gives an empty reason when the
            // list is empty.
            QVERIFY2(notKept.isEmpty(), qPrintable(notKept.value(0).reason));
        }
        // The secret's UTF-8 bytes must not appear anywhere in the settings file.
        QVERIFY2(!settingsFileBytes().contains(secret.toUtf8()), settingsFileBytes().constData());
        QVERIFY(!QSettings().contains(key));

        QString problem;
        // secret-tool shows the entry is in the Secret Service itself, independent of SecretStore.
        QCOMPARE(secretToolLookup(key, &problem), secret);

        SecretStore nextRun;
        // A new SecretStore reads it back, as the next program run would.
        const KeptDestination kept = loadKeptDestination(BackupMethod(method), nextRun);
        QVERIFY(kept.keep);
        QCOMPARE(kept.values.value(key).toString(), secret);
    }

    void entriesAreLabelledByWhatTheyHold_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        // Password labels name both the user and the host; the secret-key rows name the access key
        // instead.
        QTest::newRow("e-mail password")
            << 1
            << QVariantMap{{"email.keep", true}, {"email.user", "owner@example.org"}, {"email.host", "smtp.example.org"},
                           {"email.passw", "mail s3cret"}, {"email.port", "465"}}
            << "email.passw" << "Hoardwell: SMTP password for owner@example.org on smtp.example.org";
        QTest::newRow("ftp password")
            << 2
            << QVariantMap{{"ftp.keep", true}, {"ftp.user", "anna"}, {"ftp.host", "ftp.example.org"},
                           {"ftp.passw", "ftp s3cret"}, {"ftp.folder", "backups"}}
            << "ftp.passw" << "Hoardwell: FTP password for anna on ftp.example.org";
        // The "%3" in the access key must appear verbatim in the label.
        QTest::newRow("s3 secret key")
            << 3 << QVariantMap{{"s3.keep", true}, {"s3.key", "AKIAEXAMPLE%3"}, {"s3.secret", "s3 s3cret"}}
            << "s3.secret" << "Hoardwell: Amazon S3 secret key for access key AKIAEXAMPLE%3";
        QTest::newRow("google secret key")
            << 4 << QVariantMap{{"g.keep", true}, {"g.key", "GOOGEXAMPLE"}, {"g.secret", "g s3cret"}}
            << "g.secret" << "Hoardwell: Google Storage secret key for access key GOOGEXAMPLE";
    }

    // Each entry says in a keyring manager what it holds; it is still found
    // by its key, and one kept by an earlier version (labelled with the
    // service name alone) is read and then relabelled in place.
    void entriesAreLabelledByWhatTheyHold()
    {
        QFETCH(int, method);
        QFETCH(QVariantMap, fields);
        QFETCH(QString, key);
        QFETCH(QString, label);
        // A direct write gives the entry the bare service name as its label.
        QVERIFY_RESULT(SecretStore().write(key, QStringLiteral("kept earlier")));
        QString problem;
        QList<KeyringEntry> entries = keyringEntries(key, &problem);
        // Exactly one entry must exist before storing, so the count after storing shows whether it
        // was replaced or duplicated.
        QVERIFY2(entries.size() == 1, qPrintable(problem));
        QCOMPARE(entries.first().label, SecretStore::serviceName());
        QCOMPARE(SecretStore().read(key).value(), QStringLiteral("kept earlier"));

        SecretStore store;
        const QList<SecretNotKept> notKept = storeDestination(BackupMethod(method), fields, store);
        QVERIFY2(notKept.isEmpty(), qPrintable(notKept.value(0).reason));
        entries = keyringEntries(key, &problem);
        // Still one entry after storing: the label and secret were replaced in place.
        QVERIFY2(entries.size() == 1, qPrintable(problem));
        QCOMPARE(entries.first().label, label);
        QCOMPARE(entries.first().secret, fields.value(key).toString());
        SecretStore nextRun;
        // The relabelled entry is still found by its key.
        QCOMPARE(loadKeptDestination(BackupMethod(method), nextRun).values.value(key), fields.value(key));
    }

    void plainSecretLeftInTheSettingsIsReadAndRemovedOnceStored()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("g.keep"), true);
        settings.setValue(QStringLiteral("g.key"), QStringLiteral("GOOG"));
        settings.setValue(QStringLiteral("g.secret"), QStringLiteral("plain-old-secret"));
        settings.sync();

        // The path names no file; only storing matters here, not the upload.
        BackupWizard w(QStringLiteral("/nonexistent"));
        w.show();
        chooseMethod(w, BackupMethod::Google);
        // A secret left in plain settings is shown on the page when keep is set.
        QCOMPARE(text(w, "g.secret"), QStringLiteral("plain-old-secret"));
        setText(w, "g.bucket", QStringLiteral("bucket"));
        w.next();
        {
            MessageBoxWatcher boxes;
            w.next(); // stores; the upload itself is not part of this test
            // No box may say the secret was not kept.
            QVERIFY2(!boxes.seen.join('\n').contains(QLatin1String("not kept")), qPrintable(boxes.seen.join('\n')));
        }
        settings.sync();
        // Once stored in the keyring, the plain copy is removed from the settings and from the
        // file.
        QVERIFY2(!settings.contains(QStringLiteral("g.secret")), "the plain secret stayed in the settings");
        QVERIFY2(!settingsFileBytes().contains("plain-old-secret"), settingsFileBytes().constData());
        const Expected<QString> kept = SecretStore().read(QStringLiteral("g.secret"));
        QVERIFY_RESULT(kept);
        QCOMPARE(*kept, QStringLiteral("plain-old-secret"));
    }

    // With both a plain value and a keyring entry for the same key, loading returns the keyring's
    // value.
    void storeEntryWinsOverAPlainOne()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("ftp.keep"), true);
        settings.setValue(QStringLiteral("ftp.passw"), QStringLiteral("stale plain"));
        QVERIFY_RESULT(SecretStore().write(QStringLiteral("ftp.passw"), QStringLiteral("from the store")));
        SecretStore store;
        QCOMPARE(loadKeptDestination(BackupMethod::Ftp, store).values.value(QStringLiteral("ftp.passw")).toString(),
                 QStringLiteral("from the store"));
    }
};

// What must hold whenever the store cannot keep a secret, whatever the reason.
class FailingStoreTests : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Only settings are isolated; these tests never reach a working keyring.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        TestSupport::isolateSettings(dir.filePath(QStringLiteral("settings")));
    }

    // Only settings are cleared, since a failing store has nothing to remove.
    void init() { QSettings().clear(); }

    void wizardWarnsKeepsTheRestAndGoesOn_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QStringList>("values"); // key=value; the secret is "never-in-the-file"
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("transferTitle");
        // Each row gives the fields typed, the start of the warning box, and the start of the
        // transfer's own box that must follow it.
        QTest::newRow("s3 secret key") << 3 << QStringList{"s3.key=AKEY", "s3.bucket=bucket", "s3.secret=never-in-the-file"}
                                       << "Backup settings|The secret key was not kept: " << "Storage|";
        QTest::newRow("ftp password") << 2
                                      << QStringList{"ftp.host=h", "ftp.user=u", "ftp.folder=f",
                                                     "ftp.passw=never-in-the-file"}
                                      << "Backup settings|The password was not kept: " << "FTP|";
    }

    void wizardWarnsKeepsTheRestAndGoesOn()
    {
        QFETCH(int, method);
        QFETCH(QStringList, values);
        QFETCH(QString, warning);
        QFETCH(QString, transferTitle);
        BackupWizard w(QStringLiteral("/nonexistent"));
        w.show();
        chooseMethod(w, BackupMethod(method));
        for (const QString &v : values)
            setText(w, qPrintable(v.section(QLatin1Char('='), 0, 0)), v.section(QLatin1Char('='), 1));
        // Keep is ticked through the method's keepKey, so the rows need no keep entry.
        setTicked(w, backupDestination(BackupMethod(method)).keepKey, true);
        w.next();
        MessageBoxWatcher boxes;
        w.next();
        // Exactly two boxes: the warning, then the transfer's result.
        QVERIFY2(boxes.seen.size() == 2, qPrintable(boxes.seen.join('\n')));
        QVERIFY2(boxes.seen.at(0).startsWith(warning), qPrintable(boxes.seen.at(0)));
        // The warning must carry more than five characters past its fixed start, so a reason is
        // given.
        QVERIFY2(boxes.seen.at(0).size() > warning.size() + 5, qPrintable("no reason given: " + boxes.seen.at(0)));
        // The transfer went on after the warning: its own message follows.
        QVERIFY2(boxes.seen.at(1).startsWith(transferTitle), qPrintable(boxes.seen.at(1)));

        QSettings settings;
        settings.sync();
        // The keep flag is stored even though the secret was not.
        QVERIFY(settings.value(QLatin1String(backupDestination(BackupMethod(method)).keepKey)).toBool());
        for (const QString &v : values) {
            const QString key = v.section(QLatin1Char('='), 0, 0);
            // The secret's key must be absent from the settings, while every other field is stored
            // as typed.
            if (v.endsWith(QLatin1String("=never-in-the-file")))
                QVERIFY2(!settings.contains(key), qPrintable(key));
            else
                QCOMPARE(settings.value(key).toString(), v.section(QLatin1Char('='), 1));
        }
        // The secret's value must not appear anywhere in the settings file.
        QVERIFY2(!settingsFileBytes().contains("never-in-the-file"), settingsFileBytes().constData());
    }

    void plainSecretIsStillRead()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("email.keep"), true);
        settings.setValue(QStringLiteral("email.passw"), QStringLiteral("older plain"));
        // A store that cannot answer still lets the plain value left in the settings be read.
        SecretStore store(1500);
        QCOMPARE(loadKeptDestination(BackupMethod::Email, store).values.value(QStringLiteral("email.passw")).toString(),
                 QStringLiteral("older plain"));
    }
};

// No D-Bus session at all.
class NoStoreTests : public FailingStoreTests
{
    Q_OBJECT

private slots:
    void writeFailsAndSaysWhy()
    {
        // Writing fails without a D-Bus session and must give a non-empty reason.
        const Result r = SecretStore(5000).write(QStringLiteral("s3.secret"), QStringLiteral("x"));
        QVERIFY2(!r.ok(), "a credential store answered although the test has no D-Bus session");
        QVERIFY2(!r.error().isEmpty(), "the failure carries no reason");
        // Reading fails as well.
        QVERIFY_FAILURE(SecretStore(5000).read(QStringLiteral("s3.secret")));
    }
};

// A Secret Service that takes each request and never answers: every call
// gives up after its timeout, and the backup still goes on.
class SilentStoreTests : public FailingStoreTests
{
    Q_OBJECT

private slots:
    void callsGiveUpAfterTheTimeout()
    {
        const SecretStore store(1500);
        const Result written = store.write(QStringLiteral("ftp.passw"), QStringLiteral("x"));
        QVERIFY2(!written.ok(), "a store that never answers reported success");
        // The error says the store did not answer.
        QVERIFY2(written.error().contains(QLatin1String("did not answer")), qPrintable(written.error()));
        const Expected<QString> read = store.read(QStringLiteral("ftp.passw"));
        QVERIFY_FAILURE(read);
        // A read without an answer must not report NotFound, or it would be taken for an entry
        // that does not exist.
        QVERIFY2(read.kind() != Result::NotFound, "a read that got no answer counts as an empty entry");
    }
};

int main(int argc, char **argv)
{
    // QApplication is needed because the wizard tests build real widgets.
    QApplication app(argc, argv);
    // The mode picks exactly one test class; both failing-store subclasses also run the slots they
    // inherit from FailingStoreTests.
    const QByteArray mode = qgetenv("HOARDWELL_SECRET_STORE");
    if (mode == "keyring") {
        SecretStoreTests tests;
        return QTest::qExec(&tests, argc, argv);
    }
    if (mode == "none") {
        NoStoreTests tests;
        return QTest::qExec(&tests, argc, argv);
    }
    if (mode == "silent") {
        SilentStoreTests tests;
        return QTest::qExec(&tests, argc, argv);
    }
    // An unset or unknown mode runs nothing and returns 2.
    qCritical("Set HOARDWELL_SECRET_STORE to \"keyring\" (inside with-keyring.sh) or \"none\" (no D-Bus session).");
    return 2;
}

#include "test_secretstore.moc"
