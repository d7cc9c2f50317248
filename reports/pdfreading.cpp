/*
 * Loads a PDF on a pool thread, which moves the finished document to the calling thread. Meanwhile
 * the caller runs a local event loop without user input until the future finishes, and then gives
 * the document `parent`.
 */
#include "reports/pdfreading.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPdfDocument>
#include <QThread>
#include <QtConcurrent>

namespace Reports {

QPdfDocument *readPdf(const QString &fileName, QObject *parent)
{
    QThread *here = QThread::currentThread();
    QFutureWatcher<QPdfDocument *> watcher;
    QEventLoop waiting;
    QObject::connect(&watcher, &QFutureWatcher<QPdfDocument *>::finished, &waiting, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([fileName, here] {
        auto *pages = new QPdfDocument;
        pages->load(fileName);
        pages->pageCount();
        pages->moveToThread(here);
        return pages;
    }));
    if (!watcher.isFinished())
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    QPdfDocument *pages = watcher.result();
    // Only after the move, because a parent must live in the same thread as its child.
    pages->setParent(parent);
    return pages;
}

} // namespace Reports
