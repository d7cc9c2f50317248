#include "backup/ftpupload.h"

#include "backup/ftpsession.h"

FtpUpload::FtpUpload(const FtpDestination &to, const QString &filePath, const QString &remoteName, QObject *parent)
    : ThreadedTransfer(std::make_unique<FtpSession>(to, filePath, remoteName), QStringLiteral("ftp upload"),
                       // libcurl lets go within a second, even in the middle of a wait
                       [](Transfer &work) { static_cast<FtpSession &>(work).requestAbort(); }, parent)
{
}

QByteArray FtpUpload::uploadUrl(const FtpDestination &to, const QString &remoteName)
{
    return FtpSession::uploadUrl(to, remoteName);
}
