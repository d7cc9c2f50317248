#pragma once

#include <QApplication>
#include <memory>

class QLockFile;

// One running instance per program file and user: the first instance holds
// a lock file, and a later one only finds the lock.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int &argc, char **argv);
    ~SingleApplication() override;

    // True when another live instance holds the lock. A lock left by a
    // crashed instance is stale and is taken over.
    bool isRunning();

private:
    std::unique_ptr<QLockFile> lock;
    bool checked = false;
    bool otherRunning = false;
};
