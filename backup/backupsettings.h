#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class SecretStore;

// The four ways a backup can travel; the values are the wizard's page ids.
enum class BackupMethod { Email = 1, Ftp = 2, S3 = 3, Google = 4 };

// The row of a table keyed by method, or nullptr.
template<typename Row>
const Row *findByMethod(const QList<Row> &rows, BackupMethod method)
{
    for (const Row &row : rows) {
        if (row.method == method)
            return &row;
    }
    return nullptr;
}

// The settings keys of the destinations, which are also the names of the
// wizard's fields; spelled here only.
namespace BackupKey {
inline constexpr char emailKeep[] = "email.keep";
inline constexpr char emailTls[] = "email.tls";
inline constexpr char emailAddress[] = "email.email";
inline constexpr char emailHost[] = "email.host";
inline constexpr char emailUser[] = "email.user";
inline constexpr char emailPassword[] = "email.passw";
inline constexpr char emailPort[] = "email.port";
inline constexpr char ftpKeep[] = "ftp.keep";
inline constexpr char ftpHost[] = "ftp.host";
inline constexpr char ftpUser[] = "ftp.user";
inline constexpr char ftpPassword[] = "ftp.passw";
inline constexpr char ftpFolder[] = "ftp.folder";
inline constexpr char s3Keep[] = "s3.keep";
inline constexpr char s3AccessKey[] = "s3.key";
inline constexpr char s3Secret[] = "s3.secret";
inline constexpr char s3Bucket[] = "s3.bucket";
inline constexpr char googleKeep[] = "g.keep";
inline constexpr char googleAccessKey[] = "g.key";
inline constexpr char googleSecret[] = "g.secret";
inline constexpr char googleBucket[] = "g.bucket";
} // namespace BackupKey

// One kept value of a destination, stored under the wizard field's own name.
struct BackupSetting {
    enum Kind { Text, Bool, Secret };
    const char *key;
    Kind kind;
};

// Everything the backup keeps for one destination: its keep flag and its
// values, in the order they are loaded into the page and stored.
struct BackupDestinationKeys {
    BackupMethod method;
    const char *keepKey;
    QList<BackupSetting> settings;
};

// What the backup keeps, by destination: the settings keys it is stored under.
const QList<BackupDestinationKeys> &backupDestinations();
const BackupDestinationKeys &backupDestination(BackupMethod method);

// The storage services: the host under which buckets are virtual hosts, and
// an optional full base URL (scheme, host, port) to connect to instead.
struct StorageServiceKeys {
    BackupMethod method;
    const char *hostKey;
    const char *defaultHost;
    const char *endpointKey;
};
const QList<StorageServiceKeys> &storageServices();
QString storageServiceHost(BackupMethod method);
QUrl storageEndpointOverride(BackupMethod method); // empty when not set or not an http(s) URL with a host

// What the settings keep for one destination. `values` is empty unless `keep`.
struct KeptDestination {
    bool keep = false;
    QVariantMap values;
};
KeptDestination loadKeptDestination(BackupMethod method, SecretStore &secrets);

// A secret the credential store would not take: the value typed is kept
// nowhere, and a plain copy an older version left stays as it was.
struct SecretNotKept {
    QString key;
    QString reason;
};

// Stores the keep flag from `fields` and, when it is set, every other value;
// secrets go to the credential store only, and a plain copy left by an older
// version is removed once the store has taken the secret.
QList<SecretNotKept> storeDestination(BackupMethod method, const QVariantMap &fields, SecretStore &secrets);
