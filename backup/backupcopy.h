#pragma once

#include "common/result.h"

#include <QString>
#include <memory>

class QTemporaryFile;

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

private:
    friend BackupCopy makeBackupCopy(const QString &workingCopyPath);

    std::unique_ptr<QTemporaryFile> file;
    Result outcome;
};

BackupCopy makeBackupCopy(const QString &workingCopyPath);
