#include "backup/ftpupload.h"

#include "backup/ftpsession.h"

#include <QLoggingCategory>

// Off unless asked for (QT_LOGGING_RULES="hoardwell.ftp.debug=true").
Q_LOGGING_CATEGORY(lcFtp, "hoardwell.ftp", QtInfoMsg)

FtpUpload::FtpUpload(const FtpDestination &to, const QString &filePath, const QString &remoteName, QObject *parent)
    : Transfer(parent), session(std::make_unique<FtpSession>(to, filePath, remoteName))
{
    worker.setObjectName(QStringLiteral("ftp upload"));
    session->moveToThread(&worker);
    // Queued: the session's signals cross from its thread to this one.
    connect(session.get(), &Transfer::progress, this, [this](qint64 done, qint64 total) {
        if (!verdict.isDone()) // nothing after a cancel
            emit progress(done, total);
    });
    connect(session.get(), &Transfer::finished, this,
            [this](Failure failure, const QString &reason) { verdict.now(failure, reason); });
}

FtpUpload::~FtpUpload()
{
    verdict.silence();
    stopSession();
}

QByteArray FtpUpload::uploadUrl(const FtpDestination &to, const QString &remoteName)
{
    return FtpSession::uploadUrl(to, remoteName);
}

void FtpUpload::start()
{
    if (!verdict.begin())
        return;
    worker.start();
    QMetaObject::invokeMethod(session.get(), &FtpSession::start, Qt::QueuedConnection);
}

void FtpUpload::cancel()
{
    if (verdict.isDone())
        return;
    if (session) {
        session->requestAbort();
        QMetaObject::invokeMethod(session.get(), &FtpSession::cancel, Qt::QueuedConnection);
    }
    verdict.now(Failure::Cancelled, tr("The upload was cancelled."));
}

void FtpUpload::stopSession()
{
    if (!session)
        return;
    session->disconnect(this);
    if (worker.isRunning()) {
        session->requestAbort(); // libcurl lets go within a second, even in the middle of a wait
        // Its sockets and timers belong to the worker: they go there.
        FtpSession *ending = session.release();
        QMetaObject::invokeMethod(
            ending, [ending] { delete ending; }, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
    } else {
        session.reset();
    }
}
