#include "gui/backup/filenamepage.h"

#include "gui/backup/backupwizard.h"
#include "backup/ftpupload.h"
#include "backup/mailtransfer.h"
#include "backup/secretstore.h"
#include "backup/storageupload.h"
#include "backup/transferprogress.h"
#include "common/constants.h"
#include "common/logging.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimeZone>

namespace {

using Failure = Transfer::Failure;

// The field of the name the copy is sent under; its edit carries the same name.
constexpr char filenameField[] = "file.filename";

// One way of sending: how to make its transfer, what the progress dialog
// says, and the message for each way it can fail (nullptr: no message).
struct TransferMethod {
    BackupMethod method;
    Transfer *(*make)(const TransferRequest &request);
    const char *progressLabel;
    const char *title;
    const char *defaultMessage;
    QList<std::pair<Failure, const char *>> messages;
};

const char *const uploadingLabel = QT_TRANSLATE_NOOP("FilenamePage", "Uploading %1...");
const char *const storageMessage =
    QT_TRANSLATE_NOOP("FilenamePage", "Unable to send file! Please check that the data is correct.");

// A signed PUT into the bucket of the fields `key`, `secret` and `bucket`,
// at the service host and endpoint the settings name.
Transfer *storageUpload(const TransferRequest &r, StorageDestination::Service service, BackupMethod method,
                        const char *key, const char *secret, const char *bucket)
{
    StorageDestination to;
    to.service = service;
    to.accessKey = r.text(key);
    to.secretKey = r.text(secret);
    to.bucket = r.text(bucket);
    to.serviceHost = storageServiceHost(method);
    to.endpoint = storageEndpointOverride(method);
    return new StorageUpload(to, r.filePath, r.remoteName, r.parent);
}

const QList<TransferMethod> &transferMethods()
{
    static const QList<TransferMethod> table = {
        {BackupMethod::Email,
         [](const TransferRequest &r) -> Transfer * {
             namespace K = BackupKey;
             const MailDestination to{r.text(K::emailAddress), r.flag(K::emailTls), r.text(K::emailHost),
                                      r.text(K::emailPort), r.text(K::emailUser), r.text(K::emailPassword)};
             return new MailTransfer(to, r.filePath, r.remoteName, r.parent);
         },
         QT_TRANSLATE_NOOP("FilenamePage", "Email sending %1..."), QT_TRANSLATE_NOOP("FilenamePage", "Email"),
         QT_TRANSLATE_NOOP("FilenamePage", "Unable to send email! Please check that the data is correct."),
         {{Failure::Cancelled, nullptr}}},
        {BackupMethod::Ftp,
         [](const TransferRequest &r) -> Transfer * {
             FtpDestination to;
             to.host = r.text(BackupKey::ftpHost);
             to.user = r.text(BackupKey::ftpUser);
             to.password = r.text(BackupKey::ftpPassword);
             to.folder = r.text(BackupKey::ftpFolder);
             return new FtpUpload(to, r.filePath, r.remoteName, r.parent);
         },
         uploadingLabel, QT_TRANSLATE_NOOP("FilenamePage", "FTP"),
         QT_TRANSLATE_NOOP("FilenamePage", "Unable to put a file to the FTP server!"),
         {{Failure::Connect, QT_TRANSLATE_NOOP("FilenamePage", "Unable to connect to the FTP server! Please check "
                                                               "that the host name is correct.")},
          {Failure::Login, QT_TRANSLATE_NOOP("FilenamePage", "Unable to login to the FTP server! Please check that "
                                                             "the username and password are correct.")},
          {Failure::Folder, QT_TRANSLATE_NOOP("FilenamePage", "Unable to change folder on the FTP server! Please "
                                                              "check that the folder name is correct.")}}},
        {BackupMethod::S3,
         [](const TransferRequest &r) {
             return storageUpload(r, StorageDestination::AmazonS3, BackupMethod::S3, BackupKey::s3AccessKey,
                                  BackupKey::s3Secret, BackupKey::s3Bucket);
         },
         uploadingLabel, QT_TRANSLATE_NOOP("FilenamePage", "Storage"), storageMessage, {}},
        {BackupMethod::Google,
         [](const TransferRequest &r) {
             return storageUpload(r, StorageDestination::GoogleStorage, BackupMethod::Google,
                                  BackupKey::googleAccessKey, BackupKey::googleSecret, BackupKey::googleBucket);
         },
         uploadingLabel, QT_TRANSLATE_NOOP("FilenamePage", "Storage"), storageMessage, {}},
    };
    return table;
}

// `text` with every secret the user typed (and its Base64, as AUTH LOGIN
// sends it) taken out, should a server have repeated one in its answer.
// Secrets of fewer than four characters are left: taking out every "a" of
// a sentence would leave nothing to read.
QString withoutSecrets(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets) {
        if (secret.size() < 4)
            continue;
        for (const QString &form : {secret, QString::fromLatin1(secret.toLatin1().toBase64()),
                                    QString::fromLatin1(secret.toUtf8().toBase64())})
            text.replace(form, QStringLiteral("(hidden)"));
    }
    return text;
}

const TransferMethod &transferMethod(BackupMethod method)
{
    const TransferMethod *m = findByMethod(transferMethods(), method);
    Q_ASSERT(m); // every method has its row
    return *m;
}

} // namespace

FilenamePage::FilenamePage(const QString &path, QWidget *parent) : QWizardPage(parent), copyPath(path)
{
    setTitle(tr("Backup filename"));
    auto *label = new QLabel(tr("Backup Filename:"), this);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QLatin1String(filenameField));
    label->setBuddy(nameEdit);
    registerField(QLatin1String(filenameField), nameEdit);
    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 1, 0);
    grid->addWidget(nameEdit, 1, 1);
}

QString FilenamePage::defaultName(const QDateTime &moment)
{
    const QDate day = moment.toTimeZone(QTimeZone::utc()).date();
    return QStringLiteral("backup") + day.toString(QStringLiteral("_dd_")) + Hoardwell::monthNames.at(day.month() - 1)
           + day.toString(QStringLiteral("_yyyy")) + QStringLiteral("_GMT") + QStringLiteral(".hwd");
}

void FilenamePage::initializePage()
{
    nameEdit->setText(defaultName(QDateTime::currentDateTimeUtc()));
}

bool FilenamePage::isComplete() const
{
    return true;
}

int FilenamePage::nextId() const
{
    return BackupWizard::Conclusion;
}

bool FilenamePage::validatePage()
{
    succeeded = true;
    const QString remoteName = field(QLatin1String(filenameField)).toString(); // as typed
    const BackupMethod method = visitedBackupMethod(wizard()).value_or(BackupMethod::Email);

    // The chosen method's settings are stored before anything is sent, whatever follows.
    const BackupDestinationKeys &keys = backupDestination(method);
    TransferRequest request{{}, copyPath, remoteName, this};
    request.fields.insert(QLatin1String(keys.keepKey), field(QLatin1String(keys.keepKey)));
    for (const BackupSetting &s : keys.settings)
        request.fields.insert(QLatin1String(s.key), field(QLatin1String(s.key)));
    SecretStore secrets;
    warnSecretsNotKept(storeDestination(method, request.fields, secrets));

    typedSecrets.clear();
    for (const BackupSetting &s : keys.settings) {
        if (s.kind == BackupSetting::Secret)
            typedSecrets << request.text(s.key);
    }
    succeeded = runTransfer(method, transferMethod(method).make(request), remoteName);
    typedSecrets.clear();
    return succeeded;
}

bool FilenamePage::runTransfer(BackupMethod method, Transfer *transfer, const QString &remoteName)
{
    progress = new QProgressDialog(this);
    progress->setAutoClose(false); // open until the peer's verdict, not the last byte
    progress->setAutoReset(false);
    progress->setRange(0, transferProgressScale);
    progress->setLabelText(tr(transferMethod(method).progressLabel).arg(remoteName));

    bool ended = false;
    Failure failure = Failure::None;
    QString reason;
    QObject run; // the connections below die with this call
    int wanted = -1;
    bool updating = false;
    connect(transfer, &Transfer::progress, &run, [&](qint64 done, qint64 total) {
        wanted = scaledTransferProgress(done, total);
        // setValue() processes events, so more progress can come in while it
        // runs: it is taken by the loop below, never by a call nested deeper.
        if (updating)
            return;
        updating = true;
        while (progress && progress->value() != wanted) {
            const int value = wanted;
            progress->setValue(value);
            if (progress && value == transferProgressScale)
                progress->setLabelText(tr("Waiting for the server…"));
        }
        updating = false;
    });
    connect(transfer, &Transfer::finished, &run, [&](Failure f, const QString &why) {
        ended = true;
        failure = f;
        reason = why;
        if (progress)
            progress->hide();
    });
    connect(progress, &QProgressDialog::canceled, transfer, &Transfer::cancel);

    transfer->start();
    if (!ended)
        progress->exec();
    if (!ended) {
        // The dialog went away without its Cancel button (Escape, closed).
        transfer->cancel();
        if (!ended)
            failure = Failure::Cancelled;
    }
    disconnect(transfer, nullptr, &run, nullptr);
    transfer->deleteLater();
    // Gone before any message: a hidden progress dialog that never ran would
    // still show itself once its minimum duration has passed, Cancel and all,
    // behind the failure box.
    delete progress;

    if (failure == Failure::None)
        return true;
    showFailure(method, failure, reason);
    return false;
}

void FilenamePage::showFailure(BackupMethod method, Failure failure, const QString &reason)
{
    const QString why = withoutSecrets(reason, typedSecrets);
    qCWarning(lcBackupPage) << "backup by method" << int(method) << "failed:" << failure << why;
    const TransferMethod &how = transferMethod(method);
    const char *text = how.defaultMessage;
    for (const auto &[which, message] : how.messages) {
        if (which == failure)
            text = message;
    }
    if (!text)
        return;
    // The method's own sentence, and on the next line why: the server's
    // answer or the network's error.
    const QString message = why.isEmpty() ? tr(text) : tr(text) + QLatin1Char('\n') + why;
    QMessageBox box(QMessageBox::Information, tr(how.title), message, QMessageBox::Ok, this);
    box.exec();
}

void FilenamePage::warnSecretsNotKept(const QList<SecretNotKept> &notKept)
{
    for (const SecretNotKept &n : notKept) {
        const bool password =
            n.key == QLatin1String(BackupKey::emailPassword) || n.key == QLatin1String(BackupKey::ftpPassword);
        const QString what = password ? tr("password") : tr("secret key");
        QMessageBox::warning(this, tr("Backup settings"),
                             tr("The %1 was not kept: %2\nThe other settings were kept; the backup goes on.")
                                 .arg(what, n.reason));
    }
}
