#include "pythonsmtppeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

namespace {

const char debianPython[] = "/usr/bin/python3"; // the python3 first on PATH cannot import Debian's modules

} // namespace

QString peersDirectory()
{
    return QDir(qEnvironmentVariable("HOARDWELL_SOURCE_DIR", QStringLiteral(HOARDWELL_DEFAULT_SOURCE_DIR)))
        .filePath(QStringLiteral("tests/peers"));
}

PythonSmtpPeer::~PythonSmtpPeer()
{
    stop();
}

bool PythonSmtpPeer::start(const QString &mailDir, const QString &user, const QString &password,
                           const QString &certificate, const QString &key)
{
    QStringList arguments{QDir(peersDirectory()).filePath(QStringLiteral("smtp_peer.py")),
                          QStringLiteral("--maildir"), mailDir, QStringLiteral("--user"), user,
                          QStringLiteral("--password"), password};
    if (!certificate.isEmpty())
        arguments << QStringLiteral("--cert") << certificate << QStringLiteral("--key") << key;
    if (maxPort)
        arguments << QStringLiteral("--max-port") << QString::number(maxPort);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QString::fromLatin1(debianPython), arguments);
    if (!process.waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            earlyOutput += QString::fromUtf8(line) + QLatin1Char('\n');
            if (line.startsWith("PORT ")) {
                listening = quint16(line.mid(5).toUInt());
                return listening != 0;
            }
            continue;
        }
        if (process.state() != QProcess::Running)
            return false;
        process.waitForReadyRead(200);
    }
    return false;
}

void PythonSmtpPeer::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel(); // the peer ends when its input closes
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

QString PythonSmtpPeer::log() const
{
    return earlyOutput + QString::fromUtf8(const_cast<QProcess &>(process).readAllStandardError());
}

bool runPeerScript(const QString &script, const QStringList &arguments, QByteArray &output, QString &error)
{
    QProcess p;
    p.start(QString::fromLatin1(debianPython), QStringList{QDir(peersDirectory()).filePath(script)} + arguments);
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
    if (!p.waitForFinished(60000) || p.exitCode() != 0 || !QFileInfo::exists(certificate)) {
        error = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return false;
    }
    return true;
}
