/*
 * Routes termination signals and the session's commit-data request to the window. The first signal
 * is stored and asks the window to end, and the window's endedBySignal then leaves the event loop
 * with code 0.
 */
#include "gui/mainwindow/sessionend.h"

#include "gui/mainwindow/mainwindow.h"
#include "common/terminationsignals.h"

#include <QGuiApplication>
#include <QSessionManager>

SessionEnd::SessionEnd(MainWindow *window) : m_window(window)
{
    m_signals = new TerminationSignals(this);
    connect(m_signals, &TerminationSignals::received, this, [this](int signal) {
        // Later signals are ignored, and nothing happens once the window is gone.
        if (m_signal != 0 || !m_window) // ending already
            return;
        m_signal = signal;
        m_window->endBySignal();
    });
    // Dialogs still open give up their answers: nothing waits for a user.
    connect(window, &MainWindow::endedBySignal, this, [] { QCoreApplication::exit(0); });
#ifndef QT_NO_SESSIONMANAGER
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (m_window)
            m_window->commitData(manager);
    });
#endif
}

SessionEnd::~SessionEnd() = default;
