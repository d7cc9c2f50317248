// The storage services' host names and endpoint overrides kept in the settings.
#include "backup/backupsettings.h"
#include "support/isolation.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Registering BackupMethod as a metatype lets QTest::addColumn and QFETCH carry it in the data
// rows of serviceHosts.
Q_DECLARE_METATYPE(BackupMethod)

class TestBackupSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Runs once before every test; the temporary directory must exist before a path inside it is
    // given to isolateSettings.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        TestSupport::isolateSettings(dir.filePath(QStringLiteral("settings")));
    }

    // Clearing before each test and each data row means every check starts from the defaults, so a
    // key set by one row cannot leak into the next.
    void init() { QSettings().clear(); }

    // One row per storage service pairs its host and endpoint keys with the host expected when
    // neither key is set.
    void serviceHosts_data()
    {
        QTest::addColumn<BackupMethod>("method");
        QTest::addColumn<QString>("hostKey");
        QTest::addColumn<QString>("endpointKey");
        QTest::addColumn<QString>("defaultHost");
        QTest::newRow("s3") << BackupMethod::S3 << "s3.servicehost" << "s3.endpoint" << "s3.amazonaws.com";
        QTest::newRow("google") << BackupMethod::Google << "g.servicehost" << "g.endpoint" << "storage.googleapis.com";
    }

    // The checks run in order: defaults first, then the overrides once the keys are set, then the
    // other service left untouched, then endpoint values that must be dropped.
    void serviceHosts()
    {
        QFETCH(BackupMethod, method);
        QFETCH(QString, hostKey);
        QFETCH(QString, endpointKey);
        QFETCH(QString, defaultHost);
        QCOMPARE(storageServiceHost(method), defaultHost);
        QVERIFY(storageEndpointOverride(method).isEmpty());

        QSettings settings;
        settings.setValue(hostKey, QStringLiteral("objects.example.org"));
        settings.setValue(endpointKey, QStringLiteral("http://127.0.0.1:9123"));
        QCOMPARE(storageServiceHost(method), QStringLiteral("objects.example.org"));
        const QUrl endpoint = storageEndpointOverride(method);
        QCOMPARE(endpoint.scheme(), QStringLiteral("http"));
        QCOMPARE(endpoint.host(), QStringLiteral("127.0.0.1"));
        // The port from the string comes back as the int 9123.
        QCOMPARE(endpoint.port(), 9123);

        // The other service is not touched by this one's keys.
        const BackupMethod other = method == BackupMethod::S3 ? BackupMethod::Google : BackupMethod::S3;
        // A host read from the other service's key would equal the value set here, so inequality
        // shows the keys are kept apart.
        QVERIFY(storageServiceHost(other) != QStringLiteral("objects.example.org"));
        QVERIFY(storageEndpointOverride(other).isEmpty());

        // What cannot stand in for the service is no override at all.
        for (const char *unusable : {"ftp://127.0.0.1", "127.0.0.1:9000", "https://", "http://[::1"}) {
            // Each value overwrites the same key, so one unusable endpoint is checked at a time: a
            // wrong scheme, no scheme, no host, and an unclosed IPv6 bracket.
            settings.setValue(endpointKey, QString::fromLatin1(unusable));
            QVERIFY2(storageEndpointOverride(method).isEmpty(), unusable);
        }
    }

    // Email and FTP have no storage service, so the host comes back empty.
    void noServiceForMailOrFtp()
    {
        QVERIFY(storageServiceHost(BackupMethod::Email).isEmpty());
        QVERIFY(storageServiceHost(BackupMethod::Ftp).isEmpty());
    }

    // Every key sits at the top level, under the field's own name, and the
    // four secrets are the only ones marked secret.
    void oneTableOfKeys()
    {
        QStringList secrets;
        QStringList keys;
        // Each destination adds its keep key and the keys of its settings; secrets are gathered in
        // table order, so the comparison below also checks their order.
        for (const BackupDestinationKeys &d : backupDestinations()) {
            keys << QLatin1String(d.keepKey);
            for (const BackupSetting &s : d.settings) {
                keys << QLatin1String(s.key);
                if (s.kind == BackupSetting::Secret)
                    secrets << QLatin1String(s.key);
            }
        }
        QCOMPARE(secrets, (QStringList{"email.passw", "ftp.passw", "s3.secret", "g.secret"}));
        // Twenty keys in all, and a set of the same size proves that none repeats.
        QCOMPARE(keys.size(), 20);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 20);
        // A '/' would put the key under a QSettings group instead of at the top level.
        for (const QString &key : keys)
            QVERIFY2(!key.contains(QLatin1Char('/')), qPrintable(key));
    }
};

QTEST_GUILESS_MAIN(TestBackupSettings)
#include "test_backupsettings.moc"
