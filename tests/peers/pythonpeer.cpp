/*
 * Runs a Python peer script as a child process and learns its port. start launches the interpreter
 * on the script, then reads standard output line by line for up to 15 s until a "PORT n" line
 * appears. Each line read, and any start error, is kept in said. log adds whatever the script
 * wrote to standard error. stop closes the script's input, and kills it if it has not ended after
 * 5 s.
 */
#include "peers/pythonpeer.h"

#include "peers/pythonsmtppeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

QString debianPython()
{
    return QStringLiteral("/usr/bin/python3");
}

PythonPeer::~PythonPeer()
{
    stop();
}

bool PythonPeer::start(const QString &script, const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(debianPython(), QStringList{QDir(peersDirectory()).filePath(script)} + arguments);
    if (!process.waitForStarted(5000)) {
        said += process.errorString() + QLatin1Char('\n');
        return false;
    }
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            said += QString::fromUtf8(line) + QLatin1Char('\n');
            if (line.startsWith("PORT ")) {
                listening = quint16(line.mid(5).toUInt());
                // A PORT line without a valid number parses to 0, and 0 counts as a failed start.
                return listening != 0;
            }
            continue;
        }
        // If the script exits before printing PORT, start fails at once instead of waiting out the
        // 15 s.
        if (process.state() != QProcess::Running)
            return false;
        process.waitForReadyRead(200);
    }
    said += QStringLiteral("no PORT line within 15 s\n");
    return false;
}

void PythonPeer::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel(); // the peer ends when its input closes
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

QString PythonPeer::log() const
{
    said += QString::fromUtf8(process.readAllStandardError());
    return said;
}

void PythonPeer::printLogIfFailed() const
{
    if (QTest::currentTestFailed())
        qInfo().noquote() << "server log:\n" + log();
}
