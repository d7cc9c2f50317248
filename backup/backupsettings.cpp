#include "backup/backupsettings.h"

#include "backup/secretstore.h"
#include "common/settings.h"

#include <QCoreApplication>

namespace {

// What a keyring manager shows for each kept secret, so that a user can tell
// the four apart: the text, and the fields that fill its %2 and %3 (%1 is the
// application's name).
const struct {
    const char *key;
    const char *label;
    const char *first;
    const char *second;
} secretLabels[] = {
    {"email.passw", QT_TRANSLATE_NOOP("BackupSettings", "%1: SMTP password for %2 on %3"), "email.user", "email.host"},
    {"ftp.passw", QT_TRANSLATE_NOOP("BackupSettings", "%1: FTP password for %2 on %3"), "ftp.user", "ftp.host"},
    {"s3.secret", QT_TRANSLATE_NOOP("BackupSettings", "%1: Amazon S3 secret key for access key %2"), "s3.key", nullptr},
    {"g.secret", QT_TRANSLATE_NOOP("BackupSettings", "%1: Google Storage secret key for access key %2"), "g.key",
     nullptr},
};

QString secretLabel(const char *key, const QVariantMap &fields)
{
    for (const auto &l : secretLabels) {
        if (qstrcmp(l.key, key) != 0)
            continue;
        // One arg() call: a "%3" in a typed value stays as typed.
        const QString text = QCoreApplication::translate("BackupSettings", l.label);
        const QString app = QCoreApplication::applicationName();
        const QString first = fields.value(QLatin1String(l.first)).toString();
        return l.second ? text.arg(app, first, fields.value(QLatin1String(l.second)).toString()) : text.arg(app, first);
    }
    return QString();
}

} // namespace

const QList<BackupDestinationKeys> &backupDestinations()
{
    using S = BackupSetting;
    static const QList<BackupDestinationKeys> table = {
        {BackupMethod::Email, "email.keep",
         {{"email.tls", S::Bool}, {"email.email", S::Text}, {"email.host", S::Text}, {"email.user", S::Text},
          {"email.passw", S::Secret}, {"email.port", S::Text}}},
        {BackupMethod::Ftp, "ftp.keep",
         {{"ftp.host", S::Text}, {"ftp.user", S::Text}, {"ftp.passw", S::Secret}, {"ftp.folder", S::Text}}},
        {BackupMethod::S3, "s3.keep", {{"s3.key", S::Text}, {"s3.secret", S::Secret}, {"s3.bucket", S::Text}}},
        {BackupMethod::Google, "g.keep", {{"g.key", S::Text}, {"g.secret", S::Secret}, {"g.bucket", S::Text}}},
    };
    return table;
}

const BackupDestinationKeys &backupDestination(BackupMethod method)
{
    const BackupDestinationKeys *d = findByMethod(backupDestinations(), method);
    Q_ASSERT(d); // every method has its row
    return *d;
}

const QList<StorageServiceKeys> &storageServices()
{
    static const QList<StorageServiceKeys> table = {
        {BackupMethod::S3, "s3.servicehost", "s3.amazonaws.com", "s3.endpoint"},
        {BackupMethod::Google, "g.servicehost", "storage.googleapis.com", "g.endpoint"},
    };
    return table;
}

QString storageServiceHost(BackupMethod method)
{
    const StorageServiceKeys *s = findByMethod(storageServices(), method);
    if (!s)
        return QString();
    const QString host = Settings().value(SettingKey<QString>{s->hostKey}).value_or(QString());
    return host.isEmpty() ? QString::fromLatin1(s->defaultHost) : host;
}

QUrl storageEndpointOverride(BackupMethod method)
{
    const StorageServiceKeys *s = findByMethod(storageServices(), method);
    if (!s)
        return QUrl();
    const QUrl endpoint(Settings().value(SettingKey<QString>{s->endpointKey}).value_or(QString()), QUrl::StrictMode);
    // Only a web address with a host can stand in for the service.
    const bool usable = endpoint.isValid() && !endpoint.host().isEmpty()
                        && (endpoint.scheme() == QLatin1String("https") || endpoint.scheme() == QLatin1String("http"));
    return usable ? endpoint : QUrl();
}

KeptDestination loadKeptDestination(BackupMethod method, SecretStore &secrets)
{
    const BackupDestinationKeys &d = backupDestination(method);
    const Settings settings;
    KeptDestination kept;
    kept.keep = settings.value(SettingKey<bool>{d.keepKey}).value_or(false);
    if (!kept.keep)
        return kept;
    for (const BackupSetting &s : d.settings) {
        const QString key = QLatin1String(s.key);
        switch (s.kind) {
        case BackupSetting::Bool:
            kept.values.insert(key, settings.value(SettingKey<bool>{s.key}).value_or(false));
            break;
        case BackupSetting::Text:
            kept.values.insert(key, settings.value(SettingKey<QString>{s.key}).value_or(QString()));
            break;
        case BackupSetting::Secret: {
            const SecretStore::ReadResult secret = secrets.read(key);
            // No entry (or no store to ask): a plain value of an older version still counts.
            kept.values.insert(key, secret.found ? secret.value
                                                 : settings.value(SettingKey<QString>{s.key}).value_or(QString()));
            break;
        }
        }
    }
    return kept;
}

QList<SecretNotKept> storeDestination(BackupMethod method, const QVariantMap &fields, SecretStore &secrets)
{
    const BackupDestinationKeys &d = backupDestination(method);
    Settings settings;
    const bool keep = fields.value(QLatin1String(d.keepKey)).toBool();
    settings.setValue(SettingKey<bool>{d.keepKey}, keep);
    QList<SecretNotKept> notKept;
    if (!keep)
        return notKept;
    for (const BackupSetting &s : d.settings) {
        const QString key = QLatin1String(s.key);
        switch (s.kind) {
        case BackupSetting::Bool:
            settings.setValue(SettingKey<bool>{s.key}, fields.value(key).toBool());
            break;
        case BackupSetting::Text:
            settings.setValue(SettingKey<QString>{s.key}, fields.value(key).toString());
            break;
        case BackupSetting::Secret: {
            const Result written = secrets.write(key, fields.value(key).toString(), secretLabel(s.key, fields));
            if (written.ok())
                settings.remove(SettingKey<QString>{s.key});
            else
                notKept.append({key, written.error()});
            break;
        }
        }
    }
    settings.sync();
    return notKept;
}
