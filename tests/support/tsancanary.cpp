// The ThreadSanitizer build's check of itself: with tsanqt.cpp in place a race
// across a queued call must still be reported, or the pass would be blind.
// A worker writes a value and says so through a relaxed atomic, which orders
// nothing; the main thread then reads the value.
#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {

int shared = 0;
std::atomic<bool> written{false};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QThread worker;
    QObject onWorker;
    onWorker.moveToThread(&worker);
    worker.start();
    QMetaObject::invokeMethod(
        &onWorker,
        [] {
            shared = 1;
            written.store(true, std::memory_order_relaxed);
        },
        Qt::QueuedConnection);
    while (!written.load(std::memory_order_relaxed))
        QThread::yieldCurrentThread();
    const int seen = shared;
    worker.quit();
    worker.wait();
    return seen == 1 ? 0 : 1;
}
