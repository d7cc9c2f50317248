/*
 * Helpers that drive a QWizard from a test through its children's object names, plus a watcher
 * that answers message boxes. The setters fail the current test through QVERIFY2 when no child has
 * the key; the readers return a placeholder text or false instead. MessageBoxWatcher polls the
 * top-level widgets on a 30 ms timer, so it keeps working inside nested modal event loops.
 */
#include "wizarddriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <QWizard>
#include <QtTest>

namespace BackupTest {

MessageBoxWatcher::MessageBoxWatcher()
{
    connect(&timer, &QTimer::timeout, this, &MessageBoxWatcher::poll);
    // A timer rather than a blocking wait, so each modal loop's own event processing runs the
    // poll.
    timer.start(30);
}

void MessageBoxWatcher::poll()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        // The "answered" property marks a box so one still visible after its click is neither
        // recorded nor clicked twice.
        if (!box || !box->isVisible() || box->property("answered").toBool())
            continue;
        box->setProperty("answered", true);
        seen << box->windowTitle() + QLatin1Char('|') + box->text();
        // OK is preferred; otherwise the first button is used. A box without buttons is recorded
        // but stays open.
        QAbstractButton *button = box->button(QMessageBox::Ok);
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        if (button)
            button->click();
    }
}

void chooseMethod(QWizard &wizard, BackupMethod method)
{
    // The radio button is found by "method" followed by the method's integer value.
    auto *radio = wizard.findChild<QRadioButton *>(QStringLiteral("method%1").arg(int(method)));
    // QVERIFY2 returns from this helper only; the calling test goes on unless it checks for
    // failure.
    QVERIFY2(radio, "intro page has no button for the method");
    radio->setChecked(true);
    wizard.next();
}

void setText(QWizard &wizard, const char *key, const QString &value)
{
    auto *edit = wizard.findChild<QLineEdit *>(QLatin1String(key));
    QVERIFY2(edit, key);
    edit->setText(value);
}

void setTicked(QWizard &wizard, const char *key, bool value)
{
    auto *box = wizard.findChild<QCheckBox *>(QLatin1String(key));
    QVERIFY2(box, key);
    box->setChecked(value);
}

QString text(QWizard &wizard, const char *key)
{
    auto *edit = wizard.findChild<QLineEdit *>(QLatin1String(key));
    return edit ? edit->text() : QStringLiteral("<no edit %1>").arg(QLatin1String(key));
}

bool ticked(QWizard &wizard, const char *key)
{
    auto *box = wizard.findChild<QCheckBox *>(QLatin1String(key));
    return box && box->isChecked();
}

bool nextEnabled(QWizard &wizard)
{
    QAbstractButton *next = wizard.button(QWizard::NextButton);
    return next && next->isEnabled() && next->isVisible();
}

QByteArray settingsFileBytes()
{
    QSettings settings;
    // sync() writes pending changes, so the bytes read match what the settings hold.
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace BackupTest
