#pragma once

#include "peers/pythonpeer.h"

#include <QString>

// The aiosmtpd server of smtp_peer.py, run with Debian's own Python. It lives
// as long as this object and keeps its log for a failing test.
class PythonSmtpPeer
{
public:
    // TLS from the first byte when certificate and key are given.
    bool start(const QString &mailDir, const QString &user, const QString &password,
               const QString &certificate = QString(), const QString &key = QString());
    void stop() { peer.stop(); }
    quint16 port() const { return peer.port(); }
    QString log() const { return peer.log(); }
    // Listen on a port no higher than this; set before start().
    void setMaxPort(quint16 port) { maxPort = port; }
    // The largest message taken (552 above it), 0 for no limit; set before start().
    void setSizeLimit(qint64 bytes) { sizeLimit = bytes; }
    // An address answered 550; set before start().
    void setRefusedRecipient(const QString &address) { refusedRecipient = address; }

private:
    PythonPeer peer;
    quint16 maxPort = 0;
    qint64 sizeLimit = -1; // the server's own
    QString refusedRecipient;
};

// Runs a helper script with Debian's Python and returns its standard output.
bool runPeerScript(const QString &script, const QStringList &arguments, QByteArray &output, QString &error);

// The folder of the peer scripts in the source tree.
QString peersDirectory();

// A self-signed certificate made with openssl, by default for localhost and 127.0.0.1.
bool makeTestCertificate(const QString &certificate, const QString &key, QString &error,
                         const QString &subjectAltName = QStringLiteral("DNS:localhost,IP:127.0.0.1"));
