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
    MessageBoxWatcher();
    QStringList seen;

private:
    void poll();
    QTimer timer;
};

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
