#include "reports/pdffile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Reports {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Reports", text);
}

} // namespace

Result writeReplacing(const QString &target, const std::function<Result(const QString &partial)> &write)
{
    const QString shown = QDir::toNativeSeparators(target);
    QTemporaryFile partial(QFileInfo(target).absolutePath() + QStringLiteral("/.report-XXXXXX.pdf"));
    if (!partial.open())
        return Result::failure(tr("%1 could not be written: %2").arg(shown, partial.errorString()));
    partial.close();
    const Result written = write(partial.fileName());
    if (!written)
        return written;
#ifdef Q_OS_UNIX
    // The new file gets the mode of the one it replaces, or a new file's
    // (the temporary one is readable by its owner only), and takes its place
    // in one step: the old file stays until then.
    const QByteArray from = QFile::encodeName(partial.fileName());
    const QByteArray to = QFile::encodeName(target);
    struct stat old;
    mode_t mode = 0600;
    if (::stat(to.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // A file made with 0666 shows what the umask leaves of it.
        const QByteArray probe = from + ".mode";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        struct stat made;
        if (fd >= 0) {
            if (::fstat(fd, &made) == 0)
                mode = made.st_mode & 0777;
            ::close(fd);
            ::unlink(probe.constData());
        }
    }
    if (::chmod(from.constData(), mode) != 0 || ::rename(from.constData(), to.constData()) != 0)
        return Result::failure(tr("%1 could not be written: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
#else
    if (QFile::exists(target) && !QFile::remove(target))
        return Result::failure(tr("%1 could not be replaced.").arg(shown));
    if (!QFile::rename(partial.fileName(), target))
        return Result::failure(tr("%1 could not be written.").arg(shown));
#endif
    partial.setAutoRemove(false);
    return written;
}

Result copyInto(const QString &from, const QString &to)
{
    QFile source(from);
    QFile copy(to);
    const auto failed = [&source](const QFile &file) {
        const QString text = &file == &source ? tr("%1 could not be read: %2") : tr("%1 could not be written: %2");
        return Result::failure(text.arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    };
    if (!source.open(QIODevice::ReadOnly))
        return failed(source);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(copy);
    // In blocks: a long report's file takes tens of megabytes.
    QByteArray block;
    while (!(block = source.read(1 << 20)).isEmpty()) {
        if (copy.write(block) != block.size())
            return failed(copy);
    }
    if (source.error() != QFileDevice::NoError)
        return failed(source);
    // A full disk may show only when the last block leaves the buffer.
    if (!copy.flush())
        return failed(copy);
    copy.close();
    if (copy.error() != QFileDevice::NoError)
        return failed(copy);
    return Result::success();
}

} // namespace Reports
