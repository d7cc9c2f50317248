#include "common/atomicfile.h"

#include "common/descriptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcAtomicFile, "hoardwell.atomicfile", QtWarningMsg)

QString randomNameSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return suffix;
}

namespace AtomicFile {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AtomicFile", text);
}

using PosixFiles::encoded;
using PosixFiles::inWords;
using PosixFiles::native;

using PosixFiles::kindOf;

// Creates the temporary file beside `path` before a byte is written: with the
// mode of the file it replaces (`old`), so the data is never readable by more
// people than that file's; a new file gets 0666 trimmed by the umask, as the
// system gives any new file (no probe, no umask call: safe on any thread).
Expected<int> createTemporary(const QString &path, const struct stat *old, const QString &infix, QString *temporary)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        *temporary = path + infix + randomNameSuffix();
        const QByteArray name = encoded(*temporary);
        // Never more open than the old file, not even for a moment; the
        // umask trims a new file's 0666.
        const mode_t mode = old ? (old->st_mode & 0777) : 0666;
        Descriptor fd(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!fd.valid()) {
            error = errno;
            continue;
        }
        if (old) {
            // Keep the owner and group where we may (root saving a user's
            // file); the mode then follows, as chown clears some bits.
            if ((old->st_uid != geteuid() || old->st_gid != getegid()) && ::fchown(fd.get(), old->st_uid, old->st_gid) != 0)
                qCInfo(lcAtomicFile) << "cannot keep the owner of" << path << inWords(errno);
            if (::fchmod(fd.get(), old->st_mode & 07777) != 0) {
                error = errno;
                ::unlink(name.constData());
                break;
            }
        }
        return fd.release();
    }
    return Result::failure(Result::CannotWrite,
                           tr("Cannot create a new file in %1: %2")
                               .arg(native(QFileInfo(path).absolutePath()), inWords(error)));
}

// Makes a rename in `dir` durable; some file systems cannot, which is no
// reason to fail a write whose data is already on disk.
void syncDirectory(const QString &dir)
{
    Descriptor fd(::open(encoded(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid() && ::fsync(fd.get()) != 0)
        qCWarning(lcAtomicFile) << "cannot flush folder" << dir << inWords(errno);
}

} // namespace

Expected<QString> finalTarget(const QString &path)
{
    // Linux follows at most this many links in one path.
    constexpr int maxLinks = 40;
    QByteArray current = encoded(QFileInfo(path).isAbsolute() ? path : QDir::currentPath() + QLatin1Char('/') + path);
    for (int links = 0; links <= maxLinks; ++links) {
        const qsizetype slash = current.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? current.left(slash) : QByteArray("/");
        const QByteArray name = current.mid(slash + 1);
        // The real folder, as the system resolves ".." in a link from there;
        // a missing one is for the caller to report.
        char real[PATH_MAX];
        if (!::realpath(folder.constData(), real))
            return QFile::decodeName(current);
        const QByteArray base = qstrcmp(real, "/") == 0 ? QByteArray() : QByteArray(real);
        const QByteArray full = base + '/' + name;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(full.constData(), target, sizeof target);
        if (length < 0 || length == ssize_t(sizeof target))
            return QFile::decodeName(full); // not a link (or not there yet): the end
        current = target[0] == '/' ? QByteArray(target, length) : base + '/' + QByteArray(target, length);
    }
    return Result::failure(Result::CannotWrite, inWords(ELOOP));
}

QString defaultInfix()
{
    return QStringLiteral(".part-");
}

Result replace(const QString &target, const Writer &write, const QString &infix)
{
    // Writing through symbolic links replaces the file the last one points
    // to and keeps every link.
    const Expected<QString> final = finalTarget(target);
    if (!final)
        return Result::failure(Result::CannotWrite, tr("Cannot write %1: %2").arg(native(target), final.error()));
    const QString path = *final;
    const QByteArray name = encoded(path);

    struct stat old;
    const bool exists = ::stat(name.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return Result::failure(Result::CannotWrite,
                               tr("Cannot write %1: it is %2.").arg(native(target), kindOf(old.st_mode)));
    // A rename would replace a file this process may not write, in a folder it may.
    if (exists && ::access(name.constData(), W_OK) != 0)
        return Result::failure(Result::CannotWrite, tr("Cannot write %1: %2").arg(native(target), inWords(errno)));

    QString temporary;
    const Expected<int> created = createTemporary(path, exists ? &old : nullptr, infix, &temporary);
    if (!created)
        return created.result();
    Descriptor fd(*created);
    const QByteArray temporaryName = encoded(temporary);

    Result result = write(fd.get(), temporary);
    if (result && ::fsync(fd.get()) != 0)
        result = Result::failure(Result::CannotWrite,
                                 tr("Cannot flush %1 to disk: %2").arg(native(target), inWords(errno)));
    // Some file systems report a failed write only at the close.
    if (const int closeError = fd.close(); result && closeError)
        result = Result::failure(Result::CannotWrite, tr("Cannot write %1: %2").arg(native(target), inWords(closeError)));
    if (result && ::rename(temporaryName.constData(), name.constData()) != 0)
        result = Result::failure(Result::CannotWrite, tr("Cannot replace %1: %2").arg(native(target), inWords(errno)));
    if (!result) {
        ::unlink(temporaryName.constData());
        return result;
    }
    syncDirectory(QFileInfo(path).absolutePath());
    return Result::success();
}

Result replace(const QString &target, const QByteArray &content, const QString &infix)
{
    return replace(
        target,
        [&](int fd, const QString &) {
            const int error = writeAll(fd, content.constData(), content.size());
            if (error)
                return Result::failure(Result::CannotWrite, tr("Cannot write %1: %2").arg(native(target), inWords(error)));
            return Result::success();
        },
        infix);
}

} // namespace AtomicFile
