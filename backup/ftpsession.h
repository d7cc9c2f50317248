#pragma once

#include "backup/finishonce.h"
#include "backup/ftpupload.h"
#include "backup/transfer.h"

#include <QAtomicInt>
#include <QFile>
#include <QHash>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;

// The work of an FtpUpload, on its worker thread: libcurl's multi interface
// inside that thread's event loop (socket notifiers and one timer). It runs
// off the GUI thread because libcurl waits for the server's reply to the
// data without returning. The verdict is None only after the server's
// transfer-complete reply. finished() never comes from inside start().
class FtpSession : public Transfer
{
    Q_OBJECT

public:
    FtpSession(const FtpDestination &to, const QString &filePath, const QString &remoteName,
               QObject *parent = nullptr);
    ~FtpSession() override;

    void start() override;
    void cancel() override;
    // From any thread: libcurl gives up at its next progress call (at most a
    // second later, also while it waits for a reply).
    void requestAbort() { abortRequested.storeRelaxed(1); }

    // See FtpUpload::uploadUrl.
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
    void removePartial();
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
    qint64 lastDone = -1;
    QByteArray lastCommand; // the FTP command sent last: tells which step broke
    QString lastReply;      // the server's reply line last received
    QString partName;       // the name the file goes up under before it takes its own
    bool partialOnServer = false; // the server holds an unfinished file under partName
    QString readError;
    QAtomicInt abortRequested;
    FinishOnce verdict{this};
};
