#pragma once

#include "backup/backupsettings.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

class QWizard;

namespace BackupTest {

// Answers every message box that shows while it lives (OK, or the first
// button) and records "title|text" of each, so a flow that runs nested modal
// loops (progress dialog, failure box) can be driven from one place.
class MessageBoxWatcher : public QObject
{
    Q_OBJECT

public:
    // A box is answered once it has been open `holdMs` (0: at once).
    explicit MessageBoxWatcher(int holdMs = 0);
    QStringList seen;
    // Per box in `seen`: whether a progress dialog was visible while it was open.
    QList<bool> progressBehind;

private:
    void poll();
    QTimer timer;
    int holdMs;
};

// What pressing Next on the file-name page led to.
struct NamePageRun {
    int endedOn = -1;     // the wizard's page afterwards
    QStringList boxes;    // "title|text" of each message box
    QList<bool> progressBehind;
};

// Types `remoteName` on the file-name page (the wizard is on it) and clicks
// Next from inside an event loop, answering every box after `holdMs`.
NamePageRun sendFromNamePage(QWizard &wizard, const QString &remoteName, int holdMs = 0);

// Fills the e-mail page for a server on 127.0.0.1 (the address is sender and recipient).
void fillEmailPage(QWizard &wizard, quint16 port, bool tls, const QString &user, const QString &password,
                   const QString &address = QStringLiteral("owner@example.org"));
// Fills the S3 or Google Storage page.
void fillStoragePage(QWizard &wizard, BackupMethod method, const QString &accessKey, const QString &secret,
                     const QString &bucket);

// A failure box as seen ("title|text"): its first line, and the reason on
// the line after it (empty when there is none).
QString boxSentence(const QString &seen);
QString boxReason(const QString &seen);
// Empty when `seen` holds exactly one box, reading `sentence` ("title|text")
// with a reason on its second line; else what is wrong.
QString failureBoxFault(const QStringList &seen, const QString &sentence);

// Picks the method on the intro page and presses Next.
void chooseMethod(QWizard &wizard, BackupMethod method);
// Types into the edit of a wizard field (replacing its text) or ticks its box.
void setText(QWizard &wizard, const char *key, const QString &text);
void setTicked(QWizard &wizard, const char *key, bool ticked);
QString text(QWizard &wizard, const char *key);
bool ticked(QWizard &wizard, const char *key);
bool nextEnabled(QWizard &wizard);

// The raw bytes of the settings file (empty when there is none).
QByteArray settingsFileBytes();

} // namespace BackupTest
