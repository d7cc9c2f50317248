#pragma once

#include "inventory/storedvaluesreader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QComboBox;
class QCompleter;
class QEvent;
class QStringListModel;

// Fills an editable combo box with stored values the first time its list is
// opened, so that a dialog opens without reading any list. The values are
// read off the window's thread: the box shows what it has and fills in when
// the read ends. What stands in the box then is kept: an entry put there
// before (the value being edited) is replaced by the list read, and stays
// current by its text and data, so of two entries of one name the same one
// stays picked.
//
// With a completion read, what is typed is completed from every stored
// value that starts with it, read for each text typed, so that values
// beyond the list's cap are within reach. Without one, typing reads the list
// too, and the box completes from it.
class StoredValuesList : public QObject
{
    Q_OBJECT

public:
    using Entry = StoredValue;
    // Both run on the reader's thread, with the reader's connection.
    using Fetch = std::function<StoredValues(const QSqlDatabase &db)>;
    using Complete = std::function<QStringList(const QSqlDatabase &db, const QString &typed)>;

    StoredValuesList(QComboBox *box, StoredValuesReader *listReader, Fetch listFetch, Complete completion = {});
    ~StoredValuesList() override;

    // The list read has ended and the box holds it.
    bool isLoaded() const { return loaded; }
    // Starts reading the list unless it is read or being read.
    void load();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill(const StoredValues &entries);
    void complete(const QString &typed);
    void offer(const QString &typed, const StoredValues &values);

    QComboBox *combo;
    QPointer<StoredValuesReader> reader;
    Fetch fetch;
    Complete completeRead;
    QCompleter *completions = nullptr;
    QStringListModel *completionRows = nullptr;
    bool loaded = false;
    // The user asked to open the list before it was read.
    bool openAsked = false;
    quint64 listRead = 0;
    quint64 completionRead = 0;
};
