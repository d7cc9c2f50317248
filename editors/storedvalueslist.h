#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QComboBox;
class QEvent;

// Fills an editable combo box with stored values the first time its list is
// opened or something is typed into it, so that a dialog opens without
// reading any list. What stands in the box is kept: an entry put there
// before (the value being edited) is replaced by the list read, and stays
// current by its text and data, so of two entries of one name the same one
// stays picked.
class StoredValuesList : public QObject
{
    Q_OBJECT

public:
    // One entry of a list: its text and what tells apart two of one text
    // (invalid for lists of plain texts).
    struct Entry {
        QString text;
        QVariant data;
    };
    using Fetch = std::function<QList<Entry>()>;

    StoredValuesList(QComboBox *combo, Fetch fetch);
    // A list of plain texts.
    StoredValuesList(QComboBox *combo, std::function<QStringList()> fetchTexts);

    bool isLoaded() const { return loaded; }
    void load();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *combo;
    Fetch fetch;
    bool loaded = false;
};
