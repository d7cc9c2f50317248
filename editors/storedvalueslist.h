#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QComboBox;
class QEvent;

// Fills an editable combo box with stored values the first time its list is
// opened or something is typed into it, so that the editor opens without
// reading any list. What stands in the box is kept.
class StoredValuesList : public QObject
{
    Q_OBJECT

public:
    StoredValuesList(QComboBox *combo, std::function<QStringList()> fetch);

    bool isLoaded() const { return loaded; }
    void load();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *combo;
    std::function<QStringList()> fetch;
    bool loaded = false;
};
