/*
 * Describes which setting keys each backup destination keeps, then loads and stores those values.
 * backupDestinations lists, for each method, its keep key and its settings, each with a kind of
 * Bool, Text or Secret. Bool and Text values go to Settings. A Secret goes to the SecretStore
 * under a label that names the account, and its plain copy in Settings is removed once the store
 * has it. Loading prefers the store and falls back to a plain value. The keep flag gates both
 * directions: when it is false, nothing else is read or written. storageServices gives the S3 and
 * Google methods a settings key for the host, with a default, and one for an endpoint override.
 */
#include "backup/backupsettings.h"

#include "backup/secretstore.h"
#include "common/settings.h"

#include <QCoreApplication>

namespace {

// What a keyring manager shows for each kept secret, so that a user can tell
// the four apart: the text, and the fields that fill its %2 and %3 (%1 is the
// application's name).
const struct {
    // Each field is the setting key of a secret; the keys are matched by their text.
    const char *key;
    const char *label;
    // The setting whose value fills %2; second fills %3, and null means the label has only %2.
    const char *first;
    const char *second;
} secretLabels[] = {
    {BackupKey::emailPassword, QT_TRANSLATE_NOOP("BackupSettings", "%1: SMTP password for %2 on %3"),
     BackupKey::emailUser, BackupKey::emailHost},
    {BackupKey::ftpPassword, QT_TRANSLATE_NOOP("BackupSettings", "%1: FTP password for %2 on %3"), BackupKey::ftpUser,
     BackupKey::ftpHost},
    {BackupKey::s3Secret, QT_TRANSLATE_NOOP("BackupSettings", "%1: Amazon S3 secret key for access key %2"),
     BackupKey::s3AccessKey, nullptr},
    {BackupKey::googleSecret, QT_TRANSLATE_NOOP("BackupSettings", "%1: Google Storage secret key for access key %2"),
     BackupKey::googleAccessKey, nullptr},
};

QString secretLabel(const char *key, const QVariantMap &fields)
{
    // An unknown key falls through to an empty label.
    for (const auto &l : secretLabels) {
        if (qstrcmp(l.key, key) != 0)
            continue;
        // One arg() call: a "%3" in a typed value stays as typed.
        const QString text = QCoreApplication::translate("BackupSettings", l.label);
        const QString app = QCoreApplication::applicationName();
        const QString first = fields.value(QLatin1String(l.first)).toString();
        // For example, the FTP label with the user "u" and the host "h" becomes "<application
        // name>: FTP password for u on h".
        return l.second ? text.arg(app, first, fields.value(QLatin1String(l.second)).toString()) : text.arg(app, first);
    }
    return QString();
}

} // namespace

const QList<BackupDestinationKeys> &backupDestinations()
{
    using S = BackupSetting;
    namespace K = BackupKey;
    // The table is built once, on the first call, and the same list is returned from then on.
    static const QList<BackupDestinationKeys> table = {
        {BackupMethod::Email, K::emailKeep,
         {{K::emailTls, S::Bool}, {K::emailAddress, S::Text}, {K::emailHost, S::Text}, {K::emailUser, S::Text},
          {K::emailPassword, S::Secret}, {K::emailPort, S::Text}}},
        {BackupMethod::Ftp, K::ftpKeep,
         {{K::ftpHost, S::Text}, {K::ftpUser, S::Text}, {K::ftpPassword, S::Secret}, {K::ftpFolder, S::Text}}},
        {BackupMethod::S3, K::s3Keep, {{K::s3AccessKey, S::Text}, {K::s3Secret, S::Secret}, {K::s3Bucket, S::Text}}},
        {BackupMethod::Google, K::googleKeep,
         {{K::googleAccessKey, S::Text}, {K::googleSecret, S::Secret}, {K::googleBucket, S::Text}}},
    };
    return table;
}

const BackupDestinationKeys &backupDestination(BackupMethod method)
{
    const BackupDestinationKeys *d = findByMethod(backupDestinations(), method);
    // Every BackupMethod needs a row in the table, since the result is dereferenced.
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
    // A method without a storage row, such as Email, gives an empty host.
    const StorageServiceKeys *s = findByMethod(storageServices(), method);
    if (!s)
        return QString();
    const QString host = Settings().value(SettingKey<QString>{s->hostKey}).value_or(QString());
    // An empty or unset setting falls back to the service's default host.
    return host.isEmpty() ? QString::fromLatin1(s->defaultHost) : host;
}

QUrl storageEndpointOverride(BackupMethod method)
{
    const StorageServiceKeys *s = findByMethod(storageServices(), method);
    if (!s)
        return QUrl();
    // StrictMode rejects a malformed address, which then gives an invalid QUrl.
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
    // With keep off, values stays empty, so the caller gets no earlier entries.
    if (!kept.keep)
        return kept;
    for (const BackupSetting &s : d.settings) {
        const QString key = QLatin1String(s.key);
        switch (s.kind) {
        case BackupSetting::Bool:
            // An unset bool reads as false, and unset text reads as empty.
            kept.values.insert(key, settings.value(SettingKey<bool>{s.key}).value_or(false));
            break;
        case BackupSetting::Text:
            kept.values.insert(key, settings.value(SettingKey<QString>{s.key}).value_or(QString()));
            break;
        case BackupSetting::Secret: {
            const Expected<QString> secret = secrets.read(key);
            // No entry (or no store to ask): a plain value of an older version still counts.
            kept.values.insert(key, secret.ok() ? *secret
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
    // The keep flag is written even when it is false; the other settings are then left as they
    // were.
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
            // The label is built from the same fields map, so it names the user and host being
            // saved.
            const Result written = secrets.write(key, fields.value(key).toString(), secretLabel(s.key, fields));
            // Only a successful store removes the plain copy; on failure any earlier plain value
            // stays, and the key and error are returned to the caller.
            if (written.ok())
                settings.remove(SettingKey<QString>{s.key});
            else
                notKept.append({key, written.error()});
            break;
        }
        }
    }
    // The flush happens after every value in the loop has been set.
    settings.sync();
    return notKept;
}
