#include "backup/mailtransfer.h"

#include "backup/smtp.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMailTransfer, "hoardwell.smtp.transfer")

MailTransfer::MailTransfer(const MailDestination &to, const QString &filePath, const QString &attachmentName,
                           QObject *parent)
    : Transfer(parent), to(to), filePath(filePath), attachmentName(attachmentName), file(filePath)
{
}

void MailTransfer::start()
{
    // An unreadable copy would go out as an empty attachment and look like a backup.
    if (!file.open(QIODevice::ReadOnly)) {
        finish(Failure::Other, QCoreApplication::translate("MailTransfer", "Cannot read the backup copy %1: %2")
                                   .arg(filePath, file.errorString()));
        return;
    }
    smtp = new Smtp(to.host, to.port, to.user, to.password, to.tls, this);
    connect(smtp, &Smtp::Proccess, this, [this](int step) {
        if (ended)
            return;
        emit progress(step, steps);
        // Step 9 is QUIT, sent only after the server took the message.
        if (step == steps)
            finish(Failure::None, QString());
    });
    connect(smtp, &Smtp::ErrorCloseAll, this, [this] {
        const QString why = smtp->errorMessages().join(QLatin1Char('\n'));
        finish(starting ? Failure::Connect : Failure::Other, why);
    });
    starting = true;
    smtp->send(to.address, to.address, QStringLiteral("Hoardwell Backup"), QStringLiteral("Hoardwell Backup"), &file,
               attachmentName);
    starting = false;
    file.close();
}

void MailTransfer::cancel()
{
    if (ended)
        return;
    if (smtp)
        smtp->cancel();
    finish(Failure::Cancelled, QString());
}

void MailTransfer::finish(Failure failure, const QString &reason)
{
    if (ended)
        return;
    ended = true;
    qCDebug(lcMailTransfer) << "finished" << failure << reason;
    emit finished(failure, reason);
}
