/*
 * Drives the backup wizard from tests the way a user would: helpers find page widgets by object
 * name and fill them, chooseMethod leaves the intro page, and sendFromNamePage clicks Next from
 * inside an event loop. While it runs, a MessageBoxWatcher polls every 30 ms, even inside nested
 * modal loops, and records and answers each message box that opens. The watcher keeps its per-box
 * state on the boxes themselves as dynamic properties ("seenAt", "answered"). It fills its lists
 * `seen` and `progressBehind` together, one entry per box. failureBoxFault and its two splitters
 * read those "title|text" records back.
 */
#include "wizarddriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QDateTime>
#include <QRadioButton>
#include <QSettings>
#include <QWizard>
#include <QtTest>

namespace BackupTest {

// The timer starts at once and keeps firing until the watcher is destroyed; timers also fire
// inside the modal loops of boxes and progress dialogs, which is what lets it answer them.
MessageBoxWatcher::MessageBoxWatcher(int answerAfterMs) : holdMs(answerAfterMs)
{
    connect(&timer, &QTimer::timeout, this, &MessageBoxWatcher::poll);
    timer.start(30);
}

namespace {

// Scans every widget, not only top-level ones, because a progress dialog may be a child of the
// wizard.
bool progressDialogVisible()
{
    for (QWidget *w : QApplication::allWidgets()) {
        auto *dialog = qobject_cast<QProgressDialog *>(w);
        if (dialog && dialog->isVisible())
            return true;
    }
    return false;
}

} // namespace

void MessageBoxWatcher::poll()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        // Boxes already answered are skipped, so a box that is still closing after its click is
        // not counted twice.
        if (!box || !box->isVisible() || box->property("answered").toBool())
            continue;
        // The first sighting stamps the time and appends to `seen` and `progressBehind` together,
        // which keeps the two lists index-aligned.
        if (!box->property("seenAt").isValid()) {
            box->setProperty("seenAt", QDateTime::currentMSecsSinceEpoch());
            seen << box->windowTitle() + QLatin1Char('|') + box->text();
            progressBehind << progressDialogVisible();
        }
        // Keeps the flag true once a progress dialog has been seen at any poll while the box
        // waits.
        progressBehind.last() = progressBehind.last() || progressDialogVisible();
        // With holdMs 0 the box is answered on the poll that first sees it; with 500 it is
        // answered on the first poll at least 500 ms after its stamp.
        if (QDateTime::currentMSecsSinceEpoch() - box->property("seenAt").toLongLong() < holdMs)
            continue;
        // The box is marked before the click, because the click can run a nested loop in which
        // poll fires again.
        box->setProperty("answered", true);
        // Ok is preferred, then the box's first button; a box with no buttons is left open.
        QAbstractButton *button = box->button(QMessageBox::Ok);
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        if (button)
            button->click();
    }
}

NamePageRun sendFromNamePage(QWizard &wizard, const QString &remoteName, int holdMs)
{
    NamePageRun run;
    setText(wizard, "file.filename", remoteName);
    MessageBoxWatcher boxes(holdMs);
    // Next is clicked from inside an event loop, as the user clicks it:
    // what the page leaves to deleteLater() then outlives its nested loops.
    QEventLoop loop;
    // The zero-delay timer runs the click once loop.exec() is already running, so the click
    // happens inside this loop rather than before it.
    QTimer::singleShot(0, &loop, [&] {
        wizard.button(QWizard::NextButton)->click();
        loop.quit();
    });
    loop.exec();
    // The page is read only after the loop returns, when every nested loop that Next started has
    // ended.
    run.endedOn = wizard.currentId();
    // The lists are copied out before the watcher is destroyed at return.
    run.boxes = boxes.seen;
    run.progressBehind = boxes.progressBehind;
    return run;
}

void fillEmailPage(QWizard &wizard, quint16 port, bool tls, const QString &user, const QString &password,
                   const QString &address)
{
    setTicked(wizard, "email.tls", tls);
    setText(wizard, "email.email", address);
    setText(wizard, "email.host", QStringLiteral("127.0.0.1"));
    setText(wizard, "email.user", user);
    setText(wizard, "email.passw", password);
    // The port goes in as decimal text, e.g. 2525 becomes "2525".
    setText(wizard, "email.port", QString::number(port));
}

void fillStoragePage(QWizard &wizard, BackupMethod method, const QString &accessKey, const QString &secret,
                     const QString &bucket)
{
    const bool google = method == BackupMethod::Google;
    // The Google method uses the g.* edits; every other method uses the s3.* edits.
    setText(wizard, google ? "g.key" : "s3.key", accessKey);
    setText(wizard, google ? "g.secret" : "s3.secret", secret);
    setText(wizard, google ? "g.bucket" : "s3.bucket", bucket);
}

// For "T|Could not send.\n  timeout\n" this gives "T|Could not send.", the text up to the first
// newline.
QString boxSentence(const QString &seen)
{
    return seen.section(QLatin1Char('\n'), 0, 0);
}

QString boxReason(const QString &seen)
{
    // For the same record this gives "timeout": everything after the first newline, trimmed; it is
    // empty when there is no second line.
    return seen.section(QLatin1Char('\n'), 1).trimmed();
}

QString failureBoxFault(const QStringList &seen, const QString &sentence)
{
    // The checks run in order (count, first line, reason) and the first one that fails is
    // returned; an empty string means the box is as expected.
    if (seen.size() != 1)
        return QStringLiteral("%1 boxes, one expected: %2").arg(seen.size()).arg(seen.join(QLatin1String(" / ")));
    if (boxSentence(seen.first()) != sentence)
        return QStringLiteral("the box reads \"%1\", expected \"%2\"").arg(seen.first(), sentence);
    if (boxReason(seen.first()).isEmpty())
        return QStringLiteral("the box does not say why: ") + seen.first();
    return QString();
}

void chooseMethod(QWizard &wizard, BackupMethod method)
{
    // The radio button is found by the method's integer value, so a method whose value is 3 is
    // looked up as "method3".
    auto *radio = wizard.findChild<QRadioButton *>(QStringLiteral("method%1").arg(int(method)));
    QVERIFY2(radio, "intro page has no button for the method");
    radio->setChecked(true);
    wizard.next();
}

void setText(QWizard &wizard, const char *key, const QString &value)
{
    auto *edit = wizard.findChild<QLineEdit *>(QLatin1String(key));
    // A missing edit fails with its key as the message; QVERIFY2 returns from this helper only,
    // and the caller goes on.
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
    // A missing edit gives a placeholder naming the key, so comparisons fail with a readable value
    // instead of an empty string.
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
    // Next counts as enabled only when it exists, is enabled and is visible.
    return next && next->isEnabled() && next->isVisible();
}

QByteArray settingsFileBytes()
{
    QSettings settings;
    // sync() first, so writes still held in memory reach the file before it is read.
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace BackupTest
