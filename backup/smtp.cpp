#include "backup/smtp.h"

#include "backup/mailmessage.h"
#include "common/logging.h"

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

bool accepts(int step, const QString &code)
{
    if (step < 0 || step >= int(std::size(acceptedReplies)))
        return false;
    return QString::fromLatin1(acceptedReplies[step].codes).split(QLatin1Char(' ')).contains(code);
}

} // namespace

Smtp::Smtp(const QString &host, const QString &port, const QString &user, const QString &password, bool tls,
           QObject *parent)
    : QObject(parent), host(host), port(port), user(user), password(password), useTls(tls)
{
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

void Smtp::send(const QString &fromAddress, const QString &to, const QString &subject, const QString &body,
                QIODevice *attachment, const QString &attachmentName)
{
    from = fromAddress;
    rcpt = to;
    timeout = 5000;
    step = 0;
    isConnected = false;
    received.clear();
    replyLines.clear();
    errors.clear();
    peerClosed = false;

    // The owner connected its own handlers first, so they run before ErrorClose().
    connect(this, &Smtp::SendLine, this, &Smtp::PutSendLine, Qt::UniqueConnection);
    connect(this, &Smtp::ErrorCloseAll, this, &Smtp::ErrorClose, Qt::UniqueConnection);

    const MailParts parts{from, rcpt, subject, body, attachment ? attachment->readAll() : QByteArray(),
                          attachmentName};
    const QString problem = mailPartsProblem(parts);
    if (!problem.isEmpty()) {
        fail(problem);
        return;
    }
    message = composeMailMessage(parts);

    bool isNumber = false;
    const uint portNumber = port.trimmed().toUInt(&isNumber, 10);
    if (!isNumber || portNumber == 0 || portNumber > 65535) {
        fail(QStringLiteral("The port \"%1\" is not a port number.").arg(port));
        return;
    }

    releaseSocket();
    socket = new QSslSocket(this);
    connect(socket, &QSslSocket::stateChanged, this, &Smtp::socketStateChanged);
    connect(socket, &QSslSocket::readyRead, this, &Smtp::readyRead);
    connect(socket, &QSslSocket::connected, this, &Smtp::connected);
    connect(socket, &QSslSocket::disconnected, this, &Smtp::disconnected);

    bool established = false;
    if (useTls) {
        // The server is checked against the system's certificate store, as
        // every other program on the system checks it; a CA list of our own
        // (even an empty one) would stop Qt from loading that store.
        socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
        connect(socket, &QSslSocket::sslErrors, this, &Smtp::sslErrors);
        qCDebug(lcSmtp) << "connectToHostEncrypted - start";
        socket->connectToHostEncrypted(host, quint16(portNumber), QIODevice::ReadWrite);
        qCDebug(lcSmtp) << "connectToHostEncrypted - done";
        established = socket->waitForEncrypted(timeout);
    } else {
        socket->connectToHost(host, quint16(portNumber), QIODevice::ReadWrite);
        established = socket->waitForConnected(timeout);
    }
    if (!established) {
        fail(QStringLiteral("Could not connect to %1:%2: %3").arg(host).arg(portNumber).arg(socket->errorString()));
        return;
    }
    isConnected = true;
    handleReplies(); // a greeting that came with the end of the handshake
}

void Smtp::cancel()
{
    qCDebug(lcSmtp) << " Error close ";
    isConnected = false;
}

void Smtp::PutSendLine()
{
    qCDebug(lcSmtp) << "### Go and Send line " << step;
    switch (step) {
    case 1:
        sendLine("EHLO " + host.toUtf8());
        break;
    case 2:
        sendLine("AUTH LOGIN");
        break;
    case 3:
        sendLine(encodeBase64(user).toLatin1());
        break;
    case 4:
        sendLine(encodeBase64(password).toLatin1());
        break;
    case 5:
        sendLine("MAIL FROM:<" + from.toUtf8() + '>');
        break;
    case 6:
        sendLine("RCPT TO:<" + rcpt.toUtf8() + '>');
        break;
    case 7:
        sendLine("DATA");
        break;
    case 8:
        sendLine(smtpDataPayload(message).chopped(2)); // sendLine adds the CRLF after "."
        break;
    case lastStep:
        sendLine("QUIT");
        break;
    default:
        qCDebug(lcSmtp) << "Last line ...";
        break;
    }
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
    else if (step == 8)
        qCDebug(lcSmtp) << "### Send" << step << "<message of" << line.size() << "bytes>";
    else
        qCDebug(lcSmtp).noquote() << "### Send" << step << QString::fromUtf8(line);

    socket->write(line + "\r\n");
    socket->flush();

    if (line == "QUIT") {
        // The answer to QUIT is not awaited.
        qCDebug(lcSmtp) << "SuccessQuit";
        releaseSocket();
        isConnected = false;
        emit SuccessQuit();
    }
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
    emit ErrorCloseAll();
    isConnected = false;
}

void Smtp::ErrorClose()
{
    qCDebug(lcSmtp) << " Error close ";
    releaseSocket();
    isConnected = false;
}

void Smtp::releaseSocket()
{
    if (!socket)
        return;
    QSslSocket *s = socket;
    socket = nullptr;
    s->disconnect(this);
    s->close();
    s->deleteLater(); // never inside the socket's own signal handling
}

void Smtp::connected()
{
    qCDebug(lcSmtp) << "### Connected ";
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
