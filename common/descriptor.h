#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// A file descriptor closed on every way out of a scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Hands the descriptor over without closing it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now and returns 0, or the errno of a failed close (some file
    // systems report a failed write only here).
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

// Writes all of `data` to `fd` and returns 0, or the errno of the call that
// failed; it goes on after a short write, so that the failing call carries
// the real cause (a short write sets no errno).
inline int writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

// Paths and errors of the system's file calls, in the forms the calls and
// the user's messages take.
namespace PosixFiles {

inline QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

inline QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The system's words for an errno value ("No space left on device", ...).
inline QString inWords(int error)
{
    return qt_error_string(error);
}

// What kind of thing a non-regular file is, for the message that refuses it.
inline QString kindOf(mode_t mode)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("PosixFiles", text); };
    if (S_ISDIR(mode))
        return tr("a folder");
    if (S_ISFIFO(mode))
        return tr("a named pipe");
    if (S_ISSOCK(mode))
        return tr("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr("a device");
    return tr("not a regular file");
}

} // namespace PosixFiles
