/*
 * Builds a backup wizard that runs from the intro page to the destination page the user picks,
 * then to the filename page and the conclusion. The four destination pages share one class driven
 * by row tables. Each row becomes a heading, a check box or a labelled edit, registered as a
 * wizard field under its key. The method table ties each method to its page id, its intro choice
 * and its conclusion text. visitedBackupMethod walks that table to find which destination page the
 * wizard's history holds.
 */
#include "gui/backup/backupwizard.h"

#include "gui/backup/filenamepage.h"
#include "backup/secretstore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSslSocket>
#include <QVBoxLayout>

namespace {

// Row order sets the order of the intro's radio buttons and of IntroPage::nextId, whose fallback
// is the last row. `int(method)` serves as the page id, so each BackupMethod value must equal its
// PageId (Email 1 to Google 4).
const struct {
    BackupMethod method;
    const char *choice;     // plain text, not translated
    const char *conclusion; // translated under ConclusionPage
} methods[] = {
    {BackupMethod::Email, "Backup to E-Mail",
     QT_TRANSLATE_NOOP("ConclusionPage", "Backup operation for email is now successfully completed!")},
    {BackupMethod::Ftp, "Backup to custom FTP server",
     QT_TRANSLATE_NOOP("ConclusionPage", "Backup operation for FTP is now successfully completed!")},
    {BackupMethod::S3, "Backup to Amazon S3 storage",
     QT_TRANSLATE_NOOP("ConclusionPage", "Backup operation for S3 Storage is now successfully completed!")},
    {BackupMethod::Google, "Backup to Google storage",
     QT_TRANSLATE_NOOP("ConclusionPage", "Backup operation for Google Storage is now successfully completed!")},
};

using Row = DestinationRow;

// Rows are listed in registration order, not grid order: the TLS box registers first but sits on
// grid row 3. The port pattern takes a nonzero digit and up to three more, so 1 to 9999; "0", "08"
// and "65535" are refused. The address only needs an "@" somewhere.
const DestinationPageInfo emailInfo{
    BackupMethod::Email,
    QT_TRANSLATE_NOOP("EmailPage", "Backup to E-Mail"),
    {
        {Row::Tls, 3, BackupKey::emailTls, QT_TRANSLATE_NOOP("EmailPage", "Use Transport Layer Security (TLS)"), nullptr},
        {Row::Edit, 1, BackupKey::emailAddress, QT_TRANSLATE_NOOP("EmailPage", "E-Mail address to backup:"), ".*@.*"},
        {Row::Edit, 4, BackupKey::emailHost, QT_TRANSLATE_NOOP("EmailPage", "Host:"), nullptr},
        {Row::Edit, 5, BackupKey::emailUser, QT_TRANSLATE_NOOP("EmailPage", "User:"), nullptr},
        {Row::Secret, 6, BackupKey::emailPassword, QT_TRANSLATE_NOOP("EmailPage", "Password:"), nullptr},
        {Row::Edit, 7, BackupKey::emailPort, QT_TRANSLATE_NOOP("EmailPage", "Port:"), "[1-9]\\d{0,3}"},
        {Row::Keep, 8, BackupKey::emailKeep, QT_TRANSLATE_NOOP("EmailPage", "Keep this settings for future use"), nullptr},
        {Row::Heading, 2, nullptr, QT_TRANSLATE_NOOP("EmailPage", "SMTP settings"), nullptr},
    }};

// No TLS row here, so `tlsBox` stays null and isComplete skips the SSL check.
const DestinationPageInfo ftpInfo{
    BackupMethod::Ftp,
    QT_TRANSLATE_NOOP("FtpPage", "FTP backup"),
    {
        {Row::Heading, 0, nullptr, QT_TRANSLATE_NOOP("FtpPage", "FTP settings"), nullptr},
        {Row::Edit, 1, BackupKey::ftpHost, QT_TRANSLATE_NOOP("FtpPage", "Host:"), nullptr},
        {Row::Edit, 2, BackupKey::ftpUser, QT_TRANSLATE_NOOP("FtpPage", "User:"), nullptr},
        {Row::Secret, 3, BackupKey::ftpPassword, QT_TRANSLATE_NOOP("FtpPage", "Password:"), nullptr},
        {Row::Edit, 4, BackupKey::ftpFolder, QT_TRANSLATE_NOOP("FtpPage", "Folder:"), nullptr},
        {Row::Keep, 5, BackupKey::ftpKeep, QT_TRANSLATE_NOOP("FtpPage", "Keep this settings for future use"), nullptr},
    }};

// The two storage pages differ only by their names and keys. Their shared
// labels are listed for translators once, under S3Page.
DestinationPageInfo storageInfo(BackupMethod method, const char *title, const char *heading, const char *key,
                                const char *secret, const char *bucket, const char *keep)
{
    return {method,
            title,
            {
                {Row::Heading, 0, nullptr, heading, nullptr},
                {Row::Edit, 1, key, QT_TRANSLATE_NOOP("S3Page", "Access Key:"), nullptr},
                {Row::Secret, 2, secret, QT_TRANSLATE_NOOP("S3Page", "Secret Key:"), nullptr},
                {Row::Edit, 3, bucket, QT_TRANSLATE_NOOP("S3Page", "Bucket Name:"), nullptr},
                {Row::Keep, 4, keep, QT_TRANSLATE_NOOP("S3Page", "Keep this settings for future use"), nullptr},
            }};
}

// Each DestinationPage keeps only a reference to its table, so the tables live at namespace scope
// for as long as the pages.
const DestinationPageInfo s3Info = storageInfo(BackupMethod::S3, QT_TRANSLATE_NOOP("S3Page", "S3 backup"),
                                               QT_TRANSLATE_NOOP("S3Page", "S3 settings"), BackupKey::s3AccessKey,
                                               BackupKey::s3Secret, BackupKey::s3Bucket, BackupKey::s3Keep);
const DestinationPageInfo googleInfo =
    storageInfo(BackupMethod::Google, QT_TRANSLATE_NOOP("GooglePage", "Google Storage backup"),
                QT_TRANSLATE_NOOP("GooglePage", "Google Storage settings"), BackupKey::googleAccessKey,
                BackupKey::googleSecret, BackupKey::googleBucket, BackupKey::googleKeep);

} // namespace

// A page outside any wizard has no history, hence nullopt. The table is searched in order, and the
// first visited method wins.
std::optional<BackupMethod> visitedBackupMethod(const QWizard *wizard)
{
    if (!wizard)
        return std::nullopt;
    for (const auto &m : methods) {
        if (wizard->hasVisitedPage(int(m.method)))
            return m.method;
    }
    return std::nullopt;
}

BackupWizard::BackupWizard(const QString &copyPath, QWidget *parent) : QWizard(parent)
{
    // setPage adopts each page.
    setPage(Intro, new IntroPage);
    setPage(Email, new EmailPage);
    setPage(Ftp, new FtpPage);
    setPage(S3, new S3Page);
    setPage(Google, new GooglePage);
    setPage(Filename, new FilenamePage(copyPath));
    setPage(Conclusion, new ConclusionPage);
    setStartId(Intro);
    setWizardStyle(QWizard::ModernStyle);
    setWindowTitle(tr("Backup Wizard"));
}

IntroPage::IntroPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Backup method"));
    auto *layout = new QVBoxLayout(this);
    auto *welcome = new QLabel(tr("Welcome to online backup wizard. Please select the method for backup:"), this);
    welcome->setWordWrap(true);
    layout->addWidget(welcome);
    // Children of one page, so they exclude each other without a group.
    for (const auto &m : methods) {
        auto *button = new QRadioButton(QString::fromLatin1(m.choice), this);
        // Gives names "method1" to "method4", taken from the method values.
        button->setObjectName(QStringLiteral("method%1").arg(int(m.method)));
        layout->addWidget(button);
        methodButtons << button;
    }
    // One button is always checked from the start, so nextId has a choice before the user clicks.
    methodButtons.first()->setChecked(true);
}

int IntroPage::nextId() const
{
    // The loop stops before the last button, so when none of the earlier ones is checked the last
    // method is taken. With Google checked, no earlier button matches and methods[3] gives page 4.
    for (int i = 0; i < methodButtons.size() - 1; ++i) {
        if (methodButtons.at(i)->isChecked())
            return int(methods[i].method);
    }
    return int(methods[std::size(methods) - 1].method);
}

DestinationPage::DestinationPage(const DestinationPageInfo &pageInfo, QWidget *parent)
    : QWizardPage(parent), info(pageInfo)
{
}

QString DestinationPage::translated(const char *text) const
{
    // The context is the object's runtime class name, for example "EmailPage". Inside the
    // DestinationPage constructor the virtual metaObject() would still give DestinationPage.
    return QCoreApplication::translate(metaObject()->className(), text);
}

void DestinationPage::build()
{
    setTitle(translated(info.title));
    auto *grid = new QGridLayout(this);
    for (const DestinationRow &row : info.rows) {
        const QString key = row.key ? QString::fromLatin1(row.key) : QString();
        switch (row.kind) {
        case DestinationRow::Heading:
            grid->addWidget(new QLabel(translated(row.text), this), row.gridRow, 0);
            break;
        case DestinationRow::Tls:
        case DestinationRow::Keep: {
            auto *box = new QCheckBox(translated(row.text), this);
            box->setObjectName(key);
            grid->addWidget(box, row.gridRow, 0);
            // The field name is the row's key; the filename page reads the same names back with
            // field() when it stores and sends.
            registerField(key, box);
            if (row.kind == DestinationRow::Tls) {
                tlsBox = box;
                // Toggling TLS makes the wizard ask isComplete again, which is where the SSL check
                // runs.
                connect(box, &QCheckBox::toggled, this, &QWizardPage::completeChanged);
            } else {
                keepBox = box;
            }
            fieldWidgets.append({row.key, box});
            break;
        }
        case DestinationRow::Edit:
        case DestinationRow::Secret: {
            auto *label = new QLabel(translated(row.text), this);
            auto *edit = new QLineEdit(this);
            edit->setObjectName(key);
            label->setBuddy(edit);
            if (row.kind == DestinationRow::Secret)
                edit->setEchoMode(QLineEdit::Password);
            if (row.pattern) {
                // Anchored: the whole text must match, as a validator did in Qt 4.
                const QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromLatin1(row.pattern)));
                edit->setValidator(new QRegularExpressionValidator(re, this));
            }
            grid->addWidget(label, row.gridRow, 0);
            grid->addWidget(edit, row.gridRow, 1);
            registerField(key, edit);
            // Each keystroke re-runs isComplete, so Next turns on once every edit, Secret rows
            // included, holds text.
            connect(edit, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
            edits << edit;
            fieldWidgets.append({row.key, edit});
            break;
        }
        }
    }
}

void DestinationPage::initializePage()
{
    SecretStore secrets;
    const KeptDestination kept = loadKeptDestination(info.method, secrets);
    // All four tables have a Keep row, so `keepBox` is set. Without kept settings, the page's
    // widgets keep whatever they already held.
    keepBox->setChecked(kept.keep);
    if (!kept.keep)
        return;
    // In field order: the TLS box before any text.
    for (const auto &[key, widget] : fieldWidgets) {
        const QString name = QString::fromLatin1(key);
        // Only keys that have a kept value are set; the other widgets keep their current state.
        if (!kept.values.contains(name))
            continue;
        if (auto *box = qobject_cast<QCheckBox *>(widget))
            box->setChecked(kept.values.value(name).toBool());
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            edit->setText(kept.values.value(name).toString());
    }
}

bool DestinationPage::isComplete() const
{
    // Unchecking the box emits toggled, which calls isComplete again; the box is now clear, so
    // that second pass checks the edits.
    if (tlsBox && tlsBox->isChecked() && !QSslSocket::supportsSsl()) {
        QMessageBox::information(nullptr, QStringLiteral("Transport Layer Security (TLS)"),
                                 QStringLiteral("This system does not support requesred OpenSSL for TLS support"));
        tlsBox->setChecked(false);
        return false;
    }
    // Any character counts, blanks too.
    for (const QLineEdit *edit : edits) {
        if (edit->text().isEmpty())
            return false;
    }
    return true;
}

int DestinationPage::nextId() const
{
    // Every destination page goes on to the filename page.
    return BackupWizard::Filename;
}

EmailPage::EmailPage(QWidget *parent) : DestinationPage(emailInfo, parent)
{
    // Runs here, once the EmailPage object exists, so its texts are translated under "EmailPage".
    build();
}

FtpPage::FtpPage(QWidget *parent) : DestinationPage(ftpInfo, parent)
{
    build();
}

S3Page::S3Page(QWidget *parent) : DestinationPage(s3Info, parent)
{
    build();
}

GooglePage::GooglePage(QWidget *parent) : DestinationPage(googleInfo, parent)
{
    build();
}

ConclusionPage::ConclusionPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Complete Backup"));
    auto *layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void ConclusionPage::initializePage()
{
    // Without a visited method the label keeps its current text, which is empty the first time.
    const std::optional<BackupMethod> method = visitedBackupMethod(wizard());
    if (!method)
        return;
    for (const auto &m : methods) {
        if (m.method == *method)
            label->setText(tr(m.conclusion));
    }
}

int ConclusionPage::nextId() const
{
    // -1 makes this the last page, so the wizard offers Finish.
    return -1;
}
