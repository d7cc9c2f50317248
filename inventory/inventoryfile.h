#pragma once

#include "inventory/workfile.h"
#include "common/result.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Window-free operations on inventory files: the private working copy that
// the program edits, and writing it back over the user's file.
namespace InventoryFile {

using ::Result;

// A working copy ready for the program's connection. A copy that cannot be
// made fails instead, of kind CannotWrite (the temporary folder's fault),
// CannotRead (a missing file, or a pipe, device, socket or folder, refused
// without reading from it), NotInventory, or Cancelled (the caller's progress
// function said stop).
struct WorkingCopy {
    std::unique_ptr<WorkFile> file;
    // Empty when SQLite's check found the file sound (or was not run), else
    // the file's name and SQLite's words for the damage. The copy is there all
    // the same; the caller decides whether to open what can be read.
    QString damage;
    // Files beside the source left by a save that did not finish (the
    // earlier fallback name, or a new copy that never got its final name).
    // They are never opened in place of the inventory; the user should hear
    // of them.
    QStringList leftovers;
};

// Whether copyOf runs SQLite's integrity check itself. A caller that opens very
// large files may show the first rows first and run checkWorkingCopy on
// another thread, as long as it hears the answer before anything is saved.
enum class Check { Now, Later };

// Told how far a copy has got (`done` of `total`, in units of its own choice)
// after each block; returning false stops the copy.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Appends ".hwd" unless the name holds ".hwd" after its first character.
QString withSuffix(const QString &name);

// The name an interrupted save of an earlier version may have left the old
// file under: target + ".hwdtmp". writeFile never creates it.
QString fallbackPath(const QString &target);

// The temporary name writeFile gives the new copy is `target` followed by
// this and six random characters, in the target's own directory.
QString temporaryInfix();

// Leftovers of interrupted saves of `path` beside the file it finally names: the fallback and
// any temporary copy. Only regular files count.
QStringList leftoversOf(const QString &path);

// Ignores SIGXFSZ, so that a file-size limit makes a write fail with "File
// too large" instead of killing the program part-way through a save. Called
// once at program start.
void ignoreFileSizeLimitSignal();

// A new working copy holding an empty inventory (tables and the unassigned
// location).
Expected<WorkingCopy> createNew();

// A working copy of the user's file at `source`, checked to be an inventory
// (and, with Check::Now, checked for damage). Only regular files are read. A
// source with a "-wal" file beside it is copied through SQLite, so rows
// committed but still in that file come along. The user's file is only read;
// the copy is made in blocks, never held in memory whole. A copy stopped by
// `progress` is Cancelled and leaves no file behind.
Expected<WorkingCopy> copyOf(const QString &source, Check check = Check::Now, const Progress &progress = {});

// The outcome of a copy of `source` stopped on request.
Result cancelledCopy(const QString &source);

// What the user is told of a damaged file: its name and what SQLite found
// (the text checkWorkingCopy fails with).
QString damageReport(const QString &source, const QString &found);

// SQLite's integrity check of the database at `path`, indexes included, on
// a connection of its own (safe to call from any thread). Fails with SQLite's
// own words. Once `stop` is set the check ends soon and passes: the caller
// has stopped waiting for it.
Result checkWorkingCopy(const QString &path, const std::atomic<bool> *stop = nullptr);

// Copies everything from descriptor `in`, from where it stands, to `out`
// block by block: memory stays flat whatever the size. Flushes nothing.
// `progress` hears the bytes copied of `in`'s size at the start. Fails with
// the system's words, of kind CannotRead or CannotWrite for the side that
// failed, or Cancelled when `progress` said stop.
Result copyBlocks(int in, int out, const Progress &progress = {});

// Writes the working copy at `workingCopy` to `target` so that a crash at any
// moment leaves `target` holding either its complete earlier content or the
// complete new one (AtomicFile::replace, the temporary name made with
// temporaryInfix()). On failure `target` is untouched and the reason names the cause
// ("No space left on device", "File too large", ...). The working copy must
// not change meanwhile: a write to it during the copy fails the save, as the
// copy could hold half of it. `progress` hears the bytes copied; returning
// false stops the save, with `target` untouched.
Result writeFile(const QString &workingCopy, const QString &target, const Progress &progress = {});

// SQLite's change counter of the database file at `path`, which every write
// to it changes; none when it cannot be read.
std::optional<quint32> changeCounterOf(const QString &path);

// A transaction is open on `db` (SQLite's own answer): its changes may be
// only partly in the file.
bool inTransaction(const QSqlDatabase &db);

} // namespace InventoryFile
