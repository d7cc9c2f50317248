/*
 * Makes the backup wizard's private copy of the working copy. makeBackupCopy opens the source,
 * checks that the temporary folder exists and creates an owner-only QTemporaryFile there. It
 * copies the data with InventoryFile::copyBlocks on the raw descriptors, compares the sizes and
 * calls fsync before handing the file to the BackupCopy. Each failure stores a translated message
 * in outcome and returns with no file, so path() stays empty. The temporary file then goes away
 * when the local unique_ptr does. moveToThread lets a copy made on a worker thread be destroyed
 * from another thread.
 */
#include "backup/backupcopy.h"

#include "inventory/inventoryfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    // Messages are translated under the "BackupCopy" context, the same one the progress dialog
    // uses.
    return QCoreApplication::translate("BackupCopy", text);
}

} // namespace

BackupCopy::BackupCopy() = default;
BackupCopy::~BackupCopy() = default; // QTemporaryFile removes its file
BackupCopy::BackupCopy(BackupCopy &&) noexcept = default;
BackupCopy &BackupCopy::operator=(BackupCopy &&) noexcept = default;

void BackupCopy::moveToThread(QThread *thread)
{
    // A copy that failed has no file and nothing to move.
    if (file)
        file->moveToThread(thread);
}

QString BackupCopy::path() const
{
    return outcome.ok() && file ? file->fileName() : QString();
}

BackupCopy makeBackupCopy(const QString &workingCopyPath)
{
    BackupCopy copy;
    QFile source(workingCopyPath);
    if (!source.open(QIODevice::ReadOnly)) {
        copy.outcome = Result::failure(tr("Cannot read the inventory's working copy %1: %2")
                                           .arg(workingCopyPath, source.errorString()));
        return copy;
    }
    // tempPath() is empty for a folder that does not exist; the copy would land in "/".
    const QString tempDir = QDir::tempPath();
    if (tempDir.isEmpty() || !QFileInfo(tempDir).isDir()) {
        // The message names TMPDIR when it is set, since that is what the user chose, and tempDir
        // otherwise.
        const QString named = qEnvironmentVariable("TMPDIR", tempDir);
        copy.outcome = Result::failure(tr("The system's temporary folder %1 does not exist.").arg(named));
        return copy;
    }
    // QTemporaryFile replaces the XXXXXX with a unique part and keeps the .hwd ending.
    auto target = std::make_unique<QTemporaryFile>(tempDir + QStringLiteral("/hoardwell-backup-XXXXXX.hwd"));
    if (!target->open()) {
        copy.outcome = Result::failure(tr("Cannot create the backup copy in %1: %2")
                                           .arg(QDir::toNativeSeparators(QDir::tempPath()), target->errorString()));
        return copy;
    }
    // QTemporaryFile creates it so already; say it, since the copy is the user's whole inventory.
    target->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // target stays with the unique_ptr, so a failed copy's half-written file is removed when the
    // function returns.
    auto failWrite = [&](const QString &why) {
        copy.outcome = Result::failure(tr("Cannot write the backup copy %1: %2").arg(target->fileName(), why));
        return std::move(copy);
    };
    // Neither file has been read or written through Qt yet, so both
    // descriptors stand at the start.
    const Result copied = InventoryFile::copyBlocks(source.handle(), target->handle());
    // A read error is reported as a problem with the working copy, not with the backup.
    if (copied.kind() == Result::CannotRead) {
        copy.outcome = Result::failure(tr("Cannot read the inventory's working copy %1: %2")
                                           .arg(workingCopyPath, copied.error()));
        return copy;
    }
    if (!copied)
        return failWrite(copied.error());
    // A short copy is caught here: for example, a target of 4096 bytes against a source of 8192
    // fails with "4096 of 8192 bytes were copied".
    if (target->size() != source.size())
        return failWrite(tr("%1 of %2 bytes were copied").arg(target->size()).arg(source.size()));
    // fsync makes the copy complete on disk before the file is handed over.
    if (::fsync(target->handle()) != 0)
        return failWrite(qt_error_string(errno));
    // The file only reaches the BackupCopy once every check above has passed.
    copy.file = std::move(target);
    copy.outcome = Result::success();
    return copy;
}
