#pragma once

#include <QObject>
#include <QString>

// One upload of the backup copy: e-mail, FTP or a storage bucket. The backup
// page creates one, follows its progress and reports its verdict; the
// transfer itself knows nothing of windows.
class Transfer : public QObject
{
    Q_OBJECT

public:
    // Which step failed; the page picks its message by this.
    enum class Failure {
        None,       // succeeded: the peer confirmed the whole file
        Cancelled,  // cancel() was called
        Connect,    // the host could not be reached
        Login,      // the peer refused the user name or password
        Folder,     // the folder could not be entered or made
        Put,        // the peer refused or broke off the file itself
        Other,      // anything else (e-mail dialogue, HTTP status, local file)
    };
    Q_ENUM(Failure)

    using QObject::QObject;

    // Starts the transfer and returns at once; the work goes on in the event
    // loop (or a worker thread that reports through queued signals).
    virtual void start() = 0;
    // Stops the transfer; finished(Failure::Cancelled, ...) follows unless it
    // had finished already.
    virtual void cancel() = 0;

signals:
    // Bytes (or steps) done of total; total may be 0 while unknown.
    void progress(qint64 done, qint64 total);
    // Emitted exactly once. `reason` is the peer's or the system's words,
    // empty on success.
    void finished(Transfer::Failure failure, const QString &reason);
};
