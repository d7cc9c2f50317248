#pragma once

#include "backup/backupsettings.h"

#include <QList>
#include <QWizard>
#include <QWizardPage>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The method the user went through, found as the first destination page in
// the wizard's history (Back removes a page from it).
std::optional<BackupMethod> visitedBackupMethod(const QWizard *wizard);

class BackupWizard : public QWizard
{
    Q_OBJECT

public:
    enum PageId { Intro = 0, Email = 1, Ftp = 2, S3 = 3, Google = 4, Filename = 5, Conclusion = 6 };

    explicit BackupWizard(const QString &copyPath, QWidget *parent = nullptr);
};

class IntroPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit IntroPage(QWidget *parent = nullptr);
    int nextId() const override;

private:
    QList<QRadioButton *> methodButtons; // in the order of the method table
};

// One row of a destination page: a heading, a text edit or a check box.
struct DestinationRow {
    enum Kind { Heading, Edit, Secret, Tls, Keep };
    Kind kind;
    int gridRow;
    const char *key;     // the wizard field; nullptr for a heading
    const char *text;    // label or check-box text, translated under the page's class
    const char *pattern; // validator of an edit, or nullptr
};

// What makes one destination page: rows in the order their fields register.
struct DestinationPageInfo {
    BackupMethod method;
    const char *title;
    QList<DestinationRow> rows;
};

// The page of one destination, built from its table; the four pages differ
// only by the table they pass.
class DestinationPage : public QWizardPage
{
    Q_OBJECT

public:
    void initializePage() override;
    bool isComplete() const override;
    int nextId() const override;

protected:
    DestinationPage(const DestinationPageInfo &info, QWidget *parent);
    // Builds the widgets; called by each page's constructor, so that its
    // texts are translated under that page's own class name.
    void build();

private:
    QString translated(const char *text) const;

    const DestinationPageInfo &info;
    QList<QLineEdit *> edits;     // the texts that must be filled
    QCheckBox *tlsBox = nullptr;
    QCheckBox *keepBox = nullptr;
    QList<QPair<const char *, QWidget *>> fieldWidgets;
};

class EmailPage : public DestinationPage
{
    Q_OBJECT

public:
    explicit EmailPage(QWidget *parent = nullptr);
};

class FtpPage : public DestinationPage
{
    Q_OBJECT

public:
    explicit FtpPage(QWidget *parent = nullptr);
};

class S3Page : public DestinationPage
{
    Q_OBJECT

public:
    explicit S3Page(QWidget *parent = nullptr);
};

class GooglePage : public DestinationPage
{
    Q_OBJECT

public:
    explicit GooglePage(QWidget *parent = nullptr);
};

class ConclusionPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ConclusionPage(QWidget *parent = nullptr);
    void initializePage() override;
    int nextId() const override;

private:
    QLabel *label = nullptr;
};
