#pragma once

#include "gui/editors/storedvalueslist.h"
#include "support/modal.h"
#include "support/statementlog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QtTest>

#include <memory>

namespace EditorTests {

// Opens the box's list as a user would, waits until its stored values are
// in and closes it; false when the box reads none or the read does not end.
inline bool openListAndWait(QComboBox *box)
{
    auto *list = box->findChild<StoredValuesList *>();
    if (!list)
        return false;
    TestSupport::openList(box);
    const bool read = QTest::qWaitFor([list] { return list->isLoaded(); }, 20000);
    box->hidePopup();
    return read;
}

// The texts that the box's completer offers now.
inline QStringList offered(QComboBox *box)
{
    QStringList texts;
    QCompleter *completer = box->completer();
    if (!completer || !completer->popup() || !completer->popup()->isVisible())
        return texts;
    const QAbstractItemModel *rows = completer->completionModel();
    for (int r = 0; r < rows->rowCount(); ++r)
        texts << rows->index(r, 0).data().toString();
    return texts;
}

// Clicks the completion `text` in the box's completer, as a user picks it;
// false when it is not offered.
inline bool chooseCompletion(QComboBox *box, const QString &text)
{
    QCompleter *completer = box->completer();
    if (!completer || !completer->popup()->isVisible())
        return false;
    QAbstractItemView *popup = completer->popup();
    const QAbstractItemModel *rows = completer->completionModel();
    for (int r = 0; r < rows->rowCount(); ++r) {
        const QModelIndex index = rows->index(r, 0);
        if (index.data().toString() != text)
            continue;
        popup->scrollTo(index);
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(index).center());
        return true;
    }
    return false;
}

// Traces the statements that a dialog's lists are read with, on the list
// reader's own connection. Made before the dialog's first list read, and
// destroyed before the dialog; read only once the reads have ended.
class ReaderLog
{
public:
    explicit ReaderLog(QObject *dialog)
    {
        if (auto *reader = dialog->findChild<StoredValuesReader *>())
            reader->setSetUp([this](QSqlDatabase &db) { log = std::make_unique<TestSupport::StatementLog>(db); });
    }
    // Null until the reader has opened its connection.
    TestSupport::StatementLog *operator->() const { return log.get(); }
    bool isActive() const { return log && log->isActive(); }

private:
    std::unique_ptr<TestSupport::StatementLog> log;
};

} // namespace EditorTests

#define HW_OPEN_LIST(box)                                                                                              \
    QVERIFY2(EditorTests::openListAndWait(box),                                                                        \
             qPrintable(QStringLiteral("the list of %1 was not read").arg((box)->objectName())))
