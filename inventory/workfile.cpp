#include "inventory/workfile.h"

#include "common/logging.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString prefix = QStringLiteral("hoardwell-work-");
const QString sideSuffix = QStringLiteral(".origin");
// SQLite's own files beside a database; the journal holds a change that had
// not finished, and goes with the copy.
const char *const sqliteSideFiles[] = {"-journal", "-wal", "-shm"};
// A side file without its copy is left alone this long: its owner may be
// about to make the copy.
constexpr qint64 strayAgeSeconds = 60;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Locks `fd` for this process; false while another process holds it.
bool lockNow(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

QDateTime modifiedAt(const struct stat &info)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
}

// The side file's content: the user's path and a NUL; empty: not finished.
// Read up to the NUL, so a rewrite cut short still gives the whole name.
bool readOrigin(int fd, QString *origin)
{
    QByteArray data(64 * 1024, Qt::Uninitialized);
    ssize_t n;
    do {
        n = ::pread(fd, data.data(), size_t(data.size()), 0);
    } while (n < 0 && errno == EINTR);
    const qsizetype end = n > 0 ? data.left(n).indexOf('\0') : -1;
    if (end < 0)
        return false;
    *origin = QString::fromUtf8(data.left(end));
    return true;
}

void unlinkQuietly(const QString &path)
{
    ::unlink(encoded(path).constData());
}

} // namespace

WorkFile::WorkFile(const QString &path, int fd, int sideFd) : m_path(path), m_fd(fd), m_sideFd(sideFd) {}

WorkFile::~WorkFile()
{
    if (!m_kept) {
        remove();
        return;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_sideFd >= 0)
        ::close(m_sideFd); // and with it the lock: the next start may take it
}

Expected<std::unique_ptr<WorkFile>> WorkFile::create()
{
    const QString dir = QDir::tempPath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = dir + QLatin1Char('/') + prefix + randomNameSuffix();
        const QByteArray side = encoded(path + sideSuffix);
        const int sideFd = ::open(side.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (sideFd < 0 && errno == EEXIST)
            continue;
        if (sideFd < 0)
            return Result::failure(Result::CannotWrite, qt_error_string(errno));
        // Locked before the copy exists: whoever finds the copy finds it owned.
        if (!lockNow(sideFd))
            qCWarning(lcInventory) << "cannot lock" << QFile::decodeName(side) << qt_error_string(errno);
        const int fd = ::open(encoded(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            const int why = errno;
            ::unlink(side.constData());
            ::close(sideFd);
            if (why == EEXIST)
                continue;
            return Result::failure(Result::CannotWrite, qt_error_string(why));
        }
        return std::unique_ptr<WorkFile>(new WorkFile(path, fd, sideFd));
    }
    return Result::failure(Result::CannotWrite, qt_error_string(EEXIST));
}

std::vector<std::unique_ptr<WorkFile>> WorkFile::leftBehind()
{
    std::vector<std::unique_ptr<WorkFile>> found;
    const QDir dir(QDir::tempPath());
    const QStringList sides = dir.entryList({prefix + QStringLiteral("??????") + sideSuffix},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &side : sides) {
        const QString sidePath = dir.filePath(side);
        const QString path = sidePath.chopped(sideSuffix.size());
        const int sideFd = ::open(encoded(sidePath).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (sideFd < 0)
            continue;
        if (!lockNow(sideFd)) { // its owner runs
            ::close(sideFd);
            continue;
        }
        struct stat info;
        const bool hasCopy = ::lstat(encoded(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
        QString origin;
        const bool finished = readOrigin(sideFd, &origin);
        if (!hasCopy || !finished) {
            // Nothing the user changed: a stray side file, or a copy whose
            // owner ended while filling it from the user's file.
            struct stat sideInfo;
            const bool stray = !hasCopy && ::fstat(sideFd, &sideInfo) == 0
                && modifiedAt(sideInfo).secsTo(QDateTime::currentDateTime()) > strayAgeSeconds;
            if (hasCopy || stray) {
                qCInfo(lcInventory) << "removing the unfinished working copy" << path;
                WorkFile(path, -1, sideFd).remove();
            } else {
                ::close(sideFd);
            }
            continue;
        }
        const int fd = ::open(encoded(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            ::close(sideFd);
            continue;
        }
        std::unique_ptr<WorkFile> left(new WorkFile(path, fd, sideFd));
        left->m_origin = origin;
        left->m_kept = true;
        found.push_back(std::move(left));
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a->lastChanged() > b->lastChanged(); });
    return found;
}

qint64 WorkFile::size() const
{
    struct stat info;
    return m_fd >= 0 && ::fstat(m_fd, &info) == 0 ? qint64(info.st_size) : -1;
}

QDateTime WorkFile::lastChanged() const
{
    struct stat info;
    QDateTime last;
    if (m_fd >= 0 && ::fstat(m_fd, &info) == 0)
        last = modifiedAt(info);
    // A change cut short is newer than the copy itself.
    if (::stat(encoded(m_path + QLatin1String(sqliteSideFiles[0])).constData(), &info) == 0)
        last = std::max(last, modifiedAt(info));
    return last;
}

bool WorkFile::setOrigin(const QString &path)
{
    QByteArray data = path.toUtf8();
    data.append('\0');
    ssize_t n;
    do {
        n = ::pwrite(m_sideFd, data.constData(), size_t(data.size()), 0);
    } while (n < 0 && errno == EINTR);
    // Flushed: a copy whose side file came back empty after a power loss
    // would count as unfinished, and be removed.
    if (n != ssize_t(data.size()) || ::ftruncate(m_sideFd, data.size()) != 0 || ::fsync(m_sideFd) != 0) {
        qCWarning(lcInventory) << "cannot write the side file of" << m_path << qt_error_string(errno);
        return false;
    }
    m_origin = path;
    return true;
}

void WorkFile::remove()
{
    unlinkQuietly(m_path);
    for (const char *side : sqliteSideFiles)
        unlinkQuietly(m_path + QLatin1String(side));
    unlinkQuietly(m_path + sideSuffix); // last: it marks the copy as owned
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_sideFd >= 0)
        ::close(m_sideFd);
    m_fd = -1;
    m_sideFd = -1;
    m_kept = false;
}
