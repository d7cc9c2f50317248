#pragma once

#include "common/result.h"

#include <QString>
#include <QTemporaryFile>
#include <memory>

// Window-free operations on inventory files: the private working copy that
// the program edits, and writing it back over the user's file.
namespace InventoryFile {

using ::Result;

// A working copy ready for the program's connection, or why there is none.
struct WorkingCopy {
    enum Problem { None, CannotCreate, CannotRead, NotInventory };

    std::unique_ptr<QTemporaryFile> file; // null unless problem == None
    Problem problem = None;
    QString error;
};

// Appends ".hwd" unless the name holds ".hwd" after its first character.
QString withSuffix(const QString &name);

// Where writeFile keeps the earlier file while it copies: target + ".hwdtmp".
QString fallbackPath(const QString &target);

// A new working copy holding an empty inventory (tables and the unassigned
// location).
WorkingCopy createNew();

// A working copy of the user's file at `source`, checked to be an inventory.
// The user's file is only read.
WorkingCopy copyOf(const QString &source);

// Copies `source` to `target`, which must not exist yet, and flushes the copy
// to stable storage before returning. A failed copy leaves no target behind.
Result copyFile(const QString &source, const QString &target);

// Writes the working copy at `workingCopy` to `target`, keeping the access
// rights of the file it replaces. An existing target is
// first renamed to its fallback and removed only once the new copy is on disk;
// when the copy fails the fallback gets its own name back. When both target
// and fallback exist nothing is touched: the fallback may be the only good copy
// left by an interrupted save.
Result writeFile(const QString &workingCopy, const QString &target);

} // namespace InventoryFile
