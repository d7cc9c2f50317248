#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

namespace TestSupport {

// The longest time this thread kept itself from its events while it lives:
// the longest gap between a timer's ticks, less the time the thread spent
// waiting for a processor meanwhile (the load of other programs is no block
// of the window's). Header-only, so that any test target can use it.
class Heartbeat
{
public:
    Heartbeat()
    {
        last = now();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const Mark mark = now();
            longest = qMax(longest, gap(mark));
            last = mark;
            ++tickCount;
        });
        timer.start(5);
    }
    Heartbeat(const Heartbeat &) = delete;
    Heartbeat &operator=(const Heartbeat &) = delete;

    // Milliseconds, up to now.
    qint64 longestGap() const { return qMax(longest, gap(now())) / 1000000; }
    // A heartbeat that never ticked measured nothing.
    int ticks() const { return tickCount; }

private:
    struct Mark {
        qint64 wall = 0;
        qint64 waited = 0;
    };
    Mark now() const { return {clock.nsecsElapsed(), waitedForProcessor()}; }
    qint64 gap(const Mark &mark) const { return (mark.wall - last.wall) - (mark.waited - last.waited); }
    // The kernel's count for this thread; 0 where it keeps none.
    static qint64 waitedForProcessor()
    {
        QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stats.open(QIODevice::ReadOnly))
            return 0;
        return stats.readAll().split(' ').value(1).toLongLong();
    }

    QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    QTimer timer;
    Mark last;
    qint64 longest = 0;
    int tickCount = 0;
};

} // namespace TestSupport
