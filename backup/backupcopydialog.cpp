#include "backup/backupcopydialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <memory>

BackupCopy makeBackupCopyWhileWaiting(const QString &workingCopyPath, QWidget *parent)
{
    QThread *const guiThread = QThread::currentThread();
    BackupCopy copy;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        copy = makeBackupCopy(workingCopyPath);
        copy.moveToThread(guiThread); // the copy is removed from the GUI thread later
    }));

    QProgressDialog waiting(QCoreApplication::translate("BackupCopy", "Making the backup copy..."), QString(), 0, 0,
                            parent);
    waiting.setWindowModality(Qt::WindowModal);
    waiting.setCancelButton(nullptr); // a half copy is worth nothing; it ends by itself
    waiting.setMinimumDuration(500);
    waiting.setValue(0);

    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // Painting goes on; clicks and keys wait, so no second command starts meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    return copy;
}
