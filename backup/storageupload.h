#pragma once

#include "backup/finishonce.h"
#include "backup/transfer.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

struct StorageDestination {
    enum Service { AmazonS3, GoogleStorage };
    Service service = AmazonS3;
    QString accessKey, secretKey, bucket;
    QString serviceHost;   // storageServiceHost(); empty = the service's default
    QUrl endpoint;         // storageEndpointOverride(): scheme, host, port of the server to connect to;
                           // empty = https://<bucket>.<serviceHost>
};

// One signed HTTP PUT of a local file into a bucket (signature version 2:
// HMAC-SHA1 under the secret key). The body streams from the file. The
// verdict is None only on an HTTP 2xx; finished() never comes from inside
// start().
class StorageUpload : public Transfer
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // What start() sends, built by one function so tests and the trace see
    // the same thing.
    struct Request {
        QUrl url;              // where the connection goes
        QByteArray virtualHost; // <bucket>.<serviceHost>
        QByteArray path;       // "/" and the percent-encoded file name
        QString stringToSign;
        Headers headers;       // in the order they are sent
    };

    StorageUpload(const StorageDestination &to, const QString &filePath, const QString &remoteName,
                  QObject *parent = nullptr);
    ~StorageUpload() override;

    void start() override;
    void cancel() override;

    // "Fri, 05 Mar 2010 14:03:09 GMT", with English names whatever the locale.
    static QString dateValue(const QDateTime &utc);
    // The text that the signature covers; `encodedPath` is the request path
    // as sent ("/" and the encoded file name).
    static QString stringToSign(StorageDestination::Service service, const QString &date, const QString &bucket,
                                const QByteArray &encodedPath);
    static Request buildRequest(const StorageDestination &to, const QString &remoteName, const QDateTime &utc,
                                qint64 length);

private:
    void replyFinished();
    // `now` false: from the event loop (a verdict known inside start()).
    void fail(Failure failure, const QString &reason, bool now = false);

    StorageDestination to;
    QString filePath;
    QString remoteName;
    QFile file;
    QNetworkAccessManager *manager = nullptr;
    QPointer<QNetworkReply> reply;
    qint64 size = 0;
    qint64 lastDone = -1;
    FinishOnce verdict{this};
};
