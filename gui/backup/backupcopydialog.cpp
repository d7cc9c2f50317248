#include "gui/backup/backupcopydialog.h"

#include "gui/widgets/progressdialog.h"

#include <QCoreApplication>
#include <QThread>

BackupCopy makeBackupCopyWhileWaiting(const QString &workingCopyPath, QWidget *parent)
{
    QThread *const guiThread = QThread::currentThread();
    BackupCopy copy;
    // No Cancel: a half copy is worth nothing, and it ends by itself.
    runShowingProgress(parent, QCoreApplication::translate("BackupCopy", "Backup"),
                       QCoreApplication::translate("BackupCopy", "Making the backup copy..."), [&] {
                           copy = makeBackupCopy(workingCopyPath);
                           copy.moveToThread(guiThread); // the copy is removed from the GUI thread later
                       });
    return copy;
}
