#include "editors/storedvalueslist.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

StoredValuesList::StoredValuesList(QComboBox *combo, Fetch fetch)
    : QObject(combo), combo(combo), fetch(std::move(fetch))
{
    combo->installEventFilter(this);
    if (QLineEdit *edit = combo->lineEdit())
        edit->installEventFilter(this);
}

StoredValuesList::StoredValuesList(QComboBox *combo, std::function<QStringList()> fetchTexts)
    : StoredValuesList(combo, [fetchTexts = std::move(fetchTexts)] {
          QList<Entry> entries;
          for (const QString &text : fetchTexts())
              entries.append({text, QVariant()});
          return entries;
      })
{
}

void StoredValuesList::load()
{
    if (loaded)
        return;
    loaded = true;
    const QString shown = combo->currentText();
    // An entry put in before counts only while its text still stands in the box.
    const int current = combo->currentIndex();
    const QVariant shownData =
        current >= 0 && combo->itemText(current) == shown ? combo->itemData(current) : QVariant();
    QLineEdit *edit = combo->lineEdit();
    const int cursor = edit ? edit->cursorPosition() : 0;
    const int selectionStart = edit ? edit->selectionStart() : -1;
    const int selectionLength = edit ? edit->selectionLength() : 0;

    combo->clear();
    int keep = -1;
    for (const Entry &entry : fetch()) {
        combo->addItem(entry.text, entry.data);
        if (keep < 0 && entry.text == shown && (!shownData.isValid() || entry.data == shownData))
            keep = combo->count() - 1;
    }
    // Adding to an empty box would make its first value current.
    combo->setCurrentIndex(keep);
    if (keep < 0)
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
