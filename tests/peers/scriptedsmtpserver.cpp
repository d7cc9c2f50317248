/*
 * Implements a scripted SMTP server for tests. A QTcpServer on the loopback address accepts one
 * client and sends it reply 0 as the greeting. It then splits what the client sends into lines,
 * or, after a DATA answered with 354, into one whole message up to the terminating dot, and
 * answers line n with reply n. Each reply is written one piece at a time, with pieceDelay
 * milliseconds between pieces on a single-shot timer, so the client sees it arrive in separate
 * packets. The lines, the raw bytes and the count of lines that came while a reply was still going
 * out are kept for the test to inspect.
 */
#include "scriptedsmtpserver.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

// Replies start as the standard dialogue, so a test that sets none gets a well-behaved server.
ScriptedSmtpServer::ScriptedSmtpServer(QObject *parent) : QObject(parent), replies(standardReplies())
{
    connect(&server, &QTcpServer::newConnection, this, &ScriptedSmtpServer::onNewConnection);
}

QList<ScriptedSmtpServer::Reply> ScriptedSmtpServer::standardReplies()
{
    // Entry n answers the client's n-th line by position alone, in the order EHLO, AUTH LOGIN,
    // user name, password, MAIL FROM, RCPT TO, DATA, the message, QUIT; entry 7 starting with 354
    // is what switches the reader into message mode.
    return {
        {"220 scripted ESMTP ready\r\n"},
        {"250-scripted greets you\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n"},
        {"334 VXNlcm5hbWU6\r\n"},
        {"334 UGFzc3dvcmQ6\r\n"},
        {"235 2.7.0 Authentication successful\r\n"},
        {"250 2.1.0 Ok\r\n"},
        {"250 2.1.5 Ok\r\n"},
        {"354 End data with <CR><LF>.<CR><LF>\r\n"},
        {"250 2.0.0 Ok: queued as 12345\r\n"},
        {"221 2.0.0 Bye\r\n"},
    };
}

bool ScriptedSmtpServer::listen()
{
    // Port 0 lets the system pick a free port, which port() then reports.
    return server.listen(QHostAddress::LocalHost, 0);
}

bool ScriptedSmtpServer::listenBelow(quint16 maxPort)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        // bounded excludes its upper end, hence the +1: with maxPort 2100 ports 2000 to 2100 can
        // be drawn; a port already taken makes listen fail and another is tried.
        const quint16 port = quint16(QRandomGenerator::global()->bounded(2000, int(maxPort) + 1));
        if (server.listen(QHostAddress::LocalHost, port))
            return true;
    }
    return false;
}

quint16 ScriptedSmtpServer::port() const
{
    return server.serverPort();
}

void ScriptedSmtpServer::setReplies(const QList<Reply> &newReplies)
{
    replies = newReplies;
}

void ScriptedSmtpServer::setHangUpAfter(int count)
{
    hangUpAfter = count;
}

void ScriptedSmtpServer::setPieceDelay(int milliseconds)
{
    pieceDelay = milliseconds;
}

int ScriptedSmtpServer::connectionCount() const
{
    return connections;
}

QList<QByteArray> ScriptedSmtpServer::received() const
{
    return lines;
}

QByteArray ScriptedSmtpServer::rawBytes() const
{
    return raw;
}

int ScriptedSmtpServer::linesBeforeReplyEnded() const
{
    return early;
}

void ScriptedSmtpServer::onNewConnection()
{
    QTcpSocket *socket = server.nextPendingConnection();
    // Refused connections are counted as well, so connectionCount shows a client's retries.
    ++connections;
    if (client) { // one client at a time
        socket->abort();
        socket->deleteLater();
        return;
    }
    client = socket;
    client->setParent(this);
    // Turning off Nagle's delay keeps each piece from being merged with the next into one packet.
    client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(client, &QTcpSocket::readyRead, this, &ScriptedSmtpServer::onReadyRead);
    sendReply(0);
}

void ScriptedSmtpServer::onReadyRead()
{
    const QByteArray data = client->readAll();
    raw += data;
    // raw keeps every byte for rawBytes; buffer holds only what has not yet been split off.
    buffer += data;
    // One read can bring several pipelined lines; each is recorded and answered in turn.
    for (;;) {
        QByteArray line;
        if (inData) {
            // Example: buffer "Hi\r\n.\r\nQUIT\r\n" gives end 2, entry "Hi\r\n" keeping the last
            // line end, and leaves "QUIT\r\n" after the five terminator bytes are dropped.
            const int end = buffer.indexOf("\r\n.\r\n");
            if (end < 0)
                return;
            line = buffer.left(end + 2);
            buffer.remove(0, end + 5);
            inData = false;
        } else {
            // Command lines end at LF; a trailing CR is chopped so CRLF and bare LF give the same
            // entry.
            const int end = buffer.indexOf('\n');
            if (end < 0)
                return;
            line = buffer.left(end);
            buffer.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
        }
        // A line arriving while earlier pieces are still queued means the client did not wait for
        // the whole reply.
        if (replyPending)
            ++early;
        lines << line;
        // The line just received counts, and it gets no answer: with 2, the server hangs up on the
        // second line; -1 turns this off.
        if (hangUpAfter >= 0 && lines.size() >= hangUpAfter) {
            client->disconnectFromHost();
            return;
        }
        // The greeting used reply 0, so the first client line gets reply 1.
        const int index = lines.size();
        // Message mode starts only if the scripted answer to DATA begins with 354, so a script
        // that refuses DATA keeps reading lines.
        if (line.toUpper() == "DATA" && index < replies.size() && replies.at(index).value(0).startsWith("354"))
            inData = true;
        sendReply(index);
    }
}

void ScriptedSmtpServer::sendReply(int index)
{
    // Running past the script, or an empty entry, leaves the client waiting with no answer.
    if (index >= replies.size() || replies.at(index).isEmpty())
        return;
    replyPending = true;
    sendPiece(index, 0);
}

void ScriptedSmtpServer::sendPiece(int index, int piece)
{
    // Stops the chain of pieces once the client has gone, for example after a hang-up.
    if (!client || client->state() != QAbstractSocket::ConnectedState)
        return;
    const Reply &reply = replies.at(index);
    client->write(reply.at(piece));
    client->flush();
    // The timer is owned by this object, so pending pieces are dropped if the server is destroyed.
    if (piece + 1 < reply.size())
        QTimer::singleShot(pieceDelay, this, [this, index, piece] { sendPiece(index, piece + 1); });
    else
        replyPending = false;
}
