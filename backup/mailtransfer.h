#pragma once

#include "backup/transfer.h"

#include <QFile>
#include <QString>

class Smtp;

struct MailDestination {
    QString address; // both sender and recipient
    bool tls = false;
    QString host, port, user, password;
};

// E-mails the backup copy to the user's own address through Smtp: progress
// by the nine command steps, and success only once the server has accepted
// the message and QUIT has gone out.
class MailTransfer : public Transfer
{
    Q_OBJECT

public:
    MailTransfer(const MailDestination &to, const QString &filePath, const QString &attachmentName,
                 QObject *parent);

    // Connects (waiting at most 5 seconds) before it returns; a connection
    // that fails has already finished the transfer by then.
    void start() override;
    void cancel() override;

    static constexpr int steps = 9;

private:
    void finish(Failure failure, const QString &reason);

    MailDestination to;
    QString filePath;
    QString attachmentName;
    QFile file;
    Smtp *smtp = nullptr;
    bool starting = false;
    bool ended = false;
};
