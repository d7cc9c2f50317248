/*
 * Drives the main window's record browsing through MainWindowTestAccess: navigation and the
 * counter, the viewer pages, the fast filter, the location browser and its commands, field
 * searches, the column chooser and report sorting. Before each test, init clears settings and
 * calls openFixture. openFixture makes a new file in a fresh window, writes four items and three
 * locations straight into the default SQL connection with exec, and then reloads through
 * WindowView so the model and browser read them as a command would. WindowView wraps the window's
 * internals, and its settle waits for the model's newest search, so tests call it after any step
 * that starts a search and before they read rows. Dialogs are answered by callbacks queued with
 * answerNextModal before the command that opens them, and cleanup fails any test that leaves a
 * queued answer unused.
 */
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/viewertabs.h"
#include "common/constants.h"
#include "common/itemfields.h"
#include "support/inventory.h"
#include "support/images.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include "inventory/itemmodel.h"
#include <QHeaderView>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionHeader>
#include <QTemporaryDir>
#include <QtTest>

// The window's inner state as the checks below look at it.
struct WindowView {
    using A = MainWindowTestAccess;
    // Bound once when the view is made, so a view must be dropped before its window; the fixture
    // resets the two in that order.
    MainWindow &w;

    QTableView *table() const { return A::tableView(w); }
    ItemTableModel *model() const { return A::model(w); }
    QListWidget *locations() const { return A::locationList(w); }
    QLineEdit *fastFilterEdit() const { return A::fastFilterEdit(w); }
    QString info() const { return A::recordInfo(w); }
    bool modified() const { return A::fileModified(w); }
    void setModified(bool modified) { A::setModified(w, modified); }
    QGeneralTab *general() const { return A::generalTab(w); }
    QPictureTab *picture() const { return A::pictureTab(w); }
    QWarrantyTab *warranty() const { return A::warrantyTab(w); }
    QAction *action(const char *name) const { return A::action(w, name); }
    void updateTabs() { A::updateTabs(w); }
    void updateInfo() { A::updateInfo(w); }
    void updateHeader() { A::updateHeader(w); }
    void updateLocations() { A::updateLocations(w); }
    void closeFile() { A::closeFile(w); }
    void refresh() { A::refreshView(w); }

    // After rows were written behind the model's back: read them again as a
    // command that changed data would.
    void reload()
    {
        // The model re-reads first, then the browser is rebuilt from the locations table, then the
        // view is refreshed; settle comes last because select starts a search that the later
        // checks must see ended.
        model()->select();
        updateLocations();
        refresh();
        settle();
    }

    // The table has read the rows of its newest search.
    void settle() { HW_WAIT_FOR_SEARCH_END(model()); }

    // What the viewer's picture page shows once its picture is decoded.
    QPixmap shownPicture() const
    {
        // Polls for up to 10 s. On time-out it only warns and still returns whatever pixmap the
        // label holds, so a check made while decoding is unfinished sees an empty picture.
        QPictureTab *tab = picture();
        if (!QTest::qWaitFor([tab] { return !tab->isDecoding(); }, 10000))
            qWarning("the viewer's picture was not decoded within 10 s");
        return tab->pictureValue->pixmap();
    }
    // Why the picture shown is not one of `source`'s size fitted to its page.
    QString notFitted(const QSize &source) const
    {
        // Uses the picture's device-independent size against the label's contents rectangle, so a
        // high-DPI pixmap is judged in the units of the page; callers treat an empty answer as
        // fitted.
        const QLabel *label = picture()->pictureValue;
        return TestSupport::notFitted(shownPicture().deviceIndependentSize().toSize(), source,
                                      label->contentsRect().size());
    }

    // Scans the rows the model reports, top to bottom, and returns the first whose item name
    // matches; -1 when none does.
    int rowOf(const QString &name) const
    {
        for (int r = 0; r < model()->rowCount(); ++r) {
            if (model()->record(r).value(ItemFields::ItemName).toString() == name)
                return r;
        }
        return -1;
    }

    // Sorted, so a comparison holds whatever order the table is sorted in.
    QStringList names() const
    {
        QStringList found;
        for (int r = 0; r < model()->rowCount(); ++r)
            found << model()->record(r).value(ItemFields::ItemName).toString();
        found.sort();
        return found;
    }
};

namespace {

// Prepares one statement on the default connection and binds `values` in order to its ? marks. A
// failed QVERIFY2 returns from this helper only, and the calling test goes on to its own checks.
void exec(const QString &statement, const QVariantList &values = {})
{
    QSqlQuery q;
    QVERIFY2(q.prepare(statement), qPrintable(q.lastError().text()));
    for (const QVariant &value : values)
        q.addBindValue(value);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// The location id of item `id`; -1 when the item is gone.
int locationOfItem(int id)
{
    // Also -1 when the query cannot run; an item whose location is NULL reads as 0, since toInt of
    // a null value gives 0.
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT locationId FROM items WHERE id = ?"));
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

// The name of location `id`; empty when it is gone.
QString locationName(int id)
{
    // Also empty when the query cannot run.
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT location FROM locations WHERE id = ?"));
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// -1 only when the count query yields no row.
int itemCount()
{
    QSqlQuery q(QStringLiteral("SELECT COUNT(*) FROM items"));
    return q.next() ? q.value(0).toInt() : -1;
}

// Answers the next message box (a failure report) with Ok and keeps its text.
void answerFailureMessage(QString *text)
{
    // The modal must be a QMessageBox. Its text is copied through `text` and Ok clicked, so the
    // caller's string has to live until the box is answered.
    TestSupport::answerNextModal([text](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY2(box, "expected a message box");
        *text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
}

// Every fixture item in sorted order, the same order WindowView::names returns, so the two compare
// directly.
const QStringList allItems{"GRAHAM print", "Hamster cage", "Lamp", "Tom's radio"};

// Keeps what a header has its style paint for each section: the label's
// text, and whether a sort arrow comes with it.
class HeaderRecorder : public QProxyStyle
{
public:
    // One section's record: the label text it last painted, and whether a sort arrow was painted
    // for it since the map was last cleared.
    struct Painted {
        QString text;
        bool arrow = false;
    };
    // mutable because the style's draw methods are const; keyed by section number, it only grows
    // until a test clears it.
    mutable QHash<int, Painted> sections;

    // Records each header label's text as it is painted, then paints exactly as the base style
    // would.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
        if (header && element == CE_HeaderLabel)
            sections[header->section].text = header->text;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Sets a section's arrow flag when its sort arrow is painted; nothing here resets the flag,
    // only clearing the whole map does.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
        if (header && element == PE_IndicatorHeaderArrow)
            sections[header->section].arrow = true;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

// Owns one window and its view per test: init builds both through openFixture, and cleanup drops
// the view before the window it refers to.
class TestMainWindowRecords : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> window;
    // Holds a reference into *window, so it is reset first wherever both are reset.
    std::unique_ptr<WindowView> w;

    // A new file with four items in three named locations, one of them
    // awkwardly named like the browser's first row.
    void openFixture()
    {
        // A new file in a new window; settle waits out the empty file's first search before rows
        // are written behind the model's back.
        window = std::make_unique<MainWindow>();
        w = std::make_unique<WindowView>(WindowView{*window});
        w->action("newFileAct")->trigger();
        w->settle();
        // Location 1 is not inserted here, so Lamp, at locationId 1, lies outside the three listed
        // locations. Location 4 takes the name of the browser's first row, and Tom's radio is put
        // there. Names with quotes are bound as values.
        exec(QStringLiteral("INSERT INTO locations (id, location) VALUES (2, 'Attic'), (3, ?), (4, '- Show All -')"),
             {QStringLiteral("O'Brien's shed")});
        // Hamster cage fills the general fields; GRAHAM print fills the warranty fields, leaves
        // city empty and carries an 8×4 PNG as its picture.
        exec(QStringLiteral("INSERT INTO items (id, itemName, locationId, description, manufacturer, modelName,"
                            " serialNumber, category, totalPrice) VALUES (1, 'Hamster cage', 2, 'Wire cage',"
                            " 'Pets Inc', 'HC-2', 'SN1', 'Pets', '120')"));
        exec(QStringLiteral("INSERT INTO items (id, itemName, locationId, companyName, address, city, state,"
                            " zipCode, phoneNumber, websiteUrl, policyNumber, picture)"
                            " VALUES (2, 'GRAHAM print', 3, 'Acme Co', '1 Main St', '', 'NY', '10001',"
                            " '555-0100', 'acme.example', 'P-7', ?)"),
             {TestSupport::pngBytes(QSize(8, 4))});
        exec(QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (3, ?, 4), (4, 'Lamp', 1)"),
             {QStringLiteral("Tom's radio")});
        // Without this the model and browser would not show the rows just written.
        w->reload();
        QCOMPARE(w->model()->rowCount(), 4);
    }

private slots:
    void initTestCase()
    {
        TestSupport::isolateSettings(settingsDir.path());
    }

    void init()
    {
        // Cleared before every test, so column choices stored by one test never reach the next.
        QSettings().clear();
        TestSupport::resetModals();
        openFixture();
    }

    void cleanup()
    {
        // A queued answer still unused here means a dialog the test expected never appeared.
        QVERIFY2(TestSupport::allModalsAnswered(), "an expected dialog did not appear");
        w.reset();
        window.reset();
    }

    void navigation_data()
    {
        // -1 means no current row. The counter reads "current row + 1 of 4", or "0 of 4" with
        // none. Previous from no row stays without one, and a move past either end stays at that
        // end.
        QTest::addColumn<int>("start");   // current row before, -1 for none
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("text");
        QTest::newRow("none, first") << -1 << "moveFirstAct" << 0 << "1 of 4";
        QTest::newRow("none, previous") << -1 << "movePrevAct" << -1 << "0 of 4";
        QTest::newRow("none, next") << -1 << "moveNextAct" << 0 << "1 of 4";
        QTest::newRow("none, last") << -1 << "moveLastAct" << 3 << "4 of 4";
        QTest::newRow("first, previous") << 0 << "movePrevAct" << 0 << "1 of 4";
        QTest::newRow("first, next") << 0 << "moveNextAct" << 1 << "2 of 4";
        QTest::newRow("middle, previous") << 2 << "movePrevAct" << 1 << "2 of 4";
        QTest::newRow("last, next") << 3 << "moveNextAct" << 3 << "4 of 4";
        QTest::newRow("last, first") << 3 << "moveFirstAct" << 0 << "1 of 4";
    }
    void navigation()
    {
        QFETCH(int, start);
        QFETCH(QString, move);
        QFETCH(int, expected);
        QFETCH(QString, text);
        // With no selection the current index is invalid and its row is -1, which is what start
        // holds in that case.
        if (start >= 0)
            w->table()->selectRow(start);
        QCOMPARE(w->table()->currentIndex().row(), start);
        w->action(qPrintable(move))->trigger();
        QCOMPARE(w->table()->currentIndex().row(), expected);
        QCOMPARE(w->info(), text);
        // The General tab should show the current row's item name, or nothing when no row is
        // current.
        const QString shown = expected < 0 ? QString()
                                           : w->model()->record(expected).value(ItemFields::ItemName).toString();
        QCOMPARE(w->general()->itemNameValue->text(), shown);
        // The record commands follow the current row.
        QCOMPARE(w->action("deleteRecordAct")->isEnabled(), expected >= 0);
        QCOMPARE(w->action("updateRecordAct")->isEnabled(), expected >= 0);
    }

    // The row numbers count the rows whatever their order: row 1 shows "1",
    // not a sort arrow, with the table sorted either way.
    void rowNumbersCountTheRows()
    {
        // The recorder is set on the row-number header only. The guard takes it off again before
        // the recorder, a local, goes out of scope, because the header only points to it.
        HeaderRecorder recorder;
        QHeaderView *numbers = w->table()->verticalHeader();
        numbers->setStyle(&recorder);
        const auto restore = qScopeGuard([numbers] { numbers->setStyle(nullptr); });
        // Painting needs the window on screen, so the test waits until it is exposed.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            w->table()->sortByColumn(ItemFields::ItemName, order);
            w->settle();
            // The map is cleared before each forced repaint, so each sort order is judged only by
            // what it painted itself.
            recorder.sections.clear();
            numbers->viewport()->repaint();
            for (int r = 0; r < w->model()->rowCount(); ++r) {
                QVERIFY2(recorder.sections.contains(r), qPrintable(QStringLiteral("row %1 was not painted").arg(r + 1)));
                const HeaderRecorder::Painted painted = recorder.sections.value(r);
                // Row r must be labelled r + 1 in both orders, so the labels count positions, not
                // the items shown there.
                QCOMPARE(painted.text, QString::number(r + 1));
                QVERIFY2(!painted.arrow, qPrintable(QStringLiteral("row %1 shows a sort arrow").arg(r + 1)));
            }
        }
    }

    // On a file of 100,000 items the counter shows the true number, and Move
    // Last and Move Next go past the rows the model has read so far.
    void counterAndNavigationReachEveryItem()
    {
        // One transaction inserts ids 5 to 100000 with a recursive CTE: 99996 items, all in Attic
        // (id 2), each column from Description to Notes set to 'v<column> ' and the id. With the
        // fixture's four that makes 100000.
        QSqlDatabase db = QSqlDatabase::database();
        QVERIFY(db.transaction());
        QStringList columns, values;
        for (int c = ItemFields::Description; c <= ItemFields::Notes; ++c) {
            columns << QLatin1String(ItemFields::field(c).name);
            values << QStringLiteral("'v%1 ' || i").arg(c);
        }
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 5 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                            " INSERT INTO items (id, itemName, locationId, %1) SELECT i, 'item ' || i, 2, %2 FROM n")
                 .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
        QVERIFY2(db.commit(), qPrintable(db.lastError().text()));
        w->reload();
        HW_WAIT_FOR_SEARCH(w->model());
        QCOMPARE(w->info(), QStringLiteral("0 of 100000"));
        // Right after the search the model may hold at most one block of rows, while the counter
        // already counts all 100000.
        QVERIFY2(w->model()->cachedRows() <= ItemTableModel::blockRows,
                 qPrintable(QStringLiteral("the model holds %1 rows").arg(w->model()->cachedRows())));

        w->action("moveFirstAct")->trigger();
        QCOMPARE(w->info(), QStringLiteral("1 of 100000"));
        // Past the first screen the search read.
        const int firstRead = ItemTableModel::blockRows;
        // From row 0, blockRows + 10 steps end on row blockRows + 10, beyond the first block read;
        // the counter counts from 1, so it reads one more.
        for (int i = 0; i < firstRead + 10; ++i)
            w->action("moveNextAct")->trigger();
        QCOMPARE(w->table()->currentIndex().row(), firstRead + 10);
        QCOMPARE(w->info(), QStringLiteral("%1 of 100000").arg(firstRead + 11));

        // Newest first: the last item is the oldest one.
        w->action("moveLastAct")->trigger();
        // Hamster cage has the lowest id, 1, and so is the oldest item, ending last at row 99999.
        QCOMPARE(w->table()->currentIndex().row(), 99999);
        QCOMPARE(w->info(), QStringLiteral("100000 of 100000"));
        QCOMPARE(w->general()->itemNameValue->text(), QStringLiteral("Hamster cage"));
        // Next on the last row stays there.
        w->action("moveNextAct")->trigger();
        QCOMPARE(w->info(), QStringLiteral("100000 of 100000"));

        // 'item 9', 'item 90'..'item 99', ... 'item 90000'..'item 99999'.
        QTest::keyClicks(w->fastFilterEdit(), QStringLiteral("item 9"));
        w->settle();
        HW_WAIT_FOR_SEARCH(w->model());
        // SQLite's LIKE ignores case for ASCII, so this count must be 1 + 10 + 100 + 1000 + 10000
        // = 11111; 'item 19' does not match, because its 9 does not follow the space.
        QSqlQuery counted(QStringLiteral("SELECT COUNT(*) FROM items WHERE itemName LIKE '%item 9%'"));
        QVERIFY2(counted.next(), qPrintable(counted.lastError().text()));
        QCOMPARE(counted.value(0).toInt(), 11111);
        QCOMPARE(w->info(), QStringLiteral("0 of 11111"));
        w->action("moveLastAct")->trigger();
        QCOMPARE(w->info(), QStringLiteral("11111 of 11111"));
        // The last of the newest-first matches is the oldest one, item 9.
        QCOMPARE(w->general()->itemNameValue->text(), QStringLiteral("item 9"));

        w->locations()->setCurrentRow(1); // Attic: the fixture's one item and all new ones
        w->settle();
        HW_WAIT_FOR_SEARCH(w->model());
        // Attic holds Hamster cage and the 99996 new items, 99997 in all, with no row current yet.
        QCOMPARE(w->info(), QStringLiteral("0 of 99997"));

        // Dragging the scroll bar to its end, again and again, reaches the last item.
        // Scrolling the whole table, a page at a time, reaches the last item
        // and keeps only a bounded number of rows in memory.
        w->action("clearSearchAct")->trigger();
        w->settle();
        HW_WAIT_FOR_SEARCH(w->model());
        // Clear Search brings back the whole table, all 100000 rows.
        QCOMPARE(w->model()->rowCount(), 100000);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The first read of a search covers every row the table shows, and no more.
        for (const int height : {300, 900}) {
            window->resize(900, height);
            w->settle();
            const int rowHeight = w->table()->verticalHeader()->defaultSectionSize();
            const int shown = w->table()->viewport()->height();
            const int first = w->model()->screenRows();
            QVERIFY2(first * rowHeight >= shown && (first - 1) * rowHeight < shown,
                     qPrintable(QStringLiteral("%1 pixels of rows %2 high shown, %3 rows read first")
                                    .arg(shown)
                                    .arg(rowHeight)
                                    .arg(first)));
        }
        QScrollBar *bar = w->table()->verticalScrollBar();
        // The bound allows maxBlocks blocks plus one block more. The loop checks it at about 200
        // scroll positions spread over the bar's range.
        const int bound = (ItemTableModel::maxBlocks + 1) * ItemTableModel::blockRows;
        for (int value = 0; value < bar->maximum(); value += bar->maximum() / 200) {
            bar->setValue(value);
            // A forced repaint makes the view ask for the rows now in view, so each scroll
            // position really reads rows.
            w->table()->viewport()->repaint();
            QVERIFY2(w->model()->cachedRows() <= bound,
                     qPrintable(QStringLiteral("%1 rows held at scroll value %2").arg(w->model()->cachedRows()).arg(value)));
        }
        bar->setValue(bar->maximum());
        w->table()->viewport()->repaint();
        // A point two pixels above the viewport's bottom falls inside the last row shown, not past
        // it.
        const int lastShown = w->table()->rowAt(w->table()->viewport()->height() - 2);
        QCOMPARE(lastShown, 99999);
        QCOMPARE(w->model()->record(lastShown).value(ItemFields::ItemName).toString(), QStringLiteral("Hamster cage"));
        // A second column of the same row is checked too, so the whole row was read and not just
        // its name.
        QCOMPARE(w->model()->data(w->model()->index(lastShown, ItemFields::Description)).toString(),
                 QStringLiteral("Wire cage"));
        QVERIFY2(w->model()->cachedBlocks() <= ItemTableModel::maxBlocks, "more blocks held than the bound");
    }

    // With no file open the record slots leave everything as it is, and the
    // browser is empty.
    void nothingHappensWithoutAnOpenFile()
    {
        // A row is made current before the file closes, so the slots below would have something to
        // show if they did not check for an open file.
        w->table()->selectRow(0);
        w->closeFile();
        const QString sentinel = QStringLiteral("left as it was");
        // Each target gets a sentinel that a working slot would overwrite; an unchanged text shows
        // the slot did nothing.
        w->action("recordInfoAct")->setText(sentinel);
        w->general()->itemNameValue->setText(sentinel);
        w->warranty()->addressValue->setText(sentinel);
        w->updateInfo();
        w->updateHeader();
        w->updateTabs();
        QCOMPARE(w->info(), sentinel);
        QCOMPARE(w->general()->itemNameValue->text(), sentinel);
        QCOMPARE(w->warranty()->addressValue->text(), sentinel);

        // The closed file's locations went with it: nothing to pick.
        QCOMPARE(w->locations()->count(), 0);
        QVERIFY(!w->locations()->isEnabled());
        // Typing with no file open must leave the model without a filter.
        w->fastFilterEdit()->setText(QStringLiteral("ham"));
        w->settle();
        QCOMPARE(w->model()->filter(), QString());
        w->updateLocations();
        QCOMPARE(w->locations()->count(), 0);
    }

    void viewerShowsTheCurrentItem()
    {
        // Hamster cage has no picture and no warranty fields, so the picture page and the address
        // below stay empty.
        w->table()->selectRow(w->rowOf(QStringLiteral("Hamster cage")));
        QCOMPARE(w->general()->itemNameValue->text(), QStringLiteral("Hamster cage"));
        QCOMPARE(w->general()->locationValue->text(), QStringLiteral("Attic"));
        QCOMPARE(w->general()->descriptionValue->text(), QStringLiteral("Wire cage"));
        QCOMPARE(w->general()->manufacturerValue->text(), QStringLiteral("Pets Inc"));
        QCOMPARE(w->general()->modelValue->text(), QStringLiteral("HC-2"));
        QCOMPARE(w->general()->serialNumberValue->text(), QStringLiteral("SN1"));
        QCOMPARE(w->general()->categoryValue->text(), QStringLiteral("Pets"));
        QCOMPARE(w->general()->totalPriceValue->text(), QStringLiteral("120"));
        QVERIFY(w->shownPicture().isNull());
        QCOMPARE(w->warranty()->addressValue->text(), QString());

        w->table()->selectRow(w->rowOf(QStringLiteral("GRAHAM print")));
        QCOMPARE(w->general()->locationValue->text(), QStringLiteral("O'Brien's shed"));
        QCOMPARE(w->general()->descriptionValue->text(), QString());
        QCOMPARE(w->warranty()->companyNameValue->text(), QStringLiteral("Acme Co"));
        // The empty city is left out along with its comma.
        QCOMPARE(w->warranty()->addressValue->text(), QStringLiteral("1 Main St, NY, 10001"));
        QCOMPARE(w->warranty()->phoneNumberValue->text(), QStringLiteral("555-0100"));
        QCOMPARE(w->warranty()->websiteUrlValue->text(), QStringLiteral("acme.example"));
        QCOMPARE(w->warranty()->policyNumberValue->text(), QStringLiteral("P-7"));
        // Scaled to the page, its aspect ratio kept.
        QVERIFY2(w->notFitted(QSize(8, 4)).isEmpty(), qPrintable(w->notFitted(QSize(8, 4))));
        // Value labels are the ones with a sunken panel frame; the loop further down tells them
        // from captions by this style.
        for (QLabel *value : {w->general()->itemNameValue, w->warranty()->addressValue})
            QCOMPARE(value->frameStyle(), int(QFrame::Panel | QFrame::Sunken));

        // No current row: everything empty.
        w->table()->setCurrentIndex(QModelIndex());
        // With no current index, a refresh leaves the counter at 0 and every value label empty.
        w->refresh();
        QCOMPARE(w->info(), QStringLiteral("0 of 4"));
        const QList<QLabel *> values = w->general()->findChildren<QLabel *>() + w->warranty()->findChildren<QLabel *>();
        for (QLabel *value : values) {
            if (value->frameStyle() == int(QFrame::Panel | QFrame::Sunken))
                QCOMPARE(value->text(), QString());
        }
        QVERIFY(w->shownPicture().isNull());
    }

    // The table's statement names no picture column, whatever the filter or
    // sort; the rows carry none while the viewer still shows the stored one.
    void tableNeverReadsPictures()
    {
        // Waits for the newest search, then looks at the statement reading all rows and at every
        // row read, naming the step in any failure.
        const auto check = [this](const char *when) {
            HW_WAIT_FOR_SEARCH(w->model());
            const QString statement = w->model()->allRowsStatement();
            QVERIFY2(statement.contains(QLatin1String("FROM")), qPrintable(statement));
            // descriptionPicture and datePicture are other columns.
            QVERIFY2(!statement.contains(QRegularExpression(QStringLiteral("\\bpicture\\b"))),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(when), statement)));
            for (int r = 0; r < w->model()->rowCount(); ++r)
                QVERIFY2(w->model()->record(r).value(ItemFields::Picture).isNull(), when);
        };
        check("after open");
        // Sorting and filtering each start a new search, so each gets its own check of the
        // statement.
        w->table()->sortByColumn(ItemFields::ItemName, Qt::AscendingOrder);
        check("after a sort");
        QTest::keyClicks(w->fastFilterEdit(), QStringLiteral("graham"));
        w->settle();
        check("after a filter");
        QCOMPARE(w->names(), QStringList({"GRAHAM print"}));
        // The viewer still shows the stored picture at its fitted size, even though the row holds
        // none.
        w->table()->selectRow(0);
        QVERIFY2(w->notFitted(QSize(8, 4)).isEmpty(), qPrintable(w->notFitted(QSize(8, 4))));
    }

    void addressLine_data()
    {
        QTest::addColumn<QStringList>("parts"); // address, city, state, zip code
        QTest::addColumn<QString>("line");
        QTest::newRow("all four") << QStringList{"1 Main St", "Springfield", "IL", "62701"}
                                  << "1 Main St, Springfield, IL, 62701";
        QTest::newRow("no city") << QStringList{"1 Main St", "", "IL", "62701"} << "1 Main St, IL, 62701";
        QTest::newRow("only a city") << QStringList{"", "Springfield", "", ""} << "Springfield";
        QTest::newRow("all empty") << QStringList{"", "", "", ""} << "";
    }
    void addressLine()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, line);
        // Lamp, item 4, gets the four parts and is reloaded; empty parts are dropped from the line
        // together with their separators.
        exec(QStringLiteral("UPDATE items SET address = ?, city = ?, state = ?, zipCode = ? WHERE id = 4"),
             {parts.at(0), parts.at(1), parts.at(2), parts.at(3)});
        w->reload();
        w->table()->selectRow(w->rowOf(QStringLiteral("Lamp")));
        QCOMPARE(w->warranty()->addressValue->text(), line);
    }

    // Every stored form that is not a picture: bytes that do not decode, the
    // 0 a cleared picture leaves, and NULL.
    void undecodablePictureShowsNothing_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("not a picture") << QVariant(QByteArray("not a picture"));
        QTest::newRow("cleared") << QVariant(0);
        QTest::newRow("null") << QVariant();
    }
    void undecodablePictureShowsNothing()
    {
        QFETCH(QVariant, stored);
        // GRAHAM print gets the form under test; Hamster cage gets a real picture, so the label
        // starts out full.
        exec(QStringLiteral("UPDATE items SET picture = ? WHERE id = 2"), {stored});
        exec(QStringLiteral("UPDATE items SET picture = ? WHERE id = 1"), {TestSupport::pngBytes(QSize(8, 4))});
        w->reload();
        // Coming from an item with a picture, so the label has something to lose.
        w->table()->selectRow(w->rowOf(QStringLiteral("Hamster cage")));
        QVERIFY(!w->shownPicture().isNull());
        w->table()->selectRow(w->rowOf(QStringLiteral("GRAHAM print")));
        QCOMPARE(w->general()->itemNameValue->text(), QStringLiteral("GRAHAM print"));
        // Moving to an item whose picture cannot be shown must empty the label, not keep the
        // previous picture.
        QVERIFY(w->shownPicture().isNull());
    }

    void deleteRecord_data()
    {
        // Yes deletes; No and Cancel keep the item. Only Cancel keeps the Attic filter, the
        // current row and the browser row; Yes and No both end with every item listed and none
        // current.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("filterKept");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true << false;
        QTest::newRow("no") << int(QMessageBox::No) << false << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << true;
    }
    void deleteRecord()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        QFETCH(bool, filterKept);
        // Attic lists only Hamster cage, so row 0 is the item to delete.
        w->locations()->setCurrentRow(1); // Attic
        w->settle();
        const QString filter = w->model()->filter();
        QVERIFY(!filter.isEmpty());
        QCOMPARE(w->names(), QStringList({"Hamster cage"}));
        w->table()->selectRow(0);
        // Cleared, so the flag afterwards tells whether this delete marked the file changed.
        w->setModified(false);

        QString title, text;
        // A warning whose default button is Yes and whose escape button is Cancel; `answer` is the
        // button clicked.
        TestSupport::answerNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
            QCOMPARE(box->escapeButton(), box->button(QMessageBox::Cancel));
            TestSupport::clickButton(box, answer);
        });
        w->action("deleteRecordAct")->trigger();
        w->settle();
        QCOMPARE(title, QStringLiteral("Delete Item"));
        QCOMPARE(text, QStringLiteral("Do you want to delete item?"));

        // Counted in the database itself, apart from what the model re-read.
        QCOMPARE(itemCount(), deleted ? 3 : 4);
        QCOMPARE(w->modified(), deleted);
        QCOMPARE(w->model()->filter(), filterKept ? filter : QString());
        // The current row survives only with Cancel.
        QCOMPARE(w->table()->currentIndex().isValid(), filterKept);
        QCOMPARE(w->locations()->currentRow(), filterKept ? 1 : 0);
        if (!filterKept) {
            QStringList expected = allItems;
            if (deleted)
                expected.removeAll(QStringLiteral("Hamster cage"));
            QCOMPARE(w->names(), expected);
            QCOMPARE(w->general()->itemNameValue->text(), QString());
        }
    }

    void failedDeleteIsReported()
    {
        // The trigger aborts every delete on items with the message 'items stay', so the delete
        // fails inside the database.
        exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON items BEGIN SELECT RAISE(ABORT, 'items stay'); END"));
        w->table()->selectRow(0);
        w->setModified(false);
        // Two modals in order: the confirmation, answered Yes, then the failure report whose text
        // is kept.
        TestSupport::answerNextModal([](QWidget *modal) { TestSupport::clickButton(modal, QMessageBox::Yes); });
        QString reported;
        answerFailureMessage(&reported);
        w->action("deleteRecordAct")->trigger();
        w->settle();
        // The report carries the database's message, and nothing changed: four items, all listed,
        // and the file not marked modified.
        QVERIFY2(reported.contains(QStringLiteral("items stay")), qPrintable(reported));
        QCOMPARE(itemCount(), 4);
        QCOMPARE(w->names(), allItems);
        QVERIFY(!w->modified());
    }

    // The filter matches item names and location names, ignoring case. 'o'b' finds GRAHAM print
    // through O'Brien's shed, '- show' finds Tom's radio through location 4, and a
    // quote-and-comment text matches as plain text, so it finds nothing.
    void fastFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QString() << allItems;
        QTest::newRow("any case") << QStringLiteral("HAM") << QStringList{"GRAHAM print", "Hamster cage"};
        QTest::newRow("quote") << QStringLiteral("o'b") << QStringList{"GRAHAM print"};
        QTest::newRow("injection stays text") << QStringLiteral("' OR 1=1 --") << QStringList{};
        QTest::newRow("show-all location by name") << QStringLiteral("- show") << QStringList{"Tom's radio"};
    }
    void fastFilter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // A text is set and cleared first, so each row's text, the empty one included, comes as a
        // change of the edit and starts its own search.
        w->fastFilterEdit()->setText(QStringLiteral("x"));
        w->settle();
        w->fastFilterEdit()->clear();
        QTest::keyClicks(w->fastFilterEdit(), text);
        w->settle();
        QCOMPARE(w->names(), expected);
        // Filtering always leaves no row current.
        QVERIFY(!w->table()->currentIndex().isValid());
    }

    // Text that SQLite refuses in a LIKE: the reason is shown on the status
    // line, the previous filter stays in force, and later filters work.
    void refusedFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("NUL character") << QStringLiteral("ham") + QChar(0) + QStringLiteral("x")
                                       << QStringLiteral("unrecognized token");
        // 17000 euro signs take 3 bytes each in UTF-8, 51000 bytes, beyond the 50000 bytes SQLite
        // allows a LIKE pattern by default.
        QTest::newRow("pattern over 50,000 bytes") << QString(17000, QChar(0x20AC))
                                                   << QStringLiteral("pattern too complex");
    }
    void refusedFilter()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        // A filter that works comes first, so the test can show it stays in force after the
        // refused one.
        QTest::keyClicks(w->fastFilterEdit(), QStringLiteral("ham"));
        w->settle();
        const QStringList hamItems{"GRAHAM print", "Hamster cage"};
        QCOMPARE(w->names(), hamItems);
        const QString goodFilter = w->model()->filter();

        w->fastFilterEdit()->setText(text);
        w->settle();
        // The reason goes to the status line, not to a box, as the modal check below confirms.
        const QString shown = window->statusBar()->currentMessage();
        QVERIFY2(shown.contains(reason, Qt::CaseInsensitive),
                 qPrintable(QStringLiteral("status line: \"%1\"").arg(shown)));
        QCOMPARE(w->names(), hamItems);
        QCOMPARE(w->model()->filter(), goodFilter);
        QVERIFY(TestSupport::allModalsAnswered());

        // The next keystroke filters again and the status line clears.
        w->fastFilterEdit()->setText(QStringLiteral("lam"));
        w->settle();
        QCOMPARE(w->names(), QStringList({"Lamp"}));
        // A filter that works clears the message the refused one left.
        QCOMPARE(window->statusBar()->currentMessage(), QString());
        // % and _ keep their LIKE meaning.
        w->fastFilterEdit()->setText(QStringLiteral("h_m%r c"));
        w->settle();
        QCOMPARE(w->names(), QStringList({"Hamster cage"}));

        // The refused text again, this time after 'h_m%r c': that filter stays in force, so
        // Hamster cage alone is listed.
        w->fastFilterEdit()->setText(text);
        w->settle();
        QCOMPARE(w->names(), QStringList({"Hamster cage"}));
        // Clear Search lists everything even with the refused text still in the edit.
        w->action("clearSearchAct")->trigger();
        w->settle();
        QCOMPARE(w->names(), allItems);
        // Picking Attic after the refused text filters by location and clears the status line.
        w->fastFilterEdit()->setText(text);
        w->settle();
        w->locations()->setCurrentRow(1);
        w->settle();
        QCOMPARE(w->names(), QStringList({"Hamster cage"}));
        QCOMPARE(window->statusBar()->currentMessage(), QString());
    }

    void locationBrowser()
    {
        QStringList listed;
        for (int r = 0; r < w->locations()->count(); ++r)
            listed << w->locations()->item(r)->text();
        // The browser's own first row, then the three inserted locations, the last of them stored
        // under the first row's name.
        QCOMPARE(listed, QStringList({"- Show All -", "Attic", "O'Brien's shed", "- Show All -"}));
        QCOMPARE(w->locations()->currentRow(), 0);
        // The first row is no stored location, so rename and delete are off while it is picked.
        QVERIFY(!w->action("updateLocationAct")->isEnabled());
        QVERIFY(!w->action("deleteLocationAct")->isEnabled());

        w->locations()->setCurrentRow(2);
        w->settle();
        // Row 2 is location 3, whose only item is GRAHAM print; picking a stored location turns
        // rename and delete on.
        QCOMPARE(w->names(), QStringList({"GRAHAM print"}));
        QVERIFY(w->action("updateLocationAct")->isEnabled());
        QVERIFY(w->action("deleteLocationAct")->isEnabled());

        // A location named like the first row lists everything, as that row does.
        w->locations()->setCurrentRow(3);
        w->settle();
        QCOMPARE(w->names(), allItems);

        // Picking a location, then typing, matches the text in any location.
        w->locations()->setCurrentRow(1);
        w->settle();
        QTest::keyClicks(w->fastFilterEdit(), QStringLiteral("lamp"));
        w->settle();
        QCOMPARE(w->names(), QStringList({"Lamp"}));

        // Clear Search lists all, leaving the browser and the text as they are.
        w->action("clearSearchAct")->trigger();
        w->settle();
        QCOMPARE(w->names(), allItems);
        QCOMPARE(w->model()->filter(), QString());
        QCOMPARE(w->locations()->currentRow(), 1);
        QCOMPARE(w->fastFilterEdit()->text(), QStringLiteral("lamp"));
        // The counter counts the four rows listed, none of them current.
        QCOMPARE(w->info(), QStringLiteral("0 of 4"));
    }

    void locationCommands_data()
    {
        // Each row gives the command, the browser row picked first, the name typed into the
        // dialog, whether Ok or Close is clicked, and the browser rows expected afterwards.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("row");          // browser row picked first
        QTest::addColumn<QString>("typed");    // new name; empty for the delete dialog
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("listed"); // browser rows after the command
        const QStringList before{"- Show All -", "Attic", "O'Brien's shed", "- Show All -"};
        QTest::newRow("add") << "addLocationAct" << 0 << "Cellar" << true
                             << QStringList{"- Show All -", "Attic", "O'Brien's shed", "- Show All -", "Cellar"};
        QTest::newRow("add cancelled") << "addLocationAct" << 0 << "Cellar" << false << before;
        QTest::newRow("rename to a quoted name") << "updateLocationAct" << 1 << "Tom's loft" << true
                                                 << QStringList{"- Show All -", "Tom's loft", "O'Brien's shed", "- Show All -"};
        QTest::newRow("delete") << "deleteLocationAct" << 2 << QString() << true
                                << QStringList{"- Show All -", "Attic", "- Show All -"};
        QTest::newRow("delete cancelled") << "deleteLocationAct" << 2 << QString() << false << before;
    }
    void locationCommands()
    {
        QFETCH(QString, action);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QStringList, listed);
        w->locations()->setCurrentRow(row);
        w->settle();
        // Both a location and a typed filter are in force, so a cancelled dialog can be seen
        // keeping them.
        QTest::keyClicks(w->fastFilterEdit(), QStringLiteral("a"));
        w->settle();
        const QString filter = w->model()->filter();
        w->setModified(false);
        // Types the name when there is one, then clicks the button found by its object name,
        // okButton or closeButton.
        TestSupport::answerNextModal([typed, accept](QWidget *modal) {
            if (!typed.isEmpty())
                modal->findChild<QLineEdit *>()->setText(typed);
            modal->findChild<QPushButton *>(accept ? QStringLiteral("okButton") : QStringLiteral("closeButton"))
                ->click();
        });
        w->action(qPrintable(action))->trigger();
        w->settle();

        QStringList shown;
        for (int r = 0; r < w->locations()->count(); ++r)
            shown << w->locations()->item(r)->text();
        QCOMPARE(shown, listed);
        // Only an accepted dialog marks the file modified.
        QCOMPARE(w->modified(), accept);
        // An accepted dialog rebuilds the browser with the first row current and no filter.
        QCOMPARE(w->model()->filter(), accept ? QString() : filter);
        QCOMPARE(w->locations()->currentRow(), accept ? 0 : row);
        // No radio button is touched in this row, and the location's item stays with its location
        // emptied.
        if (action == QLatin1String("deleteLocationAct") && accept) {
            // Kept as unassigned: the item is still listed, now without a location.
            QCOMPARE(w->names(), allItems);
            w->table()->selectRow(w->rowOf(QStringLiteral("GRAHAM print")));
            QCOMPARE(w->general()->locationValue->text(), QString());
        }
    }

    // After a location command the counter shows the rows listed, not a count
    // from before the browser reload.
    void counterAfterLocationDelete()
    {
        // Attic with its single item current reads '1 of 1' before the delete.
        w->locations()->setCurrentRow(1); // Attic: one item
        w->settle();
        w->table()->selectRow(0);
        QCOMPARE(w->info(), QStringLiteral("1 of 1"));
        // Ok with whatever the delete dialog preselects; Attic's item is then listed with the
        // others.
        TestSupport::answerNextModal([](QWidget *modal) {
            modal->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        w->action("deleteLocationAct")->trigger();
        w->settle();
        QCOMPARE(w->names(), allItems);
        // The counter matches the four rows listed after the reload, with no row current.
        QCOMPARE(w->info(), QStringLiteral("0 of %1").arg(w->model()->rowCount()));
        QCOMPARE(w->model()->rowCount(), allItems.size());
    }

    // Two locations of one name, as files made elsewhere can hold: every
    // command reaches the row it was given, by id.
    void twoLocationsOfTheSameName()
    {
        // Two locations named Shed, ids 5 and 6, one item each; the reload lists them as browser
        // rows 4 and 5.
        exec(QStringLiteral("INSERT INTO locations (id, location) VALUES (5, 'Shed'), (6, 'Shed')"));
        exec(QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (5, 'Mower', 5), (6, 'Saw', 6)"));
        w->reload();
        auto browserRows = [this] {
            QStringList rows;
            for (int r = 0; r < w->locations()->count(); ++r)
                rows << w->locations()->item(r)->text();
            return rows;
        };
        QCOMPARE(browserRows(), QStringList({"- Show All -", "Attic", "O'Brien's shed", "- Show All -", "Shed", "Shed"}));

        // Each row lists its own items.
        w->locations()->setCurrentRow(4);
        w->settle();
        QCOMPARE(w->names(), QStringList({"Mower"}));
        w->locations()->setCurrentRow(5);
        w->settle();
        QCOMPARE(w->names(), QStringList({"Saw"}));

        // The editor shows the item's own location and keeps it on Ok.
        w->table()->selectRow(0);
        // Row 0 of this list is Saw, in location 6. The editor's location box must hold id 6 as
        // its data, not the first Shed found by name.
        QString shownId;
        TestSupport::answerNextModal([&shownId](QWidget *modal) {
            // Found by object name; its current data holds the location id as text.
            auto *box = modal->findChild<QComboBox *>(QStringLiteral("locationCB"));
            shownId = box->currentData().toString();
            modal->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        w->action("updateRecordAct")->trigger();
        w->settle();
        QVERIFY(TestSupport::allModalsAnswered());
        // Ok left Saw in location 6.
        QCOMPARE(shownId, QStringLiteral("6"));
        QCOMPARE(locationOfItem(6), 6);

        // Rename reaches the picked row only.
        w->locations()->setCurrentRow(5);
        // Row 5 is location 6, so only it becomes Barn and location 5 keeps Shed.
        w->settle();
        TestSupport::answerNextModal([](QWidget *modal) {
            modal->findChild<QLineEdit *>()->setText(QStringLiteral("Barn"));
            modal->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        w->action("updateLocationAct")->trigger();
        w->settle();
        QCOMPARE(locationName(5), QStringLiteral("Shed"));
        QCOMPARE(locationName(6), QStringLiteral("Barn"));

        // Delete (with its items) reaches the picked row only.
        exec(QStringLiteral("UPDATE locations SET location = 'Shed' WHERE id = 6"));
        // Both are named Shed again, so the delete cannot go by name; row 4 is location 5.
        w->updateLocations();
        w->locations()->setCurrentRow(4);
        w->settle();
        TestSupport::answerNextModal([](QWidget *modal) {
            // Picks, by its text, the radio button that deletes the location's items too.
            for (QRadioButton *radio : modal->findChildren<QRadioButton *>()) {
                if (radio->text() == QLatin1String("Delete all items"))
                    radio->click();
            }
            modal->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        w->action("deleteLocationAct")->trigger();
        w->settle();
        // Location 5 and its item Mower are gone; location 6 and Saw stay.
        QCOMPARE(locationName(5), QString());
        QCOMPARE(locationName(6), QStringLiteral("Shed"));
        QCOMPARE(locationOfItem(5), -1);
        QCOMPARE(locationOfItem(6), 6);
    }

    void failedLocationDeleteChangesNothing()
    {
        // Any UPDATE on items is aborted with 'items are locked', and the location delete below
        // fails on it.
        exec(QStringLiteral("CREATE TRIGGER noMove BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'items are locked'); END"));
        // Row 2 is O'Brien's shed, location 3, which holds GRAHAM print.
        w->locations()->setCurrentRow(2);
        w->settle();
        w->setModified(false);
        // Ok is clicked from the event loop: the failure message opens on top of the dialog.
        TestSupport::answerNextModal([](QWidget *modal) {
            QMetaObject::invokeMethod(modal->findChild<QPushButton *>(QStringLiteral("okButton")), "click",
                                      Qt::QueuedConnection);
        });
        QString reported;
        answerFailureMessage(&reported);
        w->action("deleteLocationAct")->trigger();
        w->settle();
        QVERIFY2(reported.contains(QStringLiteral("items are locked")), qPrintable(reported));
        // Nothing changed: the file is not modified and location 3 is still stored.
        QVERIFY(!w->modified());
        QSqlQuery q(QStringLiteral("SELECT COUNT(*) FROM locations WHERE id = 3"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        // Clear Search still lists every item after the failure.
        w->action("clearSearchAct")->trigger();
        w->settle();
        QCOMPARE(w->names(), allItems);
    }

    // Each row gives the search command, the value entered, Ok or Close, and the names expected. A
    // cancelled search leaves the fast filter's result, Lamp. The location search matches by
    // location name, a lone quote included.
    void fieldSearch_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("item name ok") << "itemNameSearchAct" << "ham" << true << QStringList{"GRAHAM print", "Hamster cage"};
        QTest::newRow("item name cancel") << "itemNameSearchAct" << "ham" << false << QStringList{"Lamp"};
        QTest::newRow("location with quote") << "locationSearchAct" << "'" << true << QStringList{"GRAHAM print"};
        QTest::newRow("location named show all") << "locationSearchAct" << "- Show All -" << true << QStringList{"Tom's radio"};
    }
    void fieldSearch()
    {
        QFETCH(QString, action);
        QFETCH(QString, value);
        QFETCH(bool, accept);
        QFETCH(QStringList, expected);
        QTest::keyClicks(w->fastFilterEdit(), QStringLiteral("lamp"));
        w->settle();
        QCOMPARE(w->names(), QStringList({"Lamp"}));
        // The dialog offers either a combo box or a line edit for its value; the combo's edit text
        // is set when there is one.
        TestSupport::answerNextModal([accept, value](QWidget *modal) {
            if (auto *combo = modal->findChild<QComboBox *>())
                combo->setEditText(value);
            else
                modal->findChild<QLineEdit *>()->setText(value);
            modal->findChild<QPushButton *>(accept ? QStringLiteral("okButton") : QStringLiteral("closeButton"))
                ->click();
        });
        w->action(qPrintable(action))->trigger();
        w->settle();
        // An accepted search replaces the fast filter's rows even though the edit still reads
        // 'lamp'.
        QCOMPARE(w->names(), expected);
        // The fast filter keeps its text; an accepted search refreshes the count.
        QCOMPARE(w->fastFilterEdit()->text(), QStringLiteral("lamp"));
        if (accept)
            QCOMPARE(w->info(), QStringLiteral("0 of %1").arg(expected.size()));
    }

    void columnChooser()
    {
        QTableView *table = w->table();
        // Opens with the visible columns ticked; Cancel writes nothing.
        TestSupport::answerNextModal([](QWidget *modal) {
            // Thirty boxes, box i for table column i + 1, so column 0 has no box; at start the
            // first nine are ticked.
            const QList<QCheckBox *> boxes = modal->findChildren<QCheckBox *>();
            QCOMPARE(boxes.size(), 30);
            for (int i = 0; i < 30; ++i)
                QCOMPARE(boxes.at(i)->isChecked(), i + 1 <= 9);
            // A box is changed and then Cancel clicked: no key is written and column 1 stays
            // shown.
            boxes.at(0)->setChecked(false);
            TestSupport::clickButton(modal, QDialogButtonBox::Cancel);
        });
        w->action("hideColumnsAct")->trigger();
        w->settle();
        QVERIFY(TestSupport::allModalsAnswered());
        QVERIFY(QSettings().allKeys().filter(QStringLiteral("tvisColumnHidden")).isEmpty());
        QVERIFY(!table->isColumnHidden(1));

        // Ok applies the boxes at once and writes all thirty keys.
        TestSupport::answerNextModal([](QWidget *modal) {
            const QList<QCheckBox *> boxes = modal->findChildren<QCheckBox *>();
            boxes.at(1)->setChecked(false);  // Location
            boxes.at(12)->setChecked(true);  // Total Price
            TestSupport::clickButton(modal, QDialogButtonBox::Ok);
        });
        w->action("hideColumnsAct")->trigger();
        w->settle();
        // Column 2 is hidden, column 13 shown, and column 0, which has no box, stays hidden.
        QVERIFY(table->isColumnHidden(2));
        QVERIFY(!table->isColumnHidden(13));
        QVERIFY(table->isColumnHidden(0));
        {
            QSettings settings;
            QCOMPARE(settings.allKeys().filter(QStringLiteral("tvisColumnHidden")).size(), 30);
            for (int n = 0; n < 30; ++n) {
                const int column = n + 1;
                // Key n is for column n + 1: hidden unless it is one of columns 1 to 9 or column
                // 13, with column 2 now hidden too; 1 means hidden and 0 shown.
                const bool hidden = !(column <= 9 || column == 13) || column == 2;
                QCOMPARE(settings.value(QStringLiteral("tvisColumnHidden%1").arg(n)).toInt(), hidden ? 1 : 0);
            }
        }

        // The next file opened applies them.
        w.reset();
        // A fresh window and file after the keys were written, which shows the choices come from
        // settings.
        window.reset();
        openFixture();
        QVERIFY(w->table()->isColumnHidden(2));
        QVERIFY(!w->table()->isColumnHidden(13));
        QVERIFY(!w->table()->isColumnHidden(1));
        // Column 14 was never ticked, so it stays hidden.
        QVERIFY(w->table()->isColumnHidden(14));
    }

    // A column hidden by default, ticked and accepted, is there at once: wide
    // enough for its caption, its values in view.
    void chosenColumnShowsAtOnce_data()
    {
        QTest::addColumn<QList<int>>("columns");
        QTest::newRow("Total Price") << QList<int>{ItemFields::TotalPrice};
        QTest::newRow("Quantity and Total Price") << QList<int>{ItemFields::Quantity, ItemFields::TotalPrice};
    }
    void chosenColumnShowsAtOnce()
    {
        QFETCH(QList<int>, columns);
        // A large window on screen, so column widths and visual rectangles are real ones.
        window->resize(1200, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTableView *table = w->table();
        for (int c : columns)
            QVERIFY(table->isColumnHidden(c));
        TestSupport::answerNextModal([columns](QWidget *modal) {
            const QList<QCheckBox *> boxes = modal->findChildren<QCheckBox *>();
            // Box c − 1 is for column c.
            for (int c : columns)
                boxes.at(c - 1)->setChecked(true);
            TestSupport::clickButton(modal, QDialogButtonBox::Ok);
        });
        w->action("hideColumnsAct")->trigger();
        QVERIFY(TestSupport::allModalsAnswered());
        const QHeaderView *header = table->horizontalHeader();
        // Hamster cage's cell in the Total Price column; the other chosen columns are reached as
        // its siblings on the same row.
        const QModelIndex hamster = w->model()->index(w->rowOf(QStringLiteral("Hamster cage")), ItemFields::TotalPrice);
        for (int c : columns) {
            QVERIFY(!table->isColumnHidden(c));
            // At least as wide as the header needs for the column's caption.
            QVERIFY2(table->columnWidth(c) > 0 && table->columnWidth(c) >= header->sectionSizeHint(c),
                     qPrintable(QStringLiteral("column %1 is %2 pixels wide; its caption needs %3")
                                    .arg(c)
                                    .arg(table->columnWidth(c))
                                    .arg(header->sectionSizeHint(c))));
            const QModelIndex cell = hamster.siblingAtColumn(c);
            QTest::qWait(20); // the view lays out its columns on the next turn
            table->scrollTo(cell);
            // The cell without its grid line, which Qt's grid draws at its right edge.
            const QRect at = table->visualRect(cell);
            // At least the column's width less the one grid pixel, and wholly inside the viewport
            // after scrollTo.
            QVERIFY2(at.width() >= table->columnWidth(c) - 1 && table->viewport()->rect().contains(at),
                     qPrintable(QStringLiteral("column %1's cell is at x %2, width %3").arg(c).arg(at.x()).arg(at.width())));
        }
        // The model gives Hamster cage's stored price, 120, for that cell.
        QCOMPARE(hamster.data().toString(), QStringLiteral("120"));
    }

    // A list report sorts the table by its column: the header's indicator
    // then shows that order, and a click on it turns the order round.
    void sortIndicatorFollowsAReport_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("column");
        QTest::newRow("by item") << "reportItemAct" << int(ItemFields::ItemName);
        QTest::newRow("by location") << "reportLocationAct" << int(ItemFields::LocationId);
        QTest::newRow("by date") << "reportDateAct" << int(ItemFields::PurchaseDate);
        QTest::newRow("by price") << "reportPriceAct" << int(ItemFields::TotalPrice);
    }
    void sortIndicatorFollowsAReport()
    {
        QFETCH(QString, action);
        QFETCH(int, column);
        // Total Price is shown and given a width, so that its section can be clicked in the
        // by-price row.
        window->resize(1200, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTableView *table = w->table();
        QHeaderView *header = table->horizontalHeader();
        table->showColumn(ItemFields::TotalPrice);
        table->setColumnWidth(ItemFields::TotalPrice, 80);
        // Clicks the middle of a section at its position in the viewport, so the section has to be
        // scrolled into view first.
        const auto click = [header](int section) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                     header->height() / 2));
        };
        // As the user left it: by description, clicked twice.
        click(ItemFields::Description);
        w->settle();
        click(ItemFields::Description);
        w->settle();
        // Two clicks on the description column leave it sorted in descending order.
        QCOMPARE(header->sortIndicatorSection(), int(ItemFields::Description));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

        // Counts the searches the report starts.
        QSignalSpy selects(w->model(), &ItemTableModel::searchStarted);
        // The report's preview is rejected; the sort it set stays.
        TestSupport::answerNextModal(TestSupport::rejectDialog); // the preview
        TestSupport::trigger(*window, qPrintable(action));
        QVERIFY(TestSupport::allModalsAnswered());
        w->settle();
        // The indicator moved without sorting the rows again.
        QCOMPARE(selects.size(), 1);
        // The model sorts by the report's column in ascending order, and the header shows the
        // same.
        QCOMPARE(w->model()->sortColumn(), column);
        QCOMPARE(w->model()->sortOrder(), Qt::AscendingOrder);
        QCOMPARE(header->sortIndicatorSection(), column);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

        // The column is scrolled into view before its header is clicked.
        QTest::qWait(20); // the view lays out its columns on the next turn
        table->scrollTo(w->model()->index(0, column));
        click(column);
        w->settle();
        QCOMPARE(w->model()->sortColumn(), column);
        // One click on the report's column turns its ascending order to descending, in the model
        // and on the header.
        QCOMPARE(w->model()->sortOrder(), Qt::DescendingOrder);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    }
};

QTEST_MAIN(TestMainWindowRecords)
#include "test_mainwindow_records.moc"
