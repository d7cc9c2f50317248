/*
 * Sends the backup copy by e-mail from a worker session: MailSession opens the file, hands it to
 * an Smtp client as a streamed attachment and turns the client's signals into progress reports and
 * one outcome. Success comes from the QUIT step, failure from the client's error signal, and
 * cancellation from cancel(). finish() ignores every call after the first, so only the earliest of
 * these counts, and progress stops once it has.
 */
#include "backup/mailtransfer.h"

#include "backup/smtp.h"
#include "common/logging.h"

#include <QCoreApplication>
#include <QFile>

namespace {

constexpr int quitStep = 9; // QUIT, sent only after the server took the message

// The work of a MailTransfer, on its thread.
class MailSession : public Transfer
{
public:
    MailSession(const MailDestination &destination, const QString &path, const QString &name)
        : to(destination), filePath(path), attachmentName(name), file(path, this)
    {
    }

    void start() override
    {
        if (!verdict.begin())
            return;
        // An unreadable copy would go out as an empty attachment and look like a backup.
        if (!file.open(QIODevice::ReadOnly)) {
            finish(Failure::Other, QCoreApplication::translate("MailTransfer", "Cannot read the backup copy %1: %2")
                                       .arg(filePath, file.errorString()));
            return;
        }
        // The client is created only after the file has opened, so an unreadable copy never opens
        // a connection. The session is its parent.
        smtp = new Smtp(to.host, to.port, to.user, to.password, to.tls, this);
        connect(smtp, &Smtp::bytesSent, this, [this](qint64 done, qint64 total) {
            if (!verdict.isDone())
                emit progress(done, total);
        });
        connect(smtp, &Smtp::Proccess, this, [this](int step) {
            if (step == quitStep)
                finish(Failure::None, QString());
        });
        connect(smtp, &Smtp::ErrorCloseAll, this, [this] {
            // An error before the server was reached counts as a connection failure, and any later
            // error as Other, with all the client's messages one per line.
            finish(smtp->reachedServer() ? Failure::Other : Failure::Connect,
                   smtp->errorMessages().join(QLatin1Char('\n')));
        });
        smtp->send(to.address, to.address, QStringLiteral("Hoardwell Backup"), QStringLiteral("Hoardwell Backup"),
                   &file, attachmentName);
    }

    void cancel() override
    {
        if (verdict.isDone())
            return;
        // smtp is still null when start() returned before creating it.
        if (smtp)
            smtp->cancel();
        finish(Failure::Cancelled, QString());
    }

private:
    void finish(Failure failure, const QString &reason)
    {
        if (verdict.isDone())
            return;
        qCDebug(lcMailTransfer) << "finished" << failure << reason;
        // The file is closed before the verdict, so it is already released when the outcome is
        // reported.
        file.close();
        verdict.now(failure, reason);
    }

    MailDestination to;
    QString filePath;
    QString attachmentName;
    QFile file; // a child, so that it moves to the session's thread
    Smtp *smtp = nullptr;
    FinishOnce verdict{this};
};

} // namespace

MailTransfer::MailTransfer(const MailDestination &to, const QString &filePath, const QString &attachmentName,
                           QObject *parent)
    : ThreadedTransfer(std::make_unique<MailSession>(to, filePath, attachmentName), QStringLiteral("mail transfer"),
                       {}, parent)
{
}
