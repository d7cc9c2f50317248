#include "gui/editors/storedvalueslist.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>

StoredValuesList::StoredValuesList(QComboBox *box, StoredValuesReader *listReader, Fetch listFetch, Complete completion)
    : QObject(box), combo(box), reader(listReader), fetch(std::move(listFetch)), completeRead(std::move(completion))
{
    combo->installEventFilter(this);
    QLineEdit *edit = combo->lineEdit();
    if (edit)
        edit->installEventFilter(this);
    if (edit && completeRead) {
        completionRows = new QStringListModel(this);
        completions = new QCompleter(completionRows, this);
        // As SQL's LIKE matches them.
        completions->setCaseSensitivity(Qt::CaseInsensitive);
        completions->setCompletionMode(QCompleter::PopupCompletion);
        edit->setCompleter(completions);
        connect(edit, &QLineEdit::textEdited, this, &StoredValuesList::complete);
    }
}

StoredValuesList::~StoredValuesList()
{
    if (reader) {
        reader->cancel(listRead);
        reader->cancel(completionRead);
    }
}

void StoredValuesList::load()
{
    if (loaded || !reader || reader->isPending(listRead))
        return;
    const Fetch read = fetch;
    listRead = reader->read(
        [read](const QSqlDatabase &db, StoredValues *values) {
            *values = read(db);
            return Result::success();
        },
        // A list that could not be read is read again the next time it is opened.
        [this](const Result &result, const StoredValues &values) {
            if (result)
                fill(values);
        });
}

void StoredValuesList::fill(const StoredValues &entries)
{
    loaded = true;
    const QString shown = combo->currentText();
    // An entry put in before counts only while its text still stands in the box.
    const int current = combo->currentIndex();
    const QVariant shownData =
        current >= 0 && combo->itemText(current) == shown ? combo->itemData(current) : QVariant();
    // The user may be typing: the cursor and the selection stay where they are.
    QLineEdit *edit = combo->lineEdit();
    const int cursor = edit ? edit->cursorPosition() : 0;
    const int selectionStart = edit ? edit->selectionStart() : -1;
    const int selectionLength = edit ? edit->selectionLength() : 0;

    combo->clear();
    // All at once: added one by one, a long list costs the box more than linear time.
    QStringList texts;
    texts.reserve(entries.size());
    int keep = -1;
    for (const Entry &entry : entries) {
        if (keep < 0 && entry.text == shown && (!shownData.isValid() || entry.data == shownData))
            keep = int(texts.size());
        texts << entry.text;
    }
    combo->addItems(texts);
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).data.isValid())
            combo->setItemData(i, entries.at(i).data);
    }
    // Adding to an empty box would make its first value current.
    combo->setCurrentIndex(keep);
    if (keep < 0)
        combo->setEditText(shown);
    if (edit) {
        if (selectionStart >= 0)
            edit->setSelection(selectionStart, selectionLength);
        else
            edit->setCursorPosition(cursor);
    }
    // A list opened while it was read grows to what it now holds; one asked
    // for while it had nothing to show opens, unless the user went on.
    const bool show = combo->view()->isVisible() || (openAsked && combo->hasFocus());
    openAsked = false;
    if (show && combo->count() > 0)
        combo->showPopup();
}

void StoredValuesList::complete(const QString &typed)
{
    if (!reader)
        return;
    reader->cancel(completionRead);
    completionRead = 0;
    if (typed.isEmpty())
        return;
    const Complete read = completeRead;
    completionRead = reader->read(
        [read, typed](const QSqlDatabase &db, StoredValues *values) {
            *values = storedTexts(read(db, typed));
            return Result::success();
        },
        [this, typed](const Result &result, const StoredValues &values) {
            if (result)
                offer(typed, values);
        });
}

void StoredValuesList::offer(const QString &typed, const StoredValues &values)
{
    // Text set since (not typed) asks for no completion.
    if (combo->currentText() != typed)
        return;
    QStringList texts;
    texts.reserve(values.size());
    for (const Entry &value : values)
        texts << value.text;
    completionRows->setStringList(texts);
    completions->setCompletionPrefix(typed);
    if (combo->hasFocus())
        completions->complete();
}

// Before the box handles the press or the key, so that the read starts as
// the list opens.
bool StoredValuesList::eventFilter(QObject *watched, QEvent *event)
{
    if (loaded)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press on the box opens its list (once there is something in it);
        // a click into the text of a box that completes by itself only places
        // the cursor.
        if (watched == combo)
            openAsked = true;
        if (!completeRead || watched == combo)
            load();
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool upOrDown = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
        openAsked = key->key() == Qt::Key_F4 || (upOrDown && key->modifiers().testFlag(Qt::AltModifier));
        if (!completeRead || upOrDown || key->key() == Qt::Key_F4 || key->key() == Qt::Key_PageUp
            || key->key() == Qt::Key_PageDown)
            load();
        break;
    }
    case QEvent::FocusOut:
        openAsked = false;
        break;
    default:
        break;
    }
    return false;
}
