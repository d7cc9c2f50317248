/*
 * Starts the Python FTP and storage test servers by turning an options struct into command-line
 * arguments for PythonPeer::start, and reads back what the storage server saved. The required
 * settings are passed as they are, even when empty; each optional account, limit, port or
 * certificate is added only when set, so otherwise the script's own default applies. storedObjects
 * pairs each object-*.json record in the folder with the data file of the same stem ending in
 * .bin.
 */
#include "peers/uploadpeers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

bool startFtpPeer(PythonPeer &peer, const FtpPeerOptions &options)
{
    QStringList arguments{QStringLiteral("--root"), options.root, QStringLiteral("--user"), options.user,
                          QStringLiteral("--password"), options.password};
    // Each extra account adds its flag followed by name and password as two values; an empty name
    // leaves the account out whatever the password.
    if (!options.readonlyUser.isEmpty())
        arguments << QStringLiteral("--readonly") << options.readonlyUser << options.readonlyPassword;
    if (!options.fullUser.isEmpty())
        arguments << QStringLiteral("--full") << options.fullUser << options.fullPassword;
    if (!options.abortUser.isEmpty())
        arguments << QStringLiteral("--abort") << options.abortUser << options.abortPassword;
    if (!options.noRenameUser.isEmpty())
        arguments << QStringLiteral("--norename") << options.noRenameUser << options.noRenamePassword;
    // Zero or a negative throttle omits the flag, which means no limit.
    if (options.throttle > 0)
        arguments << QStringLiteral("--throttle") << QString::number(options.throttle);
    // QString::number gives the shortest form, e.g. 1.5 becomes "1.5" and 2.0 becomes "2".
    if (options.fullDelay > 0)
        arguments << QStringLiteral("--full-delay") << QString::number(options.fullDelay);
    // Port 0 omits the flag so the server chooses; PythonPeer::port reports the result.
    if (options.port > 0)
        arguments << QStringLiteral("--port") << QString::number(options.port);
    return peer.start(QStringLiteral("ftp_peer.py"), arguments);
}

bool startStoragePeer(PythonPeer &peer, const StoragePeerOptions &options)
{
    // The service name comes from the google flag, and answer is passed every time, so a correct
    // request gets 200 unless a test changes it.
    QStringList arguments{QStringLiteral("--dir"), options.dir,
                          QStringLiteral("--service"), options.google ? QStringLiteral("google") : QStringLiteral("s3"),
                          QStringLiteral("--access"), options.access, QStringLiteral("--secret"), options.secret,
                          QStringLiteral("--bucket"), options.bucket, QStringLiteral("--service-host"), options.serviceHost,
                          QStringLiteral("--answer"), QString::number(options.answer)};
    if (options.throttle > 0)
        arguments << QStringLiteral("--throttle") << QString::number(options.throttle);
    if (options.delay > 0)
        arguments << QStringLiteral("--delay") << QString::number(options.delay);
    // The key is passed only together with a certificate; a key set alone is ignored.
    if (!options.certificate.isEmpty())
        arguments << QStringLiteral("--cert") << options.certificate << QStringLiteral("--key") << options.key;
    return peer.start(QStringLiteral("storage_peer.py"), arguments);
}

QList<StoredObject> storedObjects(const QString &dir)
{
    QList<StoredObject> objects;
    const QDir folder(dir);
    // Sorting by name makes the returned list follow file-name order.
    const QStringList entries = folder.entryList({QStringLiteral("object-*.json")}, QDir::Files, QDir::Name);
    for (const QString &entry : entries) {
        QFile file(folder.filePath(entry));
        // An unreadable record is skipped without an error.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Text that is not a JSON object yields an empty object, so name and path become empty but
        // the entry is still listed.
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        QString data = folder.filePath(entry);
        // The last four characters "json" become "bin": "object-a.json" gives "object-a.bin".
        data.replace(data.size() - 4, 4, QStringLiteral("bin"));
        objects.append({json.value(QLatin1String("name")).toString(), json.value(QLatin1String("path")).toString(), data});
    }
    return objects;
}
