#include "support/modal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QQueue>
#include <QTimer>
#include <QtTest>

namespace TestSupport {

namespace {

struct Pending {
    std::function<void(QWidget *)> answer;
    int timeoutMs;
};

QQueue<Pending> &queue()
{
    static QQueue<Pending> q;
    return q;
}

// Guarded: a dialog that is gone may be followed by a new one at the same address.
QPointer<QWidget> lastAnswered;
bool polling = false;

void poll(QElapsedTimer started)
{
    if (queue().isEmpty()) {
        polling = false;
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    // A modal that we already answered may still be closing; wait for a new
    // one, and for one that is busy (disabled) to answer again.
    if (modal && modal != lastAnswered && modal->isVisible() && modal->isEnabled()) {
        Pending next = queue().dequeue();
        lastAnswered = modal;
        started.restart();
        // An answer may open the next modal itself (a file dialog asking
        // whether to replace a file): keep polling while it runs.
        if (queue().isEmpty())
            polling = false;
        else
            QTimer::singleShot(20, [started] { poll(started); });
        next.answer(modal);
        return;
    } else if (modal != lastAnswered) {
        lastAnswered = nullptr;
    }
    if (!queue().isEmpty() && started.elapsed() > queue().head().timeoutMs) {
        qWarning("TestSupport: no modal dialog appeared in time");
        queue().clear();
    }
    if (queue().isEmpty()) {
        // Nothing waits any more: a later dialog may be built at the same
        // address as the one just answered, so forget it.
        polling = false;
        lastAnswered = nullptr;
        return;
    }
    QTimer::singleShot(20, [started] { poll(started); });
}

} // namespace

void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs)
{
    queue().enqueue({std::move(answer), timeoutMs});
    if (!polling) {
        polling = true;
        QElapsedTimer started;
        started.start();
        QTimer::singleShot(20, [started] { poll(started); });
    }
}

bool allModalsAnswered()
{
    return queue().isEmpty();
}

void resetModals()
{
    queue().clear();
    lastAnswered = nullptr;
}

void clickButton(QWidget *modal, int standardButton)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        QAbstractButton *button = box->button(QMessageBox::StandardButton(standardButton));
        QVERIFY2(button, "message box lacks the expected button");
        button->click();
        return;
    }
    auto *buttons = modal->findChild<QDialogButtonBox *>();
    QVERIFY2(buttons, "modal has no button box");
    QPushButton *button = buttons->button(QDialogButtonBox::StandardButton(standardButton));
    QVERIFY2(button, "button box lacks the expected button");
    button->click();
}

void acceptFileDialog(QWidget *modal, const QString &path)
{
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    QVERIFY2(dialog, "expected a file dialog");
    dialog->selectFile(path);
    // selectFile() leaves the name edit alone while it has the focus, as it
    // has in a shown save dialog.
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
}

QString messageText(QWidget *modal)
{
    auto *box = qobject_cast<QMessageBox *>(modal);
    return box ? box->windowTitle() + QLatin1Char('|') + box->text() : QStringLiteral("<not a message box>");
}

void trigger(QWidget &window, const char *action)
{
    auto *act = window.findChild<QAction *>(QLatin1String(action));
    QVERIFY2(act, action);
    QVERIFY2(act->isEnabled(), action);
    act->trigger();
}

void clickButtonText(QWidget *modal, const QString &text)
{
    const QList<QAbstractButton *> buttons = modal->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button \"%1\" on %2").arg(text, messageText(modal))));
}

void rejectDialog(QWidget *modal)
{
    auto *dialog = qobject_cast<QDialog *>(modal);
    QVERIFY2(dialog, "expected a dialog");
    dialog->reject();
}

void openList(QComboBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
    box->hidePopup();
}

} // namespace TestSupport
