/*
 * Helpers for tests that need peer scripts. peersDirectory finds tests/peers under the source
 * folder named by an environment variable, or under a built-in default. PythonSmtpPeer::start
 * turns its optional settings into command-line flags for smtp_peer.py and starts the script
 * through its PythonPeer. runPeerScript runs a script to the end and returns its standard output.
 * makeTestCertificate has openssl write a self-signed certificate with an unencrypted key.
 */
#include "pythonsmtppeer.h"

#include <QDir>
#include <QFileInfo>

QString peersDirectory()
{
    return QDir(qEnvironmentVariable("HOARDWELL_SOURCE_DIR", QStringLiteral(HOARDWELL_DEFAULT_SOURCE_DIR)))
        .filePath(QStringLiteral("tests/peers"));
}

bool PythonSmtpPeer::start(const QString &mailDir, const QString &user, const QString &password,
                           const QString &certificate, const QString &key)
{
    QStringList arguments{QStringLiteral("--maildir"), mailDir, QStringLiteral("--user"), user,
                          QStringLiteral("--password"), password};
    // The key is passed only together with a certificate; with no certificate, no TLS flags are
    // given.
    if (!certificate.isEmpty())
        arguments << QStringLiteral("--cert") << certificate << QStringLiteral("--key") << key;
    // A maxPort of 0, a negative sizeLimit or an empty refusedRecipient leaves that flag out, so
    // the script uses its own default.
    if (maxPort)
        arguments << QStringLiteral("--max-port") << QString::number(maxPort);
    if (sizeLimit >= 0)
        arguments << QStringLiteral("--size-limit") << QString::number(sizeLimit);
    if (!refusedRecipient.isEmpty())
        arguments << QStringLiteral("--refuse-recipient") << refusedRecipient;
    return peer.start(QStringLiteral("smtp_peer.py"), arguments);
}

bool runPeerScript(const QString &script, const QStringList &arguments, QByteArray &output, QString &error)
{
    QProcess p;
    p.start(debianPython(), QStringList{QDir(peersDirectory()).filePath(script)} + arguments);
    // A timeout, a crash or a nonzero exit all fail the call, and error gets the script's standard
    // error followed by QProcess's own error text.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return false;
    }
    output = p.readAllStandardOutput();
    return true;
}

bool makeTestCertificate(const QString &certificate, const QString &key, QString &error, const QString &subjectAltName)
{
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=Hoardwell test server"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=") + subjectAltName, QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("2")});
    // Success also requires the certificate file to exist, not just a zero exit code.
    if (!p.waitForFinished(60000) || p.exitCode() != 0 || !QFileInfo::exists(certificate)) {
        error = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return false;
    }
    return true;
}
