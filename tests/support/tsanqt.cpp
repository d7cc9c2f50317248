// Built into every test of the ThreadSanitizer build (build-tsan/).
//
// Debian's Qt is not built with ThreadSanitizer, so the synchronisation inside
// libQt6Core is invisible to it: the event queue's mutex, the semaphore of a
// blocking call, the thread pool's queue, the futex under a QWaitCondition.
// Every object handed to another thread through Qt would then look like a
// data race (a lambda posted with invokeMethod, the captures of a
// QtConcurrent::run, the locals of a worker read after it ended), and a QMutex
// that QWaitCondition::wait unlocks inside Qt looks like a mutex locked twice.
//
// Instead of hiding those reports, which would hide races in the same code,
// this file tells ThreadSanitizer what Qt does. Our code calls Qt through the
// dynamic linker, so these definitions take the place of Qt's own for calls
// from the test binary and pass them on to Qt (RTLD_NEXT):
// - everything that hands work or data to another thread (a post, an invoke,
//   a signal, a thread pool task, a future's result, a wake-up) releases one
//   hand-over clock, and every event delivered, every task started and every
//   wait that returns acquires it;
// - a blocking invoke waits for the end of the call on the other thread;
// - QWaitCondition::wait unlocks and locks the mutex as the mutex sees it.
// Races on data shared outside such a hand-over still show. Memory accesses
// made inside Qt itself are left out by TSAN_OPTIONS
// ignore_noninstrumented_modules=1 (scripts/test.sh).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFutureInterfaceBase>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QMutex>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

namespace {

char handOver;

void release()
{
    __tsan_release(&handOver);
}

void acquire()
{
    __tsan_acquire(&handOver);
}

// Qt's own definition of `symbol`; a Qt without it cannot be tested like this.
template <typename Function>
Function qtOwn(const char *symbol)
{
    void *found = dlsym(RTLD_NEXT, symbol);
    if (!found) {
        std::fprintf(stderr, "tsanqt: %s is not in this Qt; the ThreadSanitizer build cannot run\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

// Every event, in every thread, before it is delivered.
bool beforeEvent(void **)
{
    acquire();
    return false; // delivered as usual
}

const bool registered = QInternal::registerCallback(QInternal::EventNotifyCallback, beforeEvent);

// A blocking invoke's call on the other thread, after which the waiting
// caller sees what it did.
class CallThenRelease : public QtPrivate::QSlotObjectBase
{
public:
    CallThenRelease(QtPrivate::QSlotObjectBase *call, void *done)
        : QSlotObjectBase(&impl), call(call), done(done)
    {
    }

private:
    static void impl(int which, QSlotObjectBase *self, QObject *receiver, void **args, bool *ret)
    {
        auto *that = static_cast<CallThenRelease *>(self);
        switch (which) {
        case Call:
            acquire();
            that->call->call(receiver, args);
            __tsan_release(that->done);
            break;
        case Destroy:
            that->call->destroyIfLastRef();
            delete that;
            break;
        case Compare:
            *ret = false;
            break;
        }
    }

    QtPrivate::QSlotObjectBase *call;
    void *done;
};

} // namespace

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    static const auto qt = qtOwn<bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    Q_UNUSED(registered);
    if (type != Qt::BlockingQueuedConnection) {
        release();
        return qt(object, slot, type, ret);
    }
    const auto done = std::make_unique<char>();
    auto *call = new CallThenRelease(slot, done.get());
    release();
    const bool invoked = qt(object, call, type, ret);
    __tsan_acquire(done.get());
    return invoked;
}

void QMetaObject::activate(QObject *sender, int signalIndex, void **argv)
{
    static const auto qt = qtOwn<void (*)(QObject *, int, void **)>("_ZN11QMetaObject8activateEP7QObjectiPPv");
    release();
    qt(sender, signalIndex, argv);
    release(); // the arguments a queued connection copied meanwhile
}

void QMetaObject::activate(QObject *sender, const QMetaObject *meta, int localSignalIndex, void **argv)
{
    static const auto qt =
        qtOwn<void (*)(QObject *, const QMetaObject *, int, void **)>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    release();
    qt(sender, meta, localSignalIndex, argv);
    release();
}

void QMetaObject::activate(QObject *sender, int signalOffset, int localSignalIndex, void **argv)
{
    static const auto qt = qtOwn<void (*)(QObject *, int, int, void **)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    release();
    qt(sender, signalOffset, localSignalIndex, argv);
    release();
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    static const auto qt =
        qtOwn<void (*)(QObject *, QEvent *, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    release();
    qt(receiver, event, priority);
}

void QObject::deleteLater()
{
    static const auto qt = qtOwn<void (*)(QObject *)>("_ZN7QObject11deleteLaterEv");
    release();
    qt(this);
}

// QThread::create: the work's end is released for whoever learns of it (the
// finished signal, wait()).
QThread *QThread::createThreadImpl(std::future<void> &&future)
{
    static const auto qt = qtOwn<QThread *(*)(std::future<void> &&)>("_ZN7QThread16createThreadImplEOSt6futureIvE");
    auto work = std::make_shared<std::future<void>>(std::move(future));
    return qt(std::async(std::launch::deferred, [work] {
        work->get();
        release();
    }));
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto qt = qtOwn<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = qt(this, deadline);
    acquire();
    return ended;
}

void QThreadPool::start(QRunnable *runnable, int priority)
{
    static const auto qt = qtOwn<void (*)(QThreadPool *, QRunnable *, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    if (!runnable) {
        qt(this, runnable, priority);
        return;
    }
    release();
    qt(this,
       QRunnable::create([runnable] {
           acquire();
           const bool own = runnable->autoDelete();
           runnable->run();
           if (own)
               delete runnable;
           release();
       }),
       priority);
}

void QFutureInterfaceBase::reportFinished()
{
    static const auto qt = qtOwn<void (*)(QFutureInterfaceBase *)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    release();
    qt(this);
}

void QFutureInterfaceBase::reportResultsReady(int beginIndex, int endIndex)
{
    static const auto qt =
        qtOwn<void (*)(QFutureInterfaceBase *, int, int)>("_ZN20QFutureInterfaceBase18reportResultsReadyEii");
    release();
    qt(this, beginIndex, endIndex);
}

void QFutureInterfaceBase::waitForFinished()
{
    static const auto qt = qtOwn<void (*)(QFutureInterfaceBase *)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    qt(this);
    acquire();
}

void QFutureInterfaceBase::waitForResult(int resultIndex)
{
    static const auto qt = qtOwn<void (*)(QFutureInterfaceBase *, int)>("_ZN20QFutureInterfaceBase13waitForResultEi");
    qt(this, resultIndex);
    acquire();
}

void QFutureWatcherBase::waitForFinished()
{
    static const auto qt = qtOwn<void (*)(QFutureWatcherBase *)>("_ZN18QFutureWatcherBase15waitForFinishedEv");
    qt(this);
    acquire();
}

namespace {

// The mutex is unlocked while the thread waits and locked again after.
template <typename Wait>
bool waitUnlocked(QMutex *mutex, Wait wait)
{
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
    const bool woken = wait();
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
    acquire();
    return woken;
}

} // namespace

bool QWaitCondition::wait(QMutex *mutex, QDeadlineTimer deadline)
{
    static const auto qt =
        qtOwn<bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer)>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    return waitUnlocked(mutex, [&] { return qt(this, mutex, deadline); });
}

bool QWaitCondition::wait(QMutex *mutex, unsigned long time)
{
    static const auto qt =
        qtOwn<bool (*)(QWaitCondition *, QMutex *, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    return waitUnlocked(mutex, [&] { return qt(this, mutex, time); });
}

void QWaitCondition::wakeOne()
{
    static const auto qt = qtOwn<void (*)(QWaitCondition *)>("_ZN14QWaitCondition7wakeOneEv");
    release();
    qt(this);
}

void QWaitCondition::wakeAll()
{
    static const auto qt = qtOwn<void (*)(QWaitCondition *)>("_ZN14QWaitCondition7wakeAllEv");
    release();
    qt(this);
}
