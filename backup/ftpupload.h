#pragma once

#include "backup/finishonce.h"
#include "backup/transfer.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;

struct FtpDestination {
    QString host;          // as the user typed it
    int port = 21;
    QString user, password, folder;
};

// Puts one local file on an FTP server in binary mode, in `folder` (made when
// missing, nested folders included). libcurl's multi interface runs inside
// the Qt event loop: socket notifiers and one timer, no thread. The file is
// read as the upload proceeds. The verdict is None only after the server's
// transfer-complete reply. finished() never comes from inside start().
class FtpUpload : public Transfer
{
    Q_OBJECT

public:
    FtpUpload(const FtpDestination &to, const QString &filePath, const QString &remoteName,
              QObject *parent = nullptr);
    ~FtpUpload() override;

    void start() override;
    void cancel() override;

    // The ftp:// URL the upload goes to, without user or password; empty when
    // the host cannot be a host name. Folder and name are percent-encoded, so
    // no typed character changes where the file goes.
    static QByteArray uploadUrl(const FtpDestination &to, const QString &remoteName);

private:
    struct Curl;
    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    friend struct FtpCurlGlue; // libcurl's callbacks

    void watchSocket(int socket, int what);
    void drive(int socket, int events);
    void checkDone();
    void stopCurl();
    void fail(Failure failure, const QString &reason);
    Failure failureOf(int code) const;
    void trace(int type, const QByteArray &text);

    FtpDestination to;
    QString filePath;
    QString remoteName;
    QFile file;
    std::unique_ptr<Curl> curl;
    QHash<int, Watch> watches;
    QTimer timer;
    qint64 size = 0;
    qint64 pendingDone = 0; // set inside libcurl, reported after it returns
    qint64 lastDone = -1;
    QByteArray lastCommand; // the FTP command sent last: tells which step broke
    QString readError;
    FinishOnce verdict{this};
};
