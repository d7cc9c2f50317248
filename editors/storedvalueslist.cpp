#include "editors/storedvalueslist.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

StoredValuesList::StoredValuesList(QComboBox *combo, std::function<QStringList()> fetch)
    : QObject(combo), combo(combo), fetch(std::move(fetch))
{
    combo->installEventFilter(this);
    if (QLineEdit *edit = combo->lineEdit())
        edit->installEventFilter(this);
}

void StoredValuesList::load()
{
    if (loaded)
        return;
    loaded = true;
    const QString shown = combo->currentText();
    QLineEdit *edit = combo->lineEdit();
    const int cursor = edit ? edit->cursorPosition() : 0;
    const int selectionStart = edit ? edit->selectionStart() : -1;
    const int selectionLength = edit ? edit->selectionLength() : 0;
    combo->addItems(fetch());
    // Adding to an empty box would make its first value current.
    combo->setCurrentIndex(combo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (combo->currentIndex() < 0)
        combo->setEditText(shown);
    // The key that loads the list must act on the selection the user made.
    if (edit) {
        if (selectionStart >= 0)
            edit->setSelection(selectionStart, selectionLength);
        else
            edit->setCursorPosition(cursor);
    }
}

// Before the box handles the press or the key, so the list it opens (or the
// completion of what is typed) already holds the values.
bool StoredValuesList::eventFilter(QObject *, QEvent *event)
{
    if (!loaded && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
        load();
    return false;
}
