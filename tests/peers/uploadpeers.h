#pragma once

#include "peers/pythonpeer.h"

#include <QList>
#include <QString>
#include <QStringList>

// The FTP server of ftp_peer.py (pyftpdlib), serving `root`.
struct FtpPeerOptions {
    QString root, user, password;
    QString readonlyUser, readonlyPassword; // may list and read only
    QString fullUser, fullPassword;         // every upload refused with 552 after the data
    QString abortUser, abortPassword;       // every upload broken off with 426 after 64 KiB
    QString noRenameUser, noRenamePassword; // may do everything but rename
    int throttle = 0;                       // bytes per second the server takes; 0 = no limit
    int port = 0;                           // 0 = one of the server's choosing
    double fullDelay = 0;                   // seconds between the data's end and the 552
};
bool startFtpPeer(PythonPeer &peer, const FtpPeerOptions &options);

// The storage server of storage_peer.py, which checks each signed PUT on its
// own and stores what passes in `dir`.
struct StoragePeerOptions {
    QString dir;
    bool google = false;
    QString access, secret, bucket, serviceHost;
    int answer = 200; // the status a correct request gets
    int throttle = 0;   // bytes per second of the body the server reads; 0 = no limit
    double delay = 0;   // seconds between the body's end and the answer
    QString certificate, key; // HTTPS when given
};
bool startStoragePeer(PythonPeer &peer, const StoragePeerOptions &options);

// One object the storage peer stored.
struct StoredObject {
    QString name;     // the file name as the server decoded it
    QString path;     // the request path as it arrived
    QString dataFile; // its bytes
};
QList<StoredObject> storedObjects(const QString &dir);
