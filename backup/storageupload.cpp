#include "backup/storageupload.h"

#include "backup/backupsettings.h"
#include "backup/signing.h"
#include "common/logging.h"
#include "common/constants.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QXmlStreamReader>

namespace {

// What differs between the two services; index = StorageDestination::Service.
const struct {
    BackupMethod method; // its row in the settings' table of services
    const char *userAgent;
    const char *authorization;
    bool acl; // sends and signs "x-amz-acl: private"
} services[] = {
    {BackupMethod::S3, "S3/Hoardwell", "AWS ", true},
    {BackupMethod::Google, "Google Storage/Hoardwell", "GOOG1 ", false},
};

const auto &serviceOf(StorageDestination::Service service)
{
    return services[service == StorageDestination::GoogleStorage ? 1 : 0];
}

const char contentType[] = "application/octet-stream";
const char aclValue[] = "private";

// Network failures before any HTTP status: the server was not reached.
const QNetworkReply::NetworkError connectErrors[] = {
    QNetworkReply::ConnectionRefusedError, QNetworkReply::HostNotFoundError, QNetworkReply::TimeoutError,
    QNetworkReply::SslHandshakeFailedError, QNetworkReply::UnknownProxyError,
};

// An S3-style error body: <Error><Code>…</Code><Message>…</Message></Error>.
QString serverMessage(const QByteArray &body)
{
    QXmlStreamReader xml(body);
    QString code, message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Code"))
            code = xml.readElementText();
        else if (xml.name() == QLatin1String("Message"))
            message = xml.readElementText();
    }
    if (code.isEmpty() && message.isEmpty())
        return QString::fromUtf8(body.left(300)).simplified();
    return message.isEmpty() ? code : code.isEmpty() ? message : code + QStringLiteral(": ") + message;
}

// The service's own host name, for a destination that names none.
QString defaultServiceHost(StorageDestination::Service service)
{
    const StorageServiceKeys *keys = findByMethod(storageServices(), serviceOf(service).method);
    Q_ASSERT(keys); // both services have their row
    return QString::fromLatin1(keys->defaultHost);
}

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

} // namespace

StorageUpload::StorageUpload(const StorageDestination &destination, const QString &path, const QString &name,
                             QObject *parent)
    : Transfer(parent), to(destination), filePath(path), remoteName(name), file(path)
{
    if (to.serviceHost.isEmpty())
        to.serviceHost = defaultServiceHost(to.service);
}

StorageUpload::~StorageUpload()
{
    verdict.silence();
    if (reply) {
        reply->disconnect(this);
        reply->abort();
    }
}

QString StorageUpload::dateValue(const QDateTime &utc)
{
    const QDateTime t = utc.toUTC();
    return Hoardwell::dayNames.at(t.date().dayOfWeek() - 1) + t.toString(QStringLiteral(", dd "))
           + Hoardwell::monthNames.at(t.date().month() - 1) + t.toString(QStringLiteral(" yyyy hh:mm:ss"))
           + QStringLiteral(" GMT");
}

QString StorageUpload::stringToSign(StorageDestination::Service service, const QString &date, const QString &bucket,
                                    const QByteArray &encodedPath)
{
    QString text = QStringLiteral("PUT\n\n") + QLatin1String(contentType) + QLatin1Char('\n') + date + QLatin1Char('\n');
    if (serviceOf(service).acl)
        text += QStringLiteral("x-amz-acl:") + QLatin1String(aclValue) + QLatin1Char('\n');
    return text + QLatin1Char('/') + bucket + QString::fromLatin1(encodedPath);
}

StorageUpload::Request StorageUpload::buildRequest(const StorageDestination &to, const QString &remoteName,
                                                   const QDateTime &utc, qint64 length)
{
    const auto &service = serviceOf(to.service);
    const QString serviceHost = to.serviceHost.isEmpty() ? defaultServiceHost(to.service) : to.serviceHost;
    Request request;
    request.virtualHost = (to.bucket + QLatin1Char('.') + serviceHost).toUtf8();
    request.path = '/' + QUrl::toPercentEncoding(remoteName);

    // Built part by part: no typed character can move the request elsewhere.
    // The host goes last, as every setter clears the error of the one before:
    // an invalid bucket name leaves the URL invalid.
    const bool direct = to.endpoint.isEmpty();
    QUrl url;
    url.setScheme(direct ? QStringLiteral("https") : to.endpoint.scheme());
    url.setPath(QString::fromLatin1(request.path), QUrl::StrictMode);
    url.setPort(direct ? -1 : to.endpoint.port());
    url.setHost(direct ? QString::fromUtf8(request.virtualHost) : to.endpoint.host(), QUrl::StrictMode);
    request.url = url;

    const QString date = dateValue(utc);
    request.stringToSign = stringToSign(to.service, date, to.bucket, request.path);
    const QByteArray authorization = QByteArray(service.authorization) + to.accessKey.toLatin1() + ':'
                                     + hmacSha1Base64(request.stringToSign, to.secretKey).toLatin1();
    const auto add = [&request](const QByteArray &name, const QByteArray &value) {
        request.headers.append(qMakePair(name, value));
    };
    add("User-Agent", service.userAgent);
    if (service.acl)
        add("x-amz-acl", aclValue);
    add("Host", request.virtualHost);
    add("Date", date.toLatin1());
    add("Content-Type", contentType);
    add("Authorization", authorization);
    add("Content-Length", QByteArray::number(length));
    return request;
}

void StorageUpload::start()
{
    if (!verdict.begin() || !openUploadSource(file, verdict))
        return;
    size = file.size();
    // A PUT on the bucket's root would not store a file (S3 takes it for
    // "create the bucket" and may even answer 200).
    if (remoteName.isEmpty()) {
        fail(Failure::Other, tr("The file needs a name."));
        return;
    }
    // Typed values go into header lines: nothing may end a line early.
    if (hasControlCharacters(to.accessKey) || hasControlCharacters(to.bucket)) {
        fail(Failure::Other, tr("The access key or the bucket name holds characters that cannot be sent."));
        return;
    }
    const Request request = buildRequest(to, remoteName, QDateTime::currentDateTimeUtc(), size);
    QUrl virtualHost; // the Host header must name a host too, also when the connection goes elsewhere
    virtualHost.setHost(QString::fromUtf8(request.virtualHost), QUrl::StrictMode);
    if (!request.url.isValid() || request.url.host().isEmpty() || !virtualHost.isValid()
        || virtualHost.host().isEmpty()) {
        fail(Failure::Connect, tr("\"%1\" is not a bucket name that can be reached.").arg(to.bucket));
        return;
    }

    QNetworkRequest put(request.url);
    for (const auto &header : request.headers)
        put.setRawHeader(header.first, header.second);
    // HTTP/1.1 sends the Host header as set; a 3xx is an answer, not something to follow.
    put.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    put.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTPS is checked against the system's certificate store, which Qt
    // loads only while nobody sets a CA list of their own.

    if (lcStorage().isDebugEnabled()) {
        qCDebug(lcStorage) << "PUT" << request.url.toString(QUrl::FullyEncoded) << "from" << filePath;
        for (const auto &header : request.headers) {
            const bool secret = header.first == "Authorization";
            qCDebug(lcStorage).noquote() << header.first + ": " + (secret ? QByteArray("(hidden)") : header.second);
        }
        qCDebug(lcStorage) << "string to sign" << request.stringToSign;
    }

    manager = new QNetworkAccessManager(this);
    reply = manager->put(put, &file);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > lastDone) {
            lastDone = sent;
            emit progress(sent, size);
        }
    });
    connect(reply, &QNetworkReply::finished, this, &StorageUpload::replyFinished);
}

void StorageUpload::cancel()
{
    if (verdict.isDone())
        return;
    qCDebug(lcStorage) << "cancelled";
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater(); // the file stays open until then: the network thread may still ask for data
    }
    verdict.now(Failure::Cancelled, tr("The upload was cancelled."));
}

void StorageUpload::replyFinished()
{
    QNetworkReply *answer = reply;
    if (!answer)
        return;
    answer->deleteLater();
    file.close();
    const int status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300 && answer->error() == QNetworkReply::NoError) {
        qCDebug(lcStorage) << "stored, HTTP" << status;
        if (lastDone < size)
            emit progress(size, size);
        verdict.now(Failure::None, QString());
        return;
    }
    if (status > 0) {
        const QString reason = tr("The server answered %1 %2: %3")
                                   .arg(status)
                                   .arg(answer->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                                        serverMessage(answer->read(64 * 1024)));
        fail(Failure::Other, reason, true);
        return;
    }
    const bool unreached = std::find(std::begin(connectErrors), std::end(connectErrors), answer->error())
                           != std::end(connectErrors);
    const QString where = answer->url().adjusted(QUrl::RemoveUserInfo).authority();
    fail(unreached ? Failure::Connect : Failure::Other,
         unreached ? tr("Could not connect to %1: %2").arg(where, answer->errorString()) : answer->errorString(), true);
}

void StorageUpload::fail(Failure failure, const QString &reason, bool now)
{
    qCDebug(lcStorage) << "failed:" << failure << reason;
    if (now)
        verdict.now(failure, reason);
    else
        verdict.later(failure, reason);
}
