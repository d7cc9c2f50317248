#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QIODevice;
class QSslSocket;
class MailDataWriter;

// Sends one message with one attachment to one recipient: EHLO, AUTH LOGIN,
// MAIL FROM, RCPT TO, DATA, the message, QUIT. Plain TCP or TLS from the first
// byte, checked against the system's certificate store. Nothing waits: the
// connection, each reply and the message itself go on in the event loop, the
// attachment read and encoded a block at a time as the socket takes it.
// Progress through Proccess(step) and bytesSent(), failure through
// ErrorCloseAll(); a reply that does not accept its command is a failure. The
// owner must not delete the client from its own slots (use deleteLater()).
class Smtp : public QObject
{
    Q_OBJECT

public:
    Smtp(const QString &host, const QString &port, const QString &user, const QString &password, bool tls,
         QObject *parent = nullptr);
    ~Smtp() override;

    // Reads the attachment device (open, not sequential) as the message goes
    // out: the caller keeps it open until the dialogue has ended. Failures
    // known before connecting (a port that is no number, a line break in a
    // header) come from inside send(), all others later.
    void send(const QString &from, const QString &to, const QString &subject, const QString &body,
              QIODevice *attachment, const QString &attachmentName);
    void cancel();

    void setHostUserPassword(const QString &host, const QString &user, const QString &password);
    // Why the last send failed, one entry per failure; emptied by send().
    QStringList errorMessages() const;
    // Whether the last send got as far as a connection to the server.
    bool reachedServer() const { return everConnected; }

    static QString encodeBase64(const QString &text);
    static QString decodeBase64(const QString &text);
    static QString encodeBase64Data(const QByteArray &bytes);

signals:
    void status(const QString &text);
    void ConnectorSuccess();
    void SendLine();
    void ErrorCloseAll();
    void SuccessQuit();
    void Proccess(int step);
    // Bytes of the dialogue that have left for the server, of all it sends
    // before QUIT (the message included): done == total once the whole
    // message has gone and the server's verdict is awaited.
    void bytesSent(qint64 done, qint64 total);

private slots:
    void disconnected();
    void connected();
    void PutSendLine();
    void readyRead();
    void sslErrors(const QList<QSslError> &errors);
    void socketStateChanged(QAbstractSocket::SocketState state);
    void ErrorClose();

private:
    QByteArray commandLine(int commandStep) const;
    void sendLine(const QByteArray &line);
    void established();
    void socketError(QAbstractSocket::SocketError error);
    void feedMessage();
    void reportSent();
    qint64 unsent() const;
    void handleReplies();
    void handleReply(const QStringList &lines, bool wellFormed);
    void fail(const QString &why);
    void releaseSocket(bool flush);

    QString host;
    QString port;
    quint16 portNumber = 0;
    QString user;
    QString password;
    bool useTls = false;
    QString from;
    QString rcpt;
    std::unique_ptr<MailDataWriter> message;
    int step = 0;
    bool isConnected = false;
    bool everConnected = false;
    QString response;
    QString replyCode;
    QSslSocket *socket = nullptr; // used unencrypted for a plain connection
    int timeout = 5000;
    QTimer connectTimer;

    QByteArray received;   // bytes not yet taken as complete reply lines
    QStringList replyLines; // lines of the reply being received
    bool handling = false;
    bool peerClosed = false;
    bool streaming = false; // the message is going out
    qint64 handedOver = 0;  // bytes given to the socket, QUIT not counted
    qint64 total = 0;
    qint64 lastReported = -1;
    QStringList errors;
};
