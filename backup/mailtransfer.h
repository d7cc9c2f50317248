#pragma once

#include "backup/threadedtransfer.h"

#include <QString>

struct MailDestination {
    QString address; // both sender and recipient
    bool tls = false;
    QString host, port, user, password;
};

// E-mails the backup copy to the user's own address through Smtp, on a
// thread of its own: the message is built, encoded and sent there, so the
// window never waits for it. Progress by the bytes of the dialogue, and
// success only once the server has accepted the message and QUIT has gone out.
class MailTransfer : public ThreadedTransfer
{
    Q_OBJECT

public:
    MailTransfer(const MailDestination &to, const QString &filePath, const QString &attachmentName,
                 QObject *parent);
};
