// The record commands that run the item editor, end to end in the main window.
#include "gui/mainwindow/mainwindow.h"
#include "common/constants.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Access = MainWindowTestAccess;

namespace {

// Returns -1 when the query fails or returns no row, so a broken query cannot pass as a count of
// 0.
int count(const QString &sql)
{
    QSqlQuery q;
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

// Returns a null QString when no item has that id or the query fails.
QString itemName(int id)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT itemName FROM items WHERE id = ?"));
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// A failure is only logged. The test goes on, and its later checks catch the missing data.
void exec(const QString &sql)
{
    QSqlQuery q;
    if (!q.exec(sql))
        qWarning("%s failed", qPrintable(sql));
}

// Lists the browser rows in display order, including any rows the window adds itself.
QStringList browserRows(const MainWindow &w)
{
    QStringList rows;
    for (int i = 0; i < Access::locationList(w)->count(); ++i)
        rows << Access::locationList(w)->item(i)->text();
    return rows;
}

// Answers the item editor: types a name and a location, then OK or Cancel.
void answerEditor(const QString &name, const QString &location, bool ok, QString *shownName = nullptr)
{
    // The editor is modal, so this answer must be queued before the command that opens it. The
    // name field is read before anything is typed, so shownName gets the editor's starting text;
    // that pointer must still be valid when the modal appears. Selecting all before typing
    // replaces the existing text.
    TestSupport::answerNextModal([=](QWidget *modal) {
        QCOMPARE(modal->windowTitle(), QStringLiteral("Item Details"));
        auto *nameEdit = modal->findChild<QLineEdit *>(QStringLiteral("itemnameLE"));
        auto *locationBox = modal->findChild<QComboBox *>(QStringLiteral("locationCB"));
        QVERIFY(nameEdit && locationBox);
        if (shownName)
            *shownName = nameEdit->text();
        nameEdit->selectAll();
        QTest::keyClicks(nameEdit, name);
        locationBox->lineEdit()->selectAll();
        QTest::keyClicks(locationBox->lineEdit(), location);
        // The two buttons' object names differ in case: "okButton" and "CancelButton".
        const char *button = ok ? "okButton" : "CancelButton";
        modal->findChild<QPushButton *>(QLatin1String(button))->click();
    });
}

} // namespace

class TestMainWindowEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> window;

private slots:
    void initTestCase()
    {
        TestSupport::isolateSettings(settingsDir.path());
    }

    void init()
    {
        QSettings().clear();
        TestSupport::resetModals();
        // Each test gets a fresh window holding a new file, and waits until the model's search
        // ends before checking that the file is open and unmodified.
        window = std::make_unique<MainWindow>();
        Access::action(*window, "newFileAct")->trigger();
        HW_WAIT_FOR_SEARCH_END(Access::model(*window));
        QVERIFY(Access::fileOpen(*window));
        QVERIFY(!Access::fileModified(*window));
    }

    void cleanup()
    {
        QVERIFY2(TestSupport::allModalsAnswered(), "an expected dialog did not appear");
        // Destroying the window here makes the next init start from a new window and a new file.
        window.reset();
    }

    void addNewRecord_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void addNewRecord()
    {
        QFETCH(bool, ok);
        answerEditor(QStringLiteral("Bicycle"), QStringLiteral("Garage"), ok);
        Access::action(*window, "addRecordAct")->trigger();
        HW_WAIT_FOR_SEARCH_END(Access::model(*window));
        QVERIFY(TestSupport::allModalsAnswered());

        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM items")), ok ? 1 : 0);
        // The location typed in the editor is created only when the editor is accepted.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM locations WHERE location = 'Garage'")), ok ? 1 : 0);
        QCOMPARE(Access::fileModified(*window), ok);
        QCOMPARE(Access::model(*window)->rowCount(), ok ? 1 : 0);
        QCOMPARE(browserRows(*window).contains(QStringLiteral("Garage")), ok);
        if (ok) {
            QCOMPARE(itemName(1), QStringLiteral("Bicycle"));
            QVERIFY(Access::action(*window, "moveFirstAct")->isEnabled());
        }
    }

    void updateSelectedRecord_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void updateSelectedRecord()
    {
        QFETCH(bool, ok);
        // Seeds one item with an empty location, which the update below then edits.
        answerEditor(QStringLiteral("Lamp"), QString(), true);
        Access::action(*window, "addRecordAct")->trigger();
        HW_WAIT_FOR_SEARCH_END(Access::model(*window));
        QCOMPARE(itemName(1), QStringLiteral("Lamp"));
        Access::tableView(*window)->selectRow(0);
        QVERIFY(Access::action(*window, "updateRecordAct")->isEnabled());

        QString shown;
        answerEditor(QStringLiteral("Desk lamp"), QStringLiteral("Study"), ok, &shown);
        Access::action(*window, "updateRecordAct")->trigger();
        HW_WAIT_FOR_SEARCH_END(Access::model(*window));
        QVERIFY(TestSupport::allModalsAnswered());
        QCOMPARE(shown, QStringLiteral("Lamp"));
        QCOMPARE(itemName(1), ok ? QStringLiteral("Desk lamp") : QStringLiteral("Lamp"));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM items")), 1);
        QCOMPARE(browserRows(*window).contains(QStringLiteral("Study")), ok);
        // Cancel leaves the selection alone; an accepted edit re-reads the table.
        QCOMPARE(Access::tableView(*window)->currentIndex().isValid(), !ok);
    }

    void cancelledUpdateKeepsTheFileUnmodified()
    {
        exec(QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (1, 'Lamp', 1)"));
        Access::model(*window)->select();
        HW_WAIT_FOR_SEARCH(Access::model(*window));
        Access::tableView(*window)->selectRow(0);
        // The cancelled edit must add neither the new name nor the "Nowhere" location; the
        // location count stays at one.
        answerEditor(QStringLiteral("Changed"), QStringLiteral("Nowhere"), false);
        Access::action(*window, "updateRecordAct")->trigger();
        HW_WAIT_FOR_SEARCH_END(Access::model(*window));
        QVERIFY(!Access::fileModified(*window));
        QCOMPARE(itemName(1), QStringLiteral("Lamp"));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM locations")), 1);
    }

    void failedAddKeepsTheEditorOpen()
    {
        // The trigger makes every insert into items fail with the message "full", so accepting the
        // editor reports an error instead of saving.
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'full'); END"));
        QString message;
        answerEditor(QStringLiteral("Bicycle"), QString(), true);
        // The three queued answers are used in order: the editor accepted with Bicycle, the
        // critical box, then the same editor again, which is cancelled.
        TestSupport::answerNextModal([&message](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            QCOMPARE(box->icon(), QMessageBox::Critical);
            message = box->text();
            TestSupport::clickButton(box, QMessageBox::Ok);
        });
        // Still the editor, with the name typed: give up.
        TestSupport::answerNextModal([](QWidget *modal) {
            QCOMPARE(modal->findChild<QLineEdit *>(QStringLiteral("itemnameLE"))->text(), QStringLiteral("Bicycle"));
            modal->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
        });
        Access::action(*window, "addRecordAct")->trigger();
        HW_WAIT_FOR_SEARCH_END(Access::model(*window));
        QVERIFY(TestSupport::allModalsAnswered());
        QVERIFY2(message.contains(QLatin1String("full")), qPrintable(message));
        QVERIFY(!Access::fileModified(*window));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM items")), 0);
        // Waits for the model again before its row count is read.
        HW_WAIT_FOR_SEARCH(Access::model(*window));
        QCOMPARE(Access::model(*window)->rowCount(), 0);
    }
};

QTEST_MAIN(TestMainWindowEditor)
#include "test_mainwindow_editor.moc"
