#pragma once

#include "backup/threadedtransfer.h"

#include <QString>

struct FtpDestination {
    QString host;          // as the user typed it
    int port = 21;
    QString user, password, folder;
};

// Puts one local file on an FTP server in binary mode, in `folder` (made when
// missing, nested folders included). The file goes up under a name of its own
// in that folder and is renamed to `remoteName` (RNFR, RNTO) only after the
// server's transfer-complete reply: a cancelled or failed upload leaves an
// earlier file of that name as it was, and the unfinished one is removed over
// a connection of its own. The work runs on a thread of its own that reports
// through queued signals, so the GUI thread never waits for the server. The
// file is read as the upload proceeds. The verdict is None only once the
// rename is done; a cancel is the verdict at once. finished() never comes
// from inside start().
class FtpUpload : public ThreadedTransfer
{
    Q_OBJECT

public:
    FtpUpload(const FtpDestination &to, const QString &filePath, const QString &remoteName,
              QObject *parent = nullptr);

    // The ftp:// URL the upload goes to, without user or password; empty when
    // the host cannot be a host name. Folder and name are percent-encoded, so
    // no typed character changes where the file goes.
    static QByteArray uploadUrl(const FtpDestination &to, const QString &remoteName);
};
