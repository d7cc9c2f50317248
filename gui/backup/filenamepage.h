#pragma once

#include "backup/backupsettings.h"
#include "backup/transfer.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWizardPage>

class QLineEdit;
class QProgressDialog;

// What a transfer is made from: the chosen method's wizard fields, the
// backup copy and the name to send it under.
struct TransferRequest {
    QVariantMap fields;
    QString filePath;
    QString remoteName;
    QObject *parent = nullptr;

    QString text(const char *key) const { return fields.value(QLatin1String(key)).toString(); }
    bool flag(const char *key) const { return fields.value(QLatin1String(key)).toBool(); }
};

// The wizard's file-name page: proposes a name from the UTC date and, on
// Next, sends the backup copy by the chosen method, with a modal progress
// dialog, the method's failure messages, and a verdict the peer confirmed.
class FilenamePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit FilenamePage(const QString &copyPath, QWidget *parent = nullptr);

    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override;
    int nextId() const override;

    // backup_dd_Mon_yyyy_GMT.hwd of the given moment's UTC date.
    static QString defaultName(const QDateTime &moment);

private:
    bool runTransfer(BackupMethod method, Transfer *transfer, const QString &remoteName);
    void showFailure(BackupMethod method, Transfer::Failure failure, const QString &reason);
    void warnSecretsNotKept(const QList<SecretNotKept> &notKept);

    QLineEdit *nameEdit = nullptr;
    QString copyPath;
    QPointer<QProgressDialog> progress;
    bool succeeded = false;
    QStringList typedSecrets; // of the transfer under way, kept out of its messages
};
