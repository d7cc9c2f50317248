#pragma once

#include "common/result.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Six random letters and digits, for names beside others of their kind.
QString randomNameSuffix();

// Replacing a file so that a crash at any moment leaves it holding either its
// complete earlier content or the complete new one.
namespace AtomicFile {

// The file `path` names once every symbolic link on the way is followed, in
// the system's own way (a relative link starts from the real folder of the
// link), with the folder in canonical form; the last one need not exist. A
// loop fails with the system's words for ELOOP.
Expected<QString> finalTarget(const QString &path);

// Fills the new file: through `fd` (open for writing, at its start), or by
// opening `path` for writing (the file exists, with its final access rights,
// so a writer that opens it by name keeps them). Flushing is not its job.
using Writer = std::function<Result(int fd, const QString &path)>;

// The name the new content is written under before it takes the target's
// place is the final target followed by `infix` and six random characters.
QString defaultInfix();

// Writes `target` anew: the new content goes into a temporary file beside the
// file the target finally names (symbolic links followed and kept), created
// exclusively with the mode (and, where allowed, owner) of the file it
// replaces, or a new file's usual mode under the umask; it is flushed, renamed
// over that file in one step, and the folder flushed. A failure at any step,
// or of `write` (a Cancelled one too), removes the temporary file and leaves
// the target as it was; the result then says why ("No space left on device",
// ...), or is what `write` returned. A target that is not a regular file, or
// that this process may not write, is refused.
Result replace(const QString &target, const Writer &write, const QString &infix = defaultInfix());

// As above, with `content` as the new file.
Result replace(const QString &target, const QByteArray &content, const QString &infix = defaultInfix());

} // namespace AtomicFile
