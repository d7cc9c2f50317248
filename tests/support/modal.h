#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QDialogButtonBox;

namespace TestSupport {

// Arms a timer that waits for the next modal widget (message box, file
// dialog, editor) and hands it to `answer`; call before the code under test
// runs exec(). Several calls queue up: each answers one modal in turn. A
// modal that is disabled (busy) is answered once it is enabled again.
void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs = 5000);

// True once every armed answer has run (a test asserts this to prove the
// expected dialog did appear).
bool allModalsAnswered();
void resetModals();

// Common answers.
void clickButton(QWidget *modal, int standardButton);      // QMessageBox / QDialogButtonBox
void acceptFileDialog(QWidget *modal, const QString &path); // QFileDialog
void rejectDialog(QWidget *modal);
// Clicks the button of that text ("Open" on a box of the program's own buttons).
void clickButtonText(QWidget *modal, const QString &text);

// A message box as "title|text", to compare or show in a failure.
QString messageText(QWidget *modal);

// Runs the command of `window`'s action of that object name the way a user
// does; a missing or disabled action is a failure.
void trigger(QWidget &window, const char *action);

// Opens a combo box's list as a click on its arrow does, then closes it.
void openList(QComboBox *box);

} // namespace TestSupport
