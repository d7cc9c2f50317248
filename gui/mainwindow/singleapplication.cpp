#include "gui/mainwindow/singleapplication.h"

#include "common/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace {

QString userName()
{
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return user.isEmpty() ? QStringLiteral("user") : user;
}

QString lockDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

// Key shared by every instance of this program file for this user.
QString instanceKey()
{
    const QByteArray identity = (QCoreApplication::applicationFilePath() + QLatin1Char('\n') + userName()).toUtf8();
    return QStringLiteral("hoardwell-")
        + QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace

SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

SingleApplication::~SingleApplication() = default;

bool SingleApplication::isRunning()
{
    if (checked)
        return otherRunning;
    checked = true;
    lock = std::make_unique<QLockFile>(lockDirectory() + QLatin1Char('/') + instanceKey() + QStringLiteral(".lock"));
    // tryLock removes a lock whose owning process is gone. Only a lock held
    // by a live instance counts: a lock that cannot be written at all (no
    // usable runtime or temp directory) must not keep the program from
    // starting without a word.
    const bool locked = lock->tryLock(0);
    otherRunning = !locked && lock->error() == QLockFile::LockFailedError;
    if (!locked) {
        if (!otherRunning)
            qCWarning(lcApp, "cannot create the lock file %s; starting without it",
                     qPrintable(lock->fileName()));
        lock.reset();
    }
    return otherRunning;
}
