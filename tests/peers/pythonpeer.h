#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Debian's own Python: the python3 first on PATH cannot import Debian's modules.
QString debianPython();

// A test server written in Python, run with Debian's own Python from the peer
// scripts' folder. The script prints "PORT n" once it listens and ends when
// its standard input closes; its standard error is its log, kept for a
// failing test. It lives as long as this object.
class PythonPeer
{
public:
    PythonPeer() = default;
    ~PythonPeer();
    PythonPeer(const PythonPeer &) = delete;
    PythonPeer &operator=(const PythonPeer &) = delete;

    bool start(const QString &script, const QStringList &arguments);
    void stop();
    quint16 port() const { return listening; }
    // Everything the script has said so far, and why it did not start.
    QString log() const;
    // After a failed test function: prints the whole log, which a failure
    // message would cut short.
    void printLogIfFailed() const;

private:
    mutable QProcess process;
    quint16 listening = 0;
    mutable QString said;
};
