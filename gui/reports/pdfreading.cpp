#include "gui/reports/pdfreading.h"

#include "common/offthread.h"

#include <QPdfDocument>
#include <QThread>

namespace Reports {

QPdfDocument *readPdf(const QString &fileName, QObject *parent)
{
    QThread *here = QThread::currentThread();
    // Made on the worker, without a parent there, and handed back to this thread.
    QPdfDocument *pages = nullptr;
    runOffThread([&] {
        pages = new QPdfDocument;
        pages->load(fileName);
        pages->pageCount();
        pages->moveToThread(here);
    });
    pages->setParent(parent);
    return pages;
}

} // namespace Reports
