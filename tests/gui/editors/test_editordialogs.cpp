/*
 * Qt Test cases that drive the search, column chooser, location add/rename and location delete
 * dialogs against a newly created inventory. Before each test, init() builds a fresh document,
 * seeds locations and items, and waits for the item model's first search. Each test either shows a
 * dialog and clicks its buttons, or queues an answer with TestSupport::answerNextModal before
 * exec(), or before a click that raises a message box. Results are read back through the model's
 * filter and rows, through plain SQL via column(), and through the document's modified flag and
 * signals. cleanup() fails the test if any queued answer went unused.
 */
#include "inventory/inventory.h"
#include "inventory/itemmodel.h"
#include "common/itemfields.h"
#include "gui/editors/columnschecker.h"
#include "inventory/detailsvalues.h"
#include "gui/editors/deletelocationform.h"
#include "gui/editors/locationform.h"
#include "gui/editors/searchform.h"
#include "support/inventory.h"
#include "support/modal.h"
#include "support/result.h"
#include "support/statementlog.h"
#include "storedlists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using TestSupport::exec;

// Runs the statement on the default connection and returns the first field of each row as text. It
// returns an empty list when there are no rows or the query fails.
QStringList column(const QString &statement)
{
    QStringList values;
    QSqlQuery q(statement);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// Looks the button up by object name, not by its text, so it still works when the visible text
// changes. It returns null when there is no such child.
QPushButton *button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

// Matches on the visible text and returns the first match, or null if none matches. Callers that
// dereference the result fail when the wording changes.
QRadioButton *radio(QWidget *dialog, const QString &text)
{
    for (QRadioButton *r : dialog->findChildren<QRadioButton *>()) {
        if (r->text() == text)
            return r;
    }
    return nullptr;
}

QStringList comboItems(QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Answers the next message box and keeps its title and text.
struct MessageSeen {
    QString title, text;
};
// Fails the test if the next modal is not a QMessageBox. Otherwise it records the box's title and
// text, then dismisses it with Ok.
void answerMessage(MessageSeen *seen)
{
    TestSupport::answerNextModal([seen](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY2(box, "expected a message box");
        seen->title = box->windowTitle();
        seen->text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

// Each private slot runs between init() and cleanup(), so every test starts from the same seeded
// data.
class TestEditorDialogs : public QObject
{
    Q_OBJECT

    // The open inventory, as the main window holds it, and its item model.
    std::unique_ptr<Inventory> doc;
    // Taken from doc in init() and cleared in cleanup() before doc is destroyed.
    ItemTableModel *model = nullptr;

    // Waits for the model's pending search first. If the wait fails, it returns a single "error:
    // ..." entry, so a QCOMPARE shows the reason. Otherwise it returns the item names of all rows,
    // sorted so that row order does not matter.
    QStringList modelNames()
    {
        QString why;
        if (!TestSupport::waitForSearch(model, &why))
            return {QStringLiteral("error: ") + why};
        QStringList names;
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->record(r).value(ItemFields::ItemName).toString();
        names.sort();
        return names;
    }

private slots:
    // Clears modal answers left over from an earlier test before anything can raise a dialog.
    void init()
    {
        TestSupport::resetModals();
        doc = std::make_unique<Inventory>();
        const Result created = doc->create();
        QVERIFY2(created, qPrintable(created.error()));
        // Locations 2 and 4 share the name Attic, to test same-named locations. Location 3 holds
        // an apostrophe, which must survive SQL quoting. The tests expect location ids 1 to 4, so
        // location 1 comes with the created document.
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertLocation(3, QStringLiteral("O'Brien's shed"));
        TestSupport::insertLocation(4, QStringLiteral("Attic"));
        TestSupport::insertItem(1, QStringLiteral("Hamster cage"), 2);
        TestSupport::insertItem(2, QStringLiteral("GRAHAM print"), 3);
        TestSupport::insertItem(3, QStringLiteral("Lamp"), 1);
        // The manufacturers Acme and acme differ only in case. The purchase dates fall on
        // 2010-01-01, 2010-12-31 and 2011-01-01, so an inclusive 2010 range picks exactly the
        // first two items.
        exec(QStringLiteral("UPDATE items SET manufacturer = 'Acme', purchaseDate = '2010-01-01' WHERE id = 1"));
        exec(QStringLiteral("UPDATE items SET manufacturer = 'acme', purchaseDate = '2010-12-31' WHERE id = 2"));
        exec(QStringLiteral("UPDATE items SET manufacturer = 'Acme', purchaseDate = '2011-01-01' WHERE id = 3"));
        model = doc->model();
        QVERIFY_RESULT(model->select());
        HW_WAIT_FOR_SEARCH(model);
    }
    void cleanup()
    {
        // Fails the test if a queued answer was never consumed, meaning a message box the test
        // expected never appeared.
        QVERIFY2(TestSupport::allModalsAnswered(), "an expected message box did not appear");
        model = nullptr;
        doc.reset();
    }

    void searchFormShowsTheKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("choices");
        // Only kinds 2 and 4 expect choices, since the seed data holds no other searchable values.
        // Attic is listed once although two locations bear that name. Acme and acme are both
        // listed.
        const QStringList none;
        QTest::newRow("1") << 1 << "Search by Item Name" << "Enter item name to search for:" << none;
        QTest::newRow("2") << 2 << "Search by Location" << "Enter location to search for:"
                           << QStringList{"Attic", "O'Brien's shed"};
        QTest::newRow("3") << 3 << "Search by Description" << "Enter description to search for:" << none;
        QTest::newRow("4") << 4 << "Search by Manufacturer" << "Enter manufacturer to search for:"
                           << QStringList{"Acme", "acme"};
        QTest::newRow("5") << 5 << "Search by Model" << "Enter model to search for:" << none;
        QTest::newRow("6") << 6 << "Search by Serial number" << "Enter serial number to search for:" << none;
        QTest::newRow("7") << 7 << "Search by Purchased Date Name" << "Enter purchased range to search for:" << none;
        QTest::newRow("8") << 8 << "Search by Purchase price" << "Enter purchase price to search for:" << none;
        QTest::newRow("9") << 9 << "Search by Category price" << "Enter category to search for:" << none;
        QTest::newRow("10") << 10 << "Search by Purchased From price" << "Enter purchased from to search for:"
                            << none;
    }
    void searchFormShowsTheKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, prompt);
        QFETCH(QStringList, choices);
        SearchForm form(kind, model);
        QCOMPARE(form.windowTitle(), title);
        QCOMPARE(form.findChild<QLabel *>()->text(), prompt);
        QCOMPARE(button(&form, "okButton")->text(), QStringLiteral("Ok"));
        QCOMPARE(button(&form, "closeButton")->text(), QStringLiteral("Cancel"));
        // True for kind 1 only. The other kinds have a combo, or for kind 7, date edits whose own
        // inner line edits raise the count.
        QCOMPARE(form.findChildren<QLineEdit *>().size() == 1 && !form.findChild<QComboBox *>(), kind == 1);
        const QList<QDateEdit *> dates = form.findChildren<QDateEdit *>();
        // Kind 7 is a date range: two date edits, both starting at today.
        if (kind == 7) {
            QCOMPARE(dates.size(), 2);
            for (QDateEdit *d : dates) {
                QCOMPARE(d->date(), QDate::currentDate());
                QCOMPARE(d->displayFormat(), QStringLiteral("yyyy-MM-dd"));
            }
        } else {
            QVERIFY(dates.isEmpty());
        }
        if (auto *combo = form.findChild<QComboBox *>()) {
            QVERIFY(combo->isEditable());
            form.show();
            // The list must still be empty after show(). It is filled only when the list is
            // opened.
            QVERIFY2(combo->count() == 0, "the list was read before it was opened");
            HW_OPEN_LIST(combo);
            QCOMPARE(comboItems(combo), choices);
            // Opening the list selects nothing, so the typed text starts empty.
            QCOMPARE(combo->currentText(), QString());
        } else {
            QVERIFY(kind == 1 || kind == 7);
        }
    }

    // Many locations and distinct values: the dialog reads nothing until its
    // list is opened; then every location name, and values up to the cap.
    void searchFormListsWaitUntilOpened_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("listed");
        constexpr int values = 4000;
        // The 3000 added locations repeat the names "room 0" to "room 999", giving 1000 distinct
        // names. Adding Attic and O'Brien's shed gives 1002. The location list is not cut to the
        // cap.
        QTest::newRow("location") << 2 << 1000 + 2; // the distinct names, with the two of init()
        for (int kind : {3, 4, 5, 6, 8, 9, 10})
            QTest::newRow(qPrintable(QString::number(kind))) << kind << qMin(values, DetailsValues::storedValuesLimit);
    }
    void searchFormListsWaitUntilOpened()
    {
        QFETCH(int, kind);
        QFETCH(int, listed);
        QSqlDatabase db = QSqlDatabase::database();
        QVERIFY(db.transaction());
        // Location ids 10 to 3009 give 3000 rows.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 3009)"
                            " INSERT INTO locations (id, location) SELECT i, 'room ' || (i % 1000) FROM n"));
        // Item ids 10 to 4009 give 4000 rows. Each row has a different value in every text field
        // and spreads over the new locations through 10 + i % 3000.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 4009)"
                            " INSERT INTO items (id, itemName, locationId, description, manufacturer, modelName,"
                            " serialNumber, purchasedPrice, category, purchasedFrom)"
                            " SELECT i, 'item ' || i, 10 + i % 3000, 'd' || i, 'm' || i, 'x' || i, 's' || i, i,"
                            " 'c' || i, 'f' || i FROM n"));
        QVERIFY2(db.commit(), qPrintable(db.lastError().text()));

        // Tracing starts after the seed commit, so only statements run while the dialog is built
        // and opened are logged.
        TestSupport::StatementLog log;
        QVERIFY2(log.isActive(), "the statements of the connection cannot be traced");
        SearchForm form(kind, model);
        EditorTests::ReaderLog readerLog(&form);
        form.show();
        auto *combo = form.findChild<QComboBox *>();
        QVERIFY(combo);
        QCOMPARE(combo->count(), 0);
        HW_OPEN_LIST(combo);
        QCOMPARE(combo->count(), listed);
        QVERIFY2(readerLog.isActive(), "the list reader's statements cannot be traced");
        // The reader may fetch at most one row past what it shows. For locations, that is 1003
        // rows.
        QVERIFY2(readerLog->rowsRead(QStringLiteral("SELECT DISTINCT")) <= listed + 1, qPrintable(readerLog->report()));
        // The window's own connection reads no list.
        QVERIFY2(log.statements().isEmpty(), qPrintable(log.report()));
        QCOMPARE(combo->currentText(), QString());
    }

    // A value beyond the list's cap is found by typing its start.
    void searchFormCompletesBeyondTheList()
    {
        QSqlDatabase db = QSqlDatabase::database();
        QVERIFY(db.transaction());
        // printf pads the numbers to four digits, giving 2000 distinct values from "maker 0010" to
        // "maker 2009". Together with Acme, acme and Zest, that makes 2003 distinct manufacturers,
        // so a capped list cannot show them all.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 2009)"
                            " INSERT INTO items (id, itemName, locationId, manufacturer)"
                            " SELECT i, 'item ' || i, 1, printf('maker %04d', i) FROM n"));
        exec(QStringLiteral("INSERT INTO items (id, itemName, locationId, manufacturer) VALUES (3000, 'Kettle', 1, 'Zest')"));
        QVERIFY2(db.commit(), qPrintable(db.lastError().text()));
        // Reselects so the model sees the rows inserted above.
        QVERIFY_RESULT(model->select());
        HW_WAIT_FOR_SEARCH(model);

        SearchForm form(4, model);
        form.show();
        // Waits until the window is active, so the typed keys reach it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *combo = form.findChild<QComboBox *>();
        QVERIFY(combo);
        HW_OPEN_LIST(combo);
        QCOMPARE(combo->count(), DetailsValues::storedValuesLimit);
        // Zest is not among the values that were listed.
        QCOMPARE(combo->findText(QStringLiteral("Zest")), -1);
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        QTest::keyClicks(combo, QStringLiteral("ZE"));
        // QTRY_COMPARE retries until the completion appears or the timeout passes.
        QTRY_COMPARE(EditorTests::offered(combo), QStringList{QStringLiteral("Zest")});
        QVERIFY(EditorTests::chooseCompletion(combo, QStringLiteral("Zest")));
        button(&form, "okButton")->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // Only Kettle has the manufacturer Zest, so the filter leaves that one row.
        QCOMPARE(modelNames(), QStringList{QStringLiteral("Kettle")});
    }

    void searchFormOkFilters()
    {
        {
            SearchForm form(1, model);
            form.show();
            // "HAM" matches regardless of case and anywhere in the name. It finds GRAHAM print and
            // Hamster cage but not Lamp.
            QTest::keyClicks(form.findChild<QLineEdit *>(), QStringLiteral("HAM"));
            button(&form, "okButton")->click();
            QCOMPARE(form.result(), int(QDialog::Accepted));
            QCOMPARE(modelNames(), QStringList({QStringLiteral("GRAHAM print"), QStringLiteral("Hamster cage")}));
        }
        {
            SearchForm form(2, model);
            form.show();
            auto *combo = form.findChild<QComboBox *>();
            HW_OPEN_LIST(combo);
            // The list holds Attic and O'Brien's shed, so index 1 picks O'Brien's shed. Only
            // GRAHAM print is stored there.
            combo->setCurrentIndex(1); // picked from the list
            button(&form, "okButton")->click();
            QCOMPARE(modelNames(), QStringList({QStringLiteral("GRAHAM print")}));
        }
        {
            SearchForm form(7, model);
            form.show();
            const QList<QDateEdit *> dates = form.findChildren<QDateEdit *>();
            dates.at(0)->setDate(QDate(2010, 1, 1));
            dates.at(1)->setDate(QDate(2010, 12, 31));
            button(&form, "okButton")->click();
            // Both ends of the range are included. 2010-12-31 passes and 2011-01-01 does not.
            QCOMPARE(model->filter(), QStringLiteral("purchaseDate>='2010-01-01' AND purchaseDate<='2010-12-31'"));
            QCOMPARE(modelNames(), QStringList({QStringLiteral("GRAHAM print"), QStringLiteral("Hamster cage")}));
        }
    }

    // A search the database refuses says why, keeps the dialog open and the
    // previous filter in force; a corrected search then works.
    void searchFormRefusedSearchKeepsTheFilter()
    {
        model->setFilter(QStringLiteral("itemName = 'Lamp'"));
        QCOMPARE(modelNames(), QStringList({QStringLiteral("Lamp")}));
        SearchForm form(1, model);
        form.show();
        // 17000 euro signs make 51000 bytes in UTF-8, and the database refuses the search as a
        // pattern too complex.
        form.findChild<QLineEdit *>()->setText(QString(17000, QChar(0x20AC)));
        MessageSeen seen;
        answerMessage(&seen);
        button(&form, "okButton")->click();
        // The message box must have appeared during the click itself.
        QVERIFY(TestSupport::allModalsAnswered());
        QVERIFY2(seen.text.contains(QLatin1String("pattern too complex")), qPrintable(seen.text));
        // The dialog is neither closed nor accepted, so the text can be corrected in place.
        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(model->filter(), QStringLiteral("itemName = 'Lamp'"));
        QCOMPARE(modelNames(), QStringList({QStringLiteral("Lamp")}));

        // The same dialog instance must work once the text is valid.
        form.findChild<QLineEdit *>()->setText(QStringLiteral("cage"));
        button(&form, "okButton")->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(modelNames(), QStringList({QStringLiteral("Hamster cage")}));
    }

    void searchFormCancelKeepsTheFilter()
    {
        model->setFilter(QStringLiteral("id = 3"));
        SearchForm form(4, model);
        form.show();
        // Typing alone changes nothing. Only Ok applies a filter.
        QTest::keyClicks(form.findChild<QComboBox *>()->lineEdit(), QStringLiteral("acme"));
        button(&form, "closeButton")->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(model->filter(), QStringLiteral("id = 3"));
    }

    void columnsCheckerTicksVisibleColumns()
    {
        QTableView view;
        view.setModel(model);
        for (int c = 0; c < ItemFields::ColumnCount; ++c)
            view.setColumnHidden(c, c == 0 || c == 3 || c > 9);
        view.setColumnHidden(13, false);
        ColumnsChecker dialog(&view);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Show/Hide Columns"));
        const QList<QCheckBox *> boxes = dialog.findChildren<QCheckBox *>();
        // Column 0 gets no box, so boxes 0 to 29 stand for fields 1 to 30.
        QCOMPARE(boxes.size(), 30);
        auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
        QVERIFY(grid);
        const auto positionOf = [grid](QWidget *widget) {
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
            return QPoint(column, row);
        };
        for (int i = 0; i < 30; ++i) {
            QCOMPARE(boxes.at(i)->text(), QString::fromLatin1(ItemFields::field(i + 1).caption));
            // Box i ticks when field i + 1 is visible. For example, box 12 (field 13) is ticked
            // and box 2 (field 3) is not.
            QCOMPARE(boxes.at(i)->isChecked(), (i + 1 <= 9 && i + 1 != 3) || i + 1 == 13);
            // Ten boxes a column, fields 1 to 10 in the first.
            QCOMPARE(positionOf(boxes.at(i)), QPoint(i / 10, i % 10));
        }
        // The buttons sit below an empty row, in the middle column.
        QCOMPARE(positionOf(dialog.findChild<QDialogButtonBox *>()), QPoint(1, 11));
    }

    void columnsCheckerOkAndCancel_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("cancel") << false;
        QTest::newRow("ok") << true;
    }
    void columnsCheckerOkAndCancel()
    {
        QFETCH(bool, accept);
        QTableView view;
        view.setModel(model);
        view.setColumnHidden(0, true);
        ColumnsChecker dialog(&view);
        dialog.show();
        for (QCheckBox *box : dialog.findChildren<QCheckBox *>())
            box->setChecked(false);
        // Index 29 is field 30, the only column left ticked.
        dialog.findChildren<QCheckBox *>().at(29)->setChecked(true);
        TestSupport::clickButton(&dialog, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        QCOMPARE(dialog.result(), int(accept ? QDialog::Accepted : QDialog::Rejected));
        // Column 0 has no box, so it stays hidden on both Ok and Cancel.
        QVERIFY(view.isColumnHidden(0));
        for (int c = 1; c <= 29; ++c)
            QCOMPARE(view.isColumnHidden(c), accept);
        QVERIFY(!view.isColumnHidden(30));
    }

    void columnsCheckerEscapeRejects()
    {
        QTableView view;
        view.setModel(model);
        ColumnsChecker dialog(&view);
        // exec() blocks, so the unticking and the Escape key press are queued to run inside the
        // modal loop.
        TestSupport::answerNextModal([](QWidget *modal) {
            for (QCheckBox *box : modal->findChildren<QCheckBox *>())
                box->setChecked(false);
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        // Nothing was applied, so the first field column is still visible.
        QVERIFY(!view.isColumnHidden(1));
    }

    void locationFormAdds()
    {
        // An id of -1 opens the dialog in add mode.
        LocationForm form(doc.get(), -1);
        QCOMPARE(form.windowTitle(), QStringLiteral("Add New Location"));
        QCOMPARE(form.findChild<QLabel *>()->text(), QStringLiteral("Enter new location:"));
        TestSupport::answerNextModal([](QWidget *modal) {
            QTest::keyClicks(modal->findChild<QLineEdit *>(), QStringLiteral("Tom's loft"));
            button(modal, "okButton")->click();
        });
        // The spy must exist before exec() so it catches the signal emitted while the dialog runs.
        QSignalSpy locationsChanged(doc.get(), &Inventory::locationsChanged);
        QCOMPARE(form.exec(), int(QDialog::Accepted));
        // Ids 1 to 4 are taken, so the new location gets id 5.
        QCOMPARE(column(QStringLiteral("SELECT location FROM locations WHERE id = 5")), QStringList({"Tom's loft"}));
        // Written by the document, which knows it changed.
        QVERIFY(doc->isModified());
        QCOMPARE(locationsChanged.count(), 1);
    }

    void locationFormRefusals_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Renaming to an existing name is not refused; locationFormRenames relies on that. The
        // duplicate check is covered only for adding.
        QTest::newRow("empty add") << -1 << QString() << QStringLiteral("Please provide location !");
        QTest::newRow("duplicate add") << -1 << QStringLiteral("O'Brien's shed")
                                       << QStringLiteral("This location is already exists!");
        QTest::newRow("empty rename") << 2 << QString() << QStringLiteral("Please provide location !");
    }
    void locationFormRefusals()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QStringList before = column(QStringLiteral("SELECT id || ':' || location FROM locations"));
        LocationForm form(doc.get(), id);
        form.show();
        auto *edit = form.findChild<QLineEdit *>();
        edit->setText(name);
        MessageSeen seen;
        answerMessage(&seen);
        button(&form, "okButton")->click();
        // Adding and renaming share one message title.
        QCOMPARE(seen.title, QStringLiteral("Add Location"));
        QCOMPARE(seen.text, message);
        // Closes as accepted after the message, writing nothing.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(column(QStringLiteral("SELECT id || ':' || location FROM locations")), before);
        QVERIFY(!doc->isModified());
    }

    void locationFormRenames()
    {
        LocationForm form(doc.get(), 3);
        // The rename dialog asks in the words of the add dialog.
        QCOMPARE(form.windowTitle(), QStringLiteral("Add New Location"));
        QCOMPARE(form.findChild<QLabel *>()->text(), QStringLiteral("Enter new location:"));
        form.show();
        auto *edit = form.findChild<QLineEdit *>();
        QCOMPARE(edit->text(), QStringLiteral("O'Brien's shed"));
        edit->setText(QStringLiteral("Attic"));
        button(&form, "okButton")->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // Renaming location 3 to Attic is accepted and leaves three locations with that name.
        QCOMPARE(column(QStringLiteral("SELECT id FROM locations WHERE location = 'Attic'")),
                 QStringList({"2", "3", "4"}));
    }

    void locationFormShowsDatabaseErrors_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("add") << -1;
        QTest::newRow("rename") << 2;
    }
    void locationFormShowsDatabaseErrors()
    {
        QFETCH(int, id);
        // The triggers abort every insert into and update of locations with the given text. This
        // makes the write fail in both add and rename mode.
        exec(QStringLiteral("CREATE TRIGGER noAdd BEFORE INSERT ON locations BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
        exec(QStringLiteral("CREATE TRIGGER noRename BEFORE UPDATE ON locations BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
        const QStringList before = column(QStringLiteral("SELECT id || ':' || location FROM locations"));
        LocationForm form(doc.get(), id);
        form.show();
        form.findChild<QLineEdit *>()->setText(QStringLiteral("Cellar"));
        MessageSeen seen;
        answerMessage(&seen);
        button(&form, "okButton")->click();
        // The message carries the database's own error text.
        QVERIFY2(seen.text.contains(QStringLiteral("disk says no")), qPrintable(seen.text));
        // Unlike a refused name, a failed write leaves the dialog not accepted.
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(column(QStringLiteral("SELECT id || ':' || location FROM locations")), before);
    }

    void locationFormCancelWritesNothing()
    {
        LocationForm form(doc.get(), -1);
        form.show();
        form.findChild<QLineEdit *>()->setText(QStringLiteral("Cellar"));
        button(&form, "closeButton")->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
        // The count matches the four locations seeded in init(), so nothing was added.
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM locations")), QStringList({"4"}));
    }

    void deleteFormOffersChoices()
    {
        DeleteLocationForm form(doc.get(), 3);
        QCOMPARE(form.windowTitle(), QStringLiteral("Delete Selected Location"));
        // The name is shown in double quotes, with its apostrophe intact.
        QCOMPARE(form.findChild<QLabel *>()->text(), QStringLiteral("Delete \"O'Brien's shed\" location?"));
        QVERIFY(radio(&form, QStringLiteral("Keep all items as unassigned"))->isChecked());
        QVERIFY(radio(&form, QStringLiteral("Delete all items")));
        QVERIFY(radio(&form, QStringLiteral("Re-assign all items to location:")));
        // Two locations are named Attic: both are offered, each with its own id.
        auto *choices = form.findChild<QComboBox *>();
        // Location 1 is not offered, and the two locations named Attic each keep their own id as
        // item data.
        QCOMPARE(comboItems(choices), QStringList({"Attic", "Attic"}));
        QCOMPARE(choices->itemData(0).toInt(), 2);
        QCOMPARE(choices->itemData(1).toInt(), 4);

        // The other location of the deleted one's name is another location; the deleted one is not offered.
        DeleteLocationForm attic(doc.get(), 2);
        // The list follows id order here: 3, then 4.
        QCOMPARE(comboItems(attic.findChild<QComboBox *>()), QStringList({"O'Brien's shed", "Attic"}));
        QCOMPARE(attic.findChild<QComboBox *>()->itemData(1).toInt(), 4);
    }

    void deleteFormWithoutOtherLocations()
    {
        // Only locations 1 and 2 remain, so there is nowhere to re-assign items. That option and
        // its list are left out.
        exec(QStringLiteral("DELETE FROM locations WHERE id IN (3, 4)"));
        DeleteLocationForm form(doc.get(), 2);
        QCOMPARE(form.findChildren<QRadioButton *>().size(), 2);
        QVERIFY(!form.findChild<QComboBox *>());
        form.show();
        button(&form, "okButton")->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // With the default keep choice, item 1 moves from location 2 to location 1.
        QCOMPARE(column(QStringLiteral("SELECT locationId FROM items WHERE id = 1")), QStringList({"1"}));
    }

    void deleteFormPolicies_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("target"); // row of the re-assign list
        QTest::addColumn<QStringList>("items"); // "item id:location id" after deleting location 3
        // Keep moves item 2 to location 1. Delete removes item 2. Re-assign moves it to location 2
        // or 4, depending on the list row chosen.
        QTest::newRow("keep") << "Keep all items as unassigned" << 0 << QStringList{"1:2", "2:1", "3:1"};
        QTest::newRow("delete") << "Delete all items" << 0 << QStringList{"1:2", "3:1"};
        // Two locations are named Attic: the one picked gets the items.
        QTest::newRow("re-assign to the first Attic") << "Re-assign all items to location:" << 0
                                                      << QStringList{"1:2", "2:2", "3:1"};
        QTest::newRow("re-assign to the second Attic") << "Re-assign all items to location:" << 1
                                                       << QStringList{"1:2", "2:4", "3:1"};
    }
    void deleteFormPolicies()
    {
        QFETCH(QString, choice);
        QFETCH(int, target);
        QFETCH(QStringList, items);
        DeleteLocationForm form(doc.get(), 3);
        TestSupport::answerNextModal([choice, target](QWidget *modal) {
            // The list row is set even for keep and delete, where the expected results show it has
            // no effect.
            modal->findChild<QComboBox *>()->setCurrentIndex(target);
            radio(modal, choice)->click();
            button(modal, "okButton")->click();
        });
        QCOMPARE(form.exec(), int(QDialog::Accepted));
        QVERIFY(doc->isModified());
        QCOMPARE(column(QStringLiteral("SELECT id || ':' || locationId FROM items ORDER BY id")), items);
        // Location 3 is gone under every policy, while the others stay.
        QCOMPARE(column(QStringLiteral("SELECT id FROM locations ORDER BY id")), QStringList({"1", "2", "4"}));
    }

    void deleteFormFailureChangesNothing()
    {
        // The default keep choice has to update item 2's location, and this trigger aborts that
        // update.
        exec(QStringLiteral("CREATE TRIGGER noMove BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'items are locked'); END"));
        DeleteLocationForm form(doc.get(), 3);
        form.show();
        MessageSeen seen;
        answerMessage(&seen);
        button(&form, "okButton")->click();
        QCOMPARE(seen.title, QStringLiteral("Delete Location"));
        QVERIFY2(seen.text.contains(QStringLiteral("items are locked")), qPrintable(seen.text));
        QCOMPARE(form.result(), int(QDialog::Rejected));
        // Location 3 survives as well, so the location delete and the item move either both happen
        // or neither does.
        QCOMPARE(column(QStringLiteral("SELECT id FROM locations ORDER BY id")), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(column(QStringLiteral("SELECT locationId FROM items WHERE id = 2")), QStringList({"3"}));
        QVERIFY(!doc->isModified());
    }

    void deleteFormCancelChangesNothing()
    {
        DeleteLocationForm form(doc.get(), 3);
        form.show();
        radio(&form, QStringLiteral("Delete all items"))->click();
        button(&form, "closeButton")->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM items")), QStringList({"3"}));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM locations")), QStringList({"4"}));
    }

    // A language change runs the form's retranslation again, which puts back
    // the form's own title.
    void languageChangeRetranslatesTheForm()
    {
        QTableView view;
        view.setModel(model);
        SearchForm search(1, model);
        ColumnsChecker columns(&view);
        LocationForm location(doc.get(), -1);
        DeleteLocationForm deleteLocation(doc.get(), 2);
        for (QDialog *dialog : std::initializer_list<QDialog *>{&search, &columns, &location, &deleteLocation}) {
            // Checks first that the constructor set a title other than "Dialog", so the change is
            // visible.
            QVERIFY(dialog->windowTitle() != QLatin1String("Dialog"));
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(dialog, &change);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Dialog"));
        }
        // Retranslation keeps the button captions.
        QCOMPARE(button(&search, "okButton")->text(), QStringLiteral("Ok"));
        QCOMPARE(button(&location, "closeButton")->text(), QStringLiteral("Cancel"));
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test, with init() and
// cleanup() around it.
QTEST_MAIN(TestEditorDialogs)
#include "test_editordialogs.moc"
