#include "backup/smtp.h"

#include "backup/mailmessage.h"
#include "common/logging.h"

#include <QDateTime>
#include <QDebug>
#include <QIODevice>
#include <QRegularExpression>
#include <QSslSocket>

namespace {

// The reply that accepts each command, by the step of the command it answers
// (0 is the greeting). Anything else, 4xx and 5xx above all, stops the dialogue.
const struct {
    const char *codes;
    const char *answers;
} acceptedReplies[] = {
    {"220", "the connection"},
    {"250", "EHLO"},
    {"334", "AUTH LOGIN"},
    {"334", "the user name"},
    {"235", "the password"},
    {"250", "MAIL FROM"},
    {"250 251", "RCPT TO"},
    {"354", "DATA"},
    {"250", "the message"},
};
constexpr int lastStep = 9;
constexpr int messageStep = 8;

// The message goes to the socket while less than this waits there unsent:
// enough to keep the connection busy, little enough to keep memory small.
constexpr qint64 unsentLimit = 512 * 1024;

bool accepts(int step, const QString &code)
{
    if (step < 0 || step >= int(std::size(acceptedReplies)))
        return false;
    return QString::fromLatin1(acceptedReplies[step].codes).split(QLatin1Char(' ')).contains(code);
}

} // namespace

Smtp::Smtp(const QString &serverHost, const QString &serverPort, const QString &userName, const QString &userPassword,
           bool tls, QObject *parent)
    : QObject(parent), host(serverHost), port(serverPort), user(userName), password(userPassword), useTls(tls),
      connectTimer(this)
{
    connectTimer.setSingleShot(true);
    connect(&connectTimer, &QTimer::timeout, this, [this] {
        if (socket && !everConnected)
            fail(QStringLiteral("Could not connect to %1:%2: no answer within %3 seconds.")
                     .arg(host)
                     .arg(portNumber)
                     .arg(timeout / 1000));
    });
    qCDebug(lcSmtp) << "### Smtp start ";
}

Smtp::~Smtp()
{
    qCDebug(lcSmtp) << "### Class Smtp stop and delete ";
}

void Smtp::setHostUserPassword(const QString &newHost, const QString &newUser, const QString &newPassword)
{
    host = newHost;
    user = newUser;
    password = newPassword;
}

QStringList Smtp::errorMessages() const
{
    return errors;
}

QString Smtp::encodeBase64(const QString &text)
{
    return QString::fromLatin1(text.toLatin1().toBase64());
}

QString Smtp::decodeBase64(const QString &text)
{
    return QString::fromLatin1(QByteArray::fromBase64(text.toLatin1()));
}

QString Smtp::encodeBase64Data(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray Smtp::commandLine(int commandStep) const
{
    switch (commandStep) {
    case 1:
        return "EHLO " + host.toUtf8();
    case 2:
        return "AUTH LOGIN";
    case 3:
        return encodeBase64(user).toLatin1();
    case 4:
        return encodeBase64(password).toLatin1();
    case 5:
        return "MAIL FROM:<" + from.toUtf8() + '>';
    case 6:
        return "RCPT TO:<" + rcpt.toUtf8() + '>';
    case 7:
        return "DATA";
    case lastStep:
        return "QUIT";
    default:
        return QByteArray();
    }
}

void Smtp::send(const QString &fromAddress, const QString &to, const QString &subject, const QString &body,
                QIODevice *attachment, const QString &attachmentName)
{
    from = fromAddress;
    rcpt = to;
    timeout = 5000;
    step = 0;
    isConnected = false;
    everConnected = false;
    received.clear();
    replyLines.clear();
    errors.clear();
    peerClosed = false;
    streaming = false;
    handedOver = 0;
    lastReported = -1;
    message.reset();

    // The owner connected its own handlers first, so they run before ErrorClose().
    connect(this, &Smtp::SendLine, this, &Smtp::PutSendLine, Qt::UniqueConnection);
    connect(this, &Smtp::ErrorCloseAll, this, &Smtp::ErrorClose, Qt::UniqueConnection);

    const MailParts parts{from, rcpt, subject, body, QByteArray(), attachmentName};
    const Result fit = checkMailParts(parts);
    if (!fit) {
        fail(fit.error());
        return;
    }
    if (attachment && attachment->isSequential()) {
        fail(QStringLiteral("The attachment is not a file that can be read to its size."));
        return;
    }

    bool isNumber = false;
    const uint number = port.trimmed().toUInt(&isNumber, 10);
    if (!isNumber || number == 0 || number > 65535) {
        fail(QStringLiteral("The port \"%1\" is not a port number.").arg(port));
        return;
    }
    portNumber = quint16(number);

    const qint64 attachmentSize = attachment ? qMax<qint64>(0, attachment->size() - attachment->pos()) : 0;
    message = std::make_unique<MailDataWriter>(parts, attachment, attachmentSize, QDateTime::currentSecsSinceEpoch());
    total = message->size();
    for (int s = 1; s < messageStep; ++s)
        total += commandLine(s).size() + 2;

    releaseSocket(false);
    socket = new QSslSocket(this);
    connect(socket, &QSslSocket::stateChanged, this, &Smtp::socketStateChanged);
    connect(socket, &QSslSocket::readyRead, this, &Smtp::readyRead);
    connect(socket, &QSslSocket::connected, this, &Smtp::connected);
    connect(socket, &QSslSocket::disconnected, this, &Smtp::disconnected);
    connect(socket, &QSslSocket::errorOccurred, this, &Smtp::socketError);
    // The message goes on as the socket takes what it was given.
    connect(socket, &QSslSocket::bytesWritten, this, &Smtp::feedMessage);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &Smtp::feedMessage);

    connectTimer.start(timeout);
    if (useTls) {
        // The server is checked against the system's certificate store, as
        // every other program on the system checks it; a CA list of our own
        // (even an empty one) would stop Qt from loading that store.
        socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
        connect(socket, &QSslSocket::sslErrors, this, &Smtp::sslErrors);
        connect(socket, &QSslSocket::encrypted, this, &Smtp::established);
        qCDebug(lcSmtp) << "connectToHostEncrypted - start";
        socket->connectToHostEncrypted(host, portNumber, QIODevice::ReadWrite);
        qCDebug(lcSmtp) << "connectToHostEncrypted - done";
    } else {
        socket->connectToHost(host, portNumber, QIODevice::ReadWrite);
    }
}

void Smtp::established()
{
    connectTimer.stop();
    if (isConnected || !socket)
        return;
    isConnected = true;
    everConnected = true;
    handleReplies(); // a greeting that came with the end of the handshake
}

void Smtp::socketError(QAbstractSocket::SocketError error)
{
    if (!socket)
        return;
    if (!everConnected) {
        // Refused, not found, or a certificate that failed verification.
        fail(QStringLiteral("Could not connect to %1:%2: %3").arg(host).arg(portNumber).arg(socket->errorString()));
        return;
    }
    if (error != QAbstractSocket::RemoteHostClosedError && isConnected) // a hang-up is disconnected()'s
        fail(QStringLiteral("The connection to the server broke: %1").arg(socket->errorString()));
}

void Smtp::cancel()
{
    qCDebug(lcSmtp) << " Error close ";
    connectTimer.stop();
    streaming = false;
    isConnected = false;
}

void Smtp::PutSendLine()
{
    qCDebug(lcSmtp) << "### Go and Send line " << step;
    if (step == messageStep) {
        qCDebug(lcSmtp) << "### Send" << step << "<message of" << message->size() << "bytes>";
        streaming = true;
        feedMessage(); // Proccess(8) follows once the whole message is with the socket
        return;
    }
    const QByteArray line = commandLine(step);
    if (line.isEmpty())
        qCDebug(lcSmtp) << "Last line ...";
    else
        sendLine(line);
    emit Proccess(step);
}

void Smtp::sendLine(const QByteArray &line)
{
    if (!isConnected || !socket) {
        emit ErrorCloseAll();
        return;
    }
    if (step == 3 || step == 4)
        qCDebug(lcSmtp) << "### Send" << step; // never the credentials, not even in Base64
    else
        qCDebug(lcSmtp).noquote() << "### Send" << step << QString::fromUtf8(line);

    socket->write(line + "\r\n");
    socket->flush();

    if (line == "QUIT") {
        // The answer to QUIT is not awaited.
        qCDebug(lcSmtp) << "SuccessQuit";
        releaseSocket(true);
        isConnected = false;
        emit SuccessQuit();
        return;
    }
    handedOver += line.size() + 2;
    reportSent();
}

void Smtp::feedMessage()
{
    while (streaming && isConnected && socket && unsent() < unsentLimit) {
        const MailDataWriter::Piece piece = message->next();
        if (!piece.result) {
            fail(piece.result.error()); // no "." line: the server drops what it got
            return;
        }
        socket->write(piece.bytes);
        handedOver += piece.bytes.size();
        if (message->atEnd()) {
            streaming = false;
            reportSent();
            emit Proccess(messageStep);
            return;
        }
    }
    reportSent();
}

qint64 Smtp::unsent() const
{
    return socket ? socket->bytesToWrite() + socket->encryptedBytesToWrite() : 0;
}

void Smtp::reportSent()
{
    if (!socket)
        return;
    const qint64 done = qBound<qint64>(0, handedOver - unsent(), total);
    if (done <= lastReported)
        return;
    lastReported = done;
    emit bytesSent(done, total);
}

void Smtp::readyRead()
{
    handleReplies();
}

void Smtp::handleReplies()
{
    // A reply that arrives while an earlier one is being handled (the owner may
    // process events from Proccess) is picked up by the loop below, because the
    // socket does not signal readyRead again for data it already holds.
    if (!isConnected || handling)
        return;
    handling = true;
    int count = 0;
    while (isConnected && socket) {
        received += socket->readAll();
        const int newline = received.indexOf('\n');
        if (newline < 0)
            break;
        QByteArray raw = received.left(newline);
        received.remove(0, newline + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        response = QString::fromUtf8(raw);
        qCDebug(lcSmtp).noquote() << ++count << response;

        // RFC 5321 4.2: "250-" continues the reply, "250 " or a bare "250" ends it.
        static const QRegularExpression replyLine(QStringLiteral("^(\\d{3})([ -].*)?$"));
        const QRegularExpressionMatch m = replyLine.match(response);
        if (m.hasMatch() && response.size() > 3 && response.at(3) == QLatin1Char('-')) {
            replyLines << response;
            continue;
        }
        replyLines << response;
        QStringList reply;
        reply.swap(replyLines);
        handleReply(reply, m.hasMatch());
    }
    handling = false;
    if (isConnected && peerClosed)
        fail(QStringLiteral("The server closed the connection before the message was sent."));
}

void Smtp::handleReply(const QStringList &lines, bool wellFormed)
{
    response = lines.last();
    replyCode = response.left(3);
    if (!response.isEmpty())
        qCDebug(lcSmtp) << "### Status=" << replyCode;
    if (!wellFormed) {
        fail(QStringLiteral("The server sent a reply that is not SMTP: \"%1\"").arg(response));
        return;
    }
    if (streaming && accepts(step, replyCode)) {
        fail(QStringLiteral("The server answered before the whole message had been sent: %1").arg(response));
        return;
    }
    if (!accepts(step, replyCode)) {
        const char *what = step < int(std::size(acceptedReplies)) ? acceptedReplies[step].answers : "QUIT";
        if (replyCode == QLatin1String("535"))
            fail(QStringLiteral("The server refused the user name or password: %1").arg(response));
        else
            fail(QStringLiteral("The server refused %1: %2").arg(QLatin1String(what), response));
        return;
    }
    ++step;
    emit SendLine();
}

void Smtp::fail(const QString &why)
{
    qCDebug(lcSmtp).noquote() << "### Failed:" << why;
    errors << why;
    streaming = false;
    connectTimer.stop();
    emit ErrorCloseAll();
    isConnected = false;
}

void Smtp::ErrorClose()
{
    qCDebug(lcSmtp) << " Error close ";
    releaseSocket(false);
    isConnected = false;
}

void Smtp::releaseSocket(bool flush)
{
    if (!socket)
        return;
    QSslSocket *s = socket;
    socket = nullptr;
    s->disconnect(this);
    if (flush)
        s->close();
    // Never inside the socket's own signal handling; a socket still open
    // then is cut off, so a message without its "." line is never completed.
    s->deleteLater();
}

void Smtp::connected()
{
    qCDebug(lcSmtp) << "### Connected ";
    if (!useTls)
        established();
}

void Smtp::disconnected()
{
    qCDebug(lcSmtp) << "### Disconneted";
    if (!isConnected)
        return;
    // A server that hangs up mid-dialogue would otherwise leave the owner
    // waiting; replies it sent before hanging up are still handled first.
    peerClosed = true;
    handleReplies();
}

void Smtp::sslErrors(const QList<QSslError> &errorList)
{
    // None is ignored: a server whose certificate fails verification is refused.
    for (const QSslError &e : errorList)
        qCDebug(lcSmtp).noquote() << "### SSL error:" << e.errorString();
}

void Smtp::socketStateChanged(QAbstractSocket::SocketState state)
{
    Q_UNUSED(state);
}
