#pragma once

#include "backup/backupcopy.h"

class QWidget;

// Makes the backup copy on a worker thread, so the window keeps painting
// while a large inventory is copied; a modal progress dialog shows when it
// takes a while and keeps the user from closing the inventory meanwhile.
BackupCopy makeBackupCopyWhileWaiting(const QString &workingCopyPath, QWidget *parent);
