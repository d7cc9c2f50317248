#pragma once

#include "common/result.h"

#include <QString>
#include <memory>

class QTemporaryFile;
class QThread;

// A private copy of the working copy for one run of the backup wizard: a
// fresh file in the system's temporary directory, readable by the user alone,
// complete on disk before anyone reads it, removed when this object goes.
class BackupCopy
{
public:
    BackupCopy();
    ~BackupCopy();
    BackupCopy(BackupCopy &&) noexcept;
    BackupCopy &operator=(BackupCopy &&) noexcept;

    // Empty unless result() is a success.
    QString path() const;
    const Result &result() const { return outcome; }

    // For a copy made on a worker thread; call on the thread that made it.
    void moveToThread(QThread *thread);

private:
    friend // Blocks while it copies: a large inventory takes seconds.
BackupCopy makeBackupCopy(const QString &workingCopyPath);

    std::unique_ptr<QTemporaryFile> file;
    Result outcome;
};

// Blocks while it copies: a large inventory takes seconds.
BackupCopy makeBackupCopy(const QString &workingCopyPath);
