#pragma once

#include <QObject>
#include <QPointer>

class MainWindow;
class TerminationSignals;

// How the program ends when it is not closed by the user: told to stop by a
// signal (SIGTERM, SIGINT, SIGHUP), or asked by the desktop session before
// it ends. Wires `window` to both for the life of the object.
class SessionEnd : public QObject
{
    Q_OBJECT

public:
    explicit SessionEnd(MainWindow *window);
    ~SessionEnd() override;

    // The signal that ended the program; 0 when none did.
    int endingSignal() const { return m_signal; }

private:
    QPointer<MainWindow> m_window;
    TerminationSignals *m_signals = nullptr;
    int m_signal = 0;
};
