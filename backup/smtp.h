#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>

class QIODevice;
class QSslSocket;

// Sends one message with one attachment to one recipient: EHLO, AUTH LOGIN,
// MAIL FROM, RCPT TO, DATA, the message, QUIT. Plain TCP or TLS from the first
// byte. Progress through Proccess(step), failure through ErrorCloseAll(); a
// reply that does not accept its command is a failure. The owner must not
// delete the client from its own slots (use deleteLater()).
class Smtp : public QObject
{
    Q_OBJECT

public:
    Smtp(const QString &host, const QString &port, const QString &user, const QString &password, bool tls,
         QObject *parent = nullptr);
    ~Smtp() override;

    // Reads the attachment device to its end; the caller opens it first.
    void send(const QString &from, const QString &to, const QString &subject, const QString &body,
              QIODevice *attachment, const QString &attachmentName);
    void cancel();

    void setHostUserPassword(const QString &host, const QString &user, const QString &password);
    // Why the last send failed, one entry per failure; emptied by send().
    QStringList errorMessages() const;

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

private slots:
    void disconnected();
    void connected();
    void PutSendLine();
    void readyRead();
    void sslErrors(const QList<QSslError> &errors);
    void socketStateChanged(QAbstractSocket::SocketState state);
    void ErrorClose();

private:
    void sendLine(const QByteArray &line);
    void handleReplies();
    void handleReply(const QStringList &lines, bool wellFormed);
    void fail(const QString &why);
    void releaseSocket();

    QString host;
    QString port;
    QString user;
    QString password;
    bool useTls = false;
    QString from;
    QString rcpt;
    QString message;
    int step = 0;
    bool isConnected = false;
    QString response;
    QString replyCode;
    QSslSocket *socket = nullptr; // used unencrypted for a plain connection
    int timeout = 5000;

    QByteArray received;   // bytes not yet taken as complete reply lines
    QStringList replyLines; // lines of the reply being received
    bool handling = false;
    bool peerClosed = false;
    QStringList errors;
};
