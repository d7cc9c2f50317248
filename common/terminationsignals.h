#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread that made
// the object. The handler only writes the signal's number into a pipe (an
// async-signal-safe call); a socket notifier reads it in the event loop.
// One object at a time; while it lives the signals no longer end the process
// by themselves.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // The earlier handling of the three signals comes back.
    ~TerminationSignals() override;

    // The handlers are in place.
    bool isActive() const { return m_notifier != nullptr; }

    // Ends the process by `signal` as if it had never been caught, so that
    // whoever sent it sees it obeyed. Does nothing for 0.
    static void endBy(int signal);

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
