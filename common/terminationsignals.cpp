/*
 * Routes SIGTERM, SIGINT and SIGHUP through a C handler that writes each signal number as one byte
 * into a non-blocking pipe, and readPipe drains that pipe in the event loop. The pipe ends and the
 * earlier handlers live at file scope, because a handler cannot reach an object. The destructor
 * restores the earlier handlers before closing the pipe.
 */
#include "common/terminationsignals.h"

#include "common/logging.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int handled[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int handledCount = int(sizeof handled / sizeof handled[0]);

int pipeEnds[2] = {-1, -1};
struct sigaction earlier[handledCount];

extern "C" void onTerminationSignal(int signal)
{
    // Only async-signal-safe calls here: write(2), and errno kept as it was.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    const ssize_t written = ::write(pipeEnds[1], &number, 1);
    static_cast<void>(written); // a full pipe holds a number already
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    // An open pipe means another instance is active, and this one then stays inactive. O_NONBLOCK
    // keeps the handler from blocking on a full pipe.
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcApp) << "cannot watch for termination signals:" << qt_error_string(errno);
        return;
    }
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < handledCount; ++i)
        ::sigaction(handled[i], &action, &earlier[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < handledCount; ++i)
        ::sigaction(handled[i], &earlier[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char numbers[16];
    ssize_t n;
    // Reading stops when read gives 0 or -1, as the empty non-blocking pipe does. Several signals
    // that arrive together each emit once.
    while ((n = ::read(pipeEnds[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            qCInfo(lcApp) << "termination signal" << numbers[i];
            emit received(numbers[i]);
        }
    }
}

void TerminationSignals::endBy(int signal)
{
    if (signal == 0)
        return;
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
