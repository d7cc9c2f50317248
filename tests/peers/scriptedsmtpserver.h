#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// An SMTP server that follows a script, for faults a real server will not
// produce. Reply i answers the i-th thing the client sends (reply 0 is the
// greeting); each reply is a list of pieces sent as separate packets.
class ScriptedSmtpServer : public QObject
{
    Q_OBJECT

public:
    using Reply = QList<QByteArray>;

    explicit ScriptedSmtpServer(QObject *parent = nullptr);

    // A well-behaved dialogue: greeting, EHLO, AUTH LOGIN prompts, 235, 250s, 354, 250, 221.
    static QList<Reply> standardReplies();

    bool listen(); // 127.0.0.1 on a free port
    bool listenBelow(quint16 maxPort); // a free port from 2000 to maxPort
    quint16 port() const;
    void setReplies(const QList<Reply> &replies);
    // Hang up, without answering, once this many client lines have arrived.
    void setHangUpAfter(int received);
    void setPieceDelay(int milliseconds);

    int connectionCount() const;
    // Each line the client sent without its line end; the DATA payload is one entry.
    QList<QByteArray> received() const;
    QByteArray rawBytes() const;
    // Client lines that came before the whole reply to the line before them had been sent.
    int linesBeforeReplyEnded() const;

private:
    void onNewConnection();
    void onReadyRead();
    void sendReply(int index);
    void sendPiece(int index, int piece);

    QTcpServer server;
    QTcpSocket *client = nullptr;
    QList<Reply> replies;
    QList<QByteArray> lines;
    QByteArray raw;
    QByteArray buffer;
    bool inData = false;
    bool replyPending = false;
    int hangUpAfter = -1;
    int pieceDelay = 40;
    int connections = 0;
    int early = 0;
};
