#include "gui/mainwindow/singleapplication.h"

#include "common/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>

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

} // namespace

SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

SingleApplication::~SingleApplication() = default;

QString SingleApplication::instanceKey()
{
    const QByteArray identity = (QCoreApplication::applicationFilePath() + QLatin1Char('\n') + userName()).toUtf8();
    return QStringLiteral("hoardwell-")
        + QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex().left(16));
}

QString SingleApplication::serverName()
{
    // Beside the lock, so one session's instances never meet another's.
    return lockDirectory() + QLatin1Char('/') + instanceKey() + QStringLiteral(".socket");
}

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
    } else {
        startServer();
    }
    return otherRunning;
}

void SingleApplication::startServer()
{
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket of that name is a crashed instance's leftover.
    QLocalServer::removeServer(serverName());
    if (!server->listen(serverName()))
        qCWarning(lcApp, "cannot listen: %s", qPrintable(server->errorString()));
    connect(server, &QLocalServer::newConnection, this, &SingleApplication::readMessage);
}

void SingleApplication::readMessage()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QString message = QString::fromUtf8(socket->readAll());
            emit messageReceived(message);
            if (activateOnMessage)
                activateWindow();
        });
    }
}

void SingleApplication::setActivationWindow(QWidget *w, bool activate)
{
    window = w;
    activateOnMessage = activate;
}

QWidget *SingleApplication::activationWindow() const
{
    return window;
}

bool SingleApplication::sendMessage(const QString &message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message.toUtf8());
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

void SingleApplication::activateWindow()
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}
