#pragma once

#include <QApplication>
#include <QPointer>
#include <memory>

class QLocalServer;
class QLockFile;

// One running instance per program file and user. The first instance holds a
// lock file and listens on a local socket; a later one only finds the lock.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int &argc, char **argv);
    ~SingleApplication() override;

    // True when another live instance holds the lock. A lock left by a
    // crashed instance is stale and is taken over.
    bool isRunning();

    // A message from another instance raises this window when asked to.
    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const;

    // Sends a message to the running instance; false when none answers.
    bool sendMessage(const QString &message, int timeoutMs = 5000);

    // Key shared by every instance of this program file for this user.
    static QString instanceKey();
    // Path of the local socket the first instance listens on.
    static QString serverName();

public slots:
    void activateWindow();

signals:
    void messageReceived(const QString &message);

private:
    void startServer();
    void readMessage();

    std::unique_ptr<QLockFile> lock;
    QLocalServer *server = nullptr;
    QPointer<QWidget> window;
    bool activateOnMessage = false;
    bool checked = false;
    bool otherRunning = false;
};
