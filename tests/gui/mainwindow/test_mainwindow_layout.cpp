/*
 * Checks that the maximised main window keeps its size and stays on its screen while items with
 * large pictures, long text or many rows are shown, on offscreen screens of several sizes and
 * scales that main writes to a configuration. Each test opens a window maximised on a named screen
 * with a new file. It writes rows straight into the items table with run or addItems, then reloads
 * the model so the view sees them. The search tests register an SQL function, slow, on both the
 * main connection and the model's reader connection, so a search runs long enough to be sampled or
 * interrupted by Move Last. Settings are isolated once and cleared before each test, and every
 * dialog a test expects must have been answered by cleanup.
 */
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/viewertabs.h"
#include "common/itemfields.h"
#include "common/sql.h"
#include "support/images.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"
#include "support/result.h"

#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>
#include <QtTest>

#include <sqlite3.h>

using A = MainWindowTestAccess;

namespace {

// slow(x) is x and takes a millisecond a row: a search over it reads its
// ids for about a second, as one over a million items does.
void slow(sqlite3_context *context, int, sqlite3_value **values)
{
    QThread::msleep(1);
    // Returns its argument unchanged, so "slow(id) > 0" holds for every positive id and only the
    // delay differs from a plain read.
    sqlite3_result_value(context, values[0]);
}

// SQLite functions belong to one connection, so this must run on each connection that evaluates
// the filter. It returns false when there is no handle or sqlite3_create_function does not return
// SQLITE_OK.
bool defineSlow(const QSqlDatabase &db)
{
    sqlite3 *handle = Sql::handle(db);
    return handle && sqlite3_create_function(handle, "slow", 1, SQLITE_UTF8, nullptr, slow, nullptr, nullptr) == SQLITE_OK;
}

QString text(const QRect &r)
{
    // Used only in failure messages: a 1600 by 1000 rectangle at the origin reads "1600x1000 at
    // 0,0".
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

QString text(const QSize &s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// Gives nullptr when no screen has the name, as when the offscreen platform did not read main's
// configuration; openMaximized then fails with its own message.
QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

void run(const QString &statement, const QVariantList &values = {})
{
    // Runs on the default connection, with values bound in order to the ? placeholders. A failing
    // QVERIFY2 here returns only from this helper: the failure is recorded, but the caller goes
    // on.
    QSqlQuery q;
    QVERIFY2(q.prepare(statement), qPrintable(q.lastError().text()));
    for (const QVariant &value : values)
        q.addBindValue(value);
    QVERIFY2(q.exec(), qPrintable(statement + QLatin1String(": ") + q.lastError().text()));
}

// The window as a user has it: maximised on `screen`, with a new file.
void openMaximized(MainWindow &w, QScreen *screen)
{
    QVERIFY2(screen, "the test's screens are missing: is the offscreen platform given its configuration?");
    // Shown on the screen first, then maximised there.
    w.setWindowState(Qt::WindowNoState);
    w.setGeometry(screen->availableGeometry().adjusted(40, 40, -40, -40));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Maximising uses the window's current screen, so the window must report `screen` before
    // showMaximized.
    QTRY_COMPARE(w.screen(), screen);
    w.showMaximized();
    // The new file is made after maximising, and its search is waited for before the geometry is
    // compared.
    A::action(w, "newFileAct")->trigger();
    HW_WAIT_FOR_SEARCH(A::model(w));
    // Within a pixel: a screen drawn at 150 % rounds.
    const QRect all = screen->availableGeometry();
    // The frame geometry is compared, so the title bar counts. Each edge may differ by one pixel
    // from the available geometry.
    QTRY_VERIFY2(qAbs(w.frameGeometry().left() - all.left()) <= 1 && qAbs(w.frameGeometry().top() - all.top()) <= 1
                     && qAbs(w.frameGeometry().width() - all.width()) <= 1
                     && qAbs(w.frameGeometry().height() - all.height()) <= 1,
                 qPrintable(QStringLiteral("the maximised window is at %1 on a screen of %2")
                                .arg(text(w.frameGeometry()), text(all))));
}

// After rows were written behind the model's back.
void reload(MainWindow &w)
{
    // select re-reads the table; refreshView then runs only once the search is over, so the view
    // follows the new rows.
    A::model(w)->select();
    HW_WAIT_FOR_SEARCH(A::model(w));
    A::refreshView(w);
}

void addItems(int count)
{
    // A recursive CTE counts from 1 to `count`. Names are padded to four digits, e.g. 7 gives
    // "item 0007", so name order is id order up to 9999. Descriptions cycle through ten values,
    // and every item is at location 1.
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                       " INSERT INTO items (id, itemName, locationId, description)"
                       " SELECT i, printf('item %04d', i), 1, 'thing ' || (i % 10) FROM n")
            .arg(count));
}

int rowOf(const MainWindow &w, const QString &name)
{
    // Scans the model in its current order and returns -1 when no row has the name.
    const ItemTableModel *model = A::model(w);
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->record(r).value(ItemFields::ItemName).toString() == name)
            return r;
    }
    return -1;
}

// Why the window does not lie within its screen, as a maximised window does.
QString offScreen(const MainWindow &w)
{
    // Returns the first problem found, or an empty string. A minimum size hint larger than the
    // screen is reported on its own, since such a window cannot be made to fit.
    const QRect screen = w.screen()->availableGeometry();
    if (!screen.contains(w.frameGeometry()))
        return QStringLiteral("the window, %1, leaves its screen, %2").arg(text(w.frameGeometry()), text(screen));
    if (w.minimumSizeHint().height() > screen.height() || w.minimumSizeHint().width() > screen.width())
        return QStringLiteral("the window cannot get below %1 on a screen of %2")
            .arg(text(w.minimumSizeHint()), text(screen.size()));
    return QString();
}

QWidget *counterButton(const MainWindow &w)
{
    // Null when the toolbar is not found by its object name. Otherwise it is the widget the
    // toolbar made for the action.
    auto *bar = w.findChild<QToolBar *>(QStringLiteral("recordToolBar"));
    return bar ? bar->widgetForAction(A::action(w, "recordInfoAct")) : nullptr;
}

QWidget *moveLastButton(const MainWindow &w)
{
    auto *bar = w.findChild<QToolBar *>(QStringLiteral("recordToolBar"));
    return bar ? bar->widgetForAction(A::action(w, "moveLastAct")) : nullptr;
}

} // namespace

// settingsDir lives as long as the test object, so the isolated settings stay in place for every
// test function.
class TestMainWindowLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;

    // A file of `count` items whose searches read slowly on the model's
    // reader: the filter "slow(id) > 0" lists every item.
    void openSlowList(MainWindow &w, int count)
    {
        // The items are added after the new file is open, and slow() is defined before the filter
        // is set, so the first search can use it on either connection.
        openMaximized(w, screenNamed(QStringLiteral("desktop")));
        addItems(count);
        QVERIFY(defineSlow(QSqlDatabase::database()));
        // The set-up returns nothing, so a failure on the reader's connection can only be warned
        // about here. It then shows as a failed filter or row count.
        A::model(w)->setReaderSetUp([](QSqlDatabase &db) {
            if (!defineSlow(db))
                qWarning("slow() could not be defined on the reader's connection");
        });
        QVERIFY_RESULT(A::model(w)->setFilter(QStringLiteral("slow(id) > 0")));
        HW_WAIT_FOR_SEARCH(A::model(w));
        A::refreshView(w);
        // Every item must be listed once the filtered search is over, or the timings the callers
        // rely on do not hold.
        QCOMPARE(A::model(w)->rowCount(), count);
    }

    // Clicks the caption of `column` as a user does.
    static void clickHeader(MainWindow &w, int column)
    {
        QHeaderView *header = A::tableView(w)->horizontalHeader();
        // sectionViewportPosition already allows for horizontal scrolling, so the point is the
        // middle of the caption in the header's viewport.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    void initTestCase() { TestSupport::isolateSettings(settingsDir.path()); }

    void init()
    {
        // Clears what an earlier test saved, such as the window's geometry, so it is not restored
        // in the next one.
        QSettings().clear();
        TestSupport::resetModals();
    }

    void cleanup()
    {
        // A modal answer queued with answerNextModal and never used fails the test here.
        QVERIFY2(TestSupport::allModalsAnswered(), "an expected dialog did not appear");
        TestSupport::resetModals();
    }

    // A 4000 x 3000 phone photo is shown scaled to the viewer's page; the
    // window, its table and its viewer keep their sizes from item to item,
    // and a dialog opened afterwards is on the screen.
    void phonePhotoKeepsTheWindow_data()
    {
        QTest::addColumn<QString>("screen");
        // The page is the viewer's tab index: 0 for general, 1 for picture.
        QTest::addColumn<int>("page");
        QTest::newRow("1600x1000, picture page") << "desktop" << 1;
        QTest::newRow("1600x1000, general page") << "desktop" << 0;
        QTest::newRow("800x600, picture page") << "small" << 1;
    }
    void phonePhotoKeepsTheWindow()
    {
        QFETCH(QString, screen);
        QFETCH(int, page);
        MainWindow w;
        openMaximized(w, screenNamed(screen));
        // Both pictures are larger than any configured screen, so they can only be shown scaled
        // down; the portrait one is blue so it differs from the landscape one.
        const QSize landscape(4000, 3000);
        const QSize portrait(3000, 4000);
        run(QStringLiteral("INSERT INTO items (id, itemName, locationId, picture) VALUES (1, 'Landscape', 1, ?)"),
            {TestSupport::pngBytes(landscape)});
        run(QStringLiteral("INSERT INTO items (id, itemName, locationId, picture) VALUES (2, 'Portrait', 1, ?)"),
            {TestSupport::pngBytes(portrait, Qt::blue)});
        // A 255-character run of wide letters tests whether long text widens the viewer or the
        // window.
        run(QStringLiteral("INSERT INTO items (id, itemName, locationId, description) VALUES (3, 'Long', 1, ?)"),
            {QString(255, QLatin1Char('W'))});
        run(QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (4, 'Plain', 1)"));
        reload(w);
        auto *tabs = w.findChild<QTabWidget *>();
        QVERIFY(tabs);
        tabs->setCurrentIndex(page);
        QTableView *table = A::tableView(w);
        auto *viewer = w.findChild<QDockWidget *>(QStringLiteral("itemViewerDock"));
        QVERIFY(viewer);
        QPictureTab *picture = A::pictureTab(w);

        // The baseline sizes are taken on Plain, an item with neither picture nor long text.
        table->selectRow(rowOf(w, QStringLiteral("Plain")));
        QTest::qWait(50); // one turn for layouts queued by the selection
        const QSize windowSize = w.size();
        const int tableHeight = table->height();
        const int viewerHeight = viewer->height();

        const struct {
            const char *name;
            QSize picture;
        } steps[] = {{"Landscape", landscape}, {"Plain", {}}, {"Portrait", portrait}, {"Long", {}}, {"Landscape", landscape}};
        for (const auto &step : steps) {
            const QString name = QLatin1String(step.name);
            table->selectRow(rowOf(w, name));
            QCOMPARE(A::generalTab(w)->itemNameValue->text(), name);
            // Decoding a 4000x3000 picture may take a while: up to ten seconds is allowed before
            // the sizes are checked.
            QTRY_VERIFY_WITH_TIMEOUT(!picture->isDecoding(), 10000);
            QTest::qWait(50); // layouts run on the next turn of the loop
            QVERIFY2(w.size() == windowSize, qPrintable(QStringLiteral("%1: the window went from %2 to %3")
                                                             .arg(name, text(windowSize), text(w.size()))));
            const QString outside = offScreen(w);
            QVERIFY2(outside.isEmpty(), qPrintable(name + QLatin1String(": ") + outside));
            QCOMPARE(table->height(), tableHeight);
            QCOMPARE(viewer->height(), viewerHeight);
            // With no picture, the label must hold no pixmap; the checks of fit do not apply.
            if (step.picture.isEmpty()) {
                QVERIFY2(picture->pictureValue->pixmap().isNull(), step.name);
                continue;
            }
            // On the general page the picture tab is shown just long enough to measure it.
            // Afterwards the window and the viewer are checked again on the page the test chose.
            if (page != 1)
                tabs->setCurrentIndex(1);
            const QLabel *label = picture->pictureValue;
            QTRY_VERIFY(!label->pixmap().isNull());
            // notFitted returns an empty string when the pixmap's device-independent size passes
            // its check against the picture's size and the label's contents.
            const QString unfitted = TestSupport::notFitted(label->pixmap().deviceIndependentSize().toSize(),
                                                            step.picture, label->contentsRect().size());
            QVERIFY2(unfitted.isEmpty(), qPrintable(name + QLatin1String(": ") + unfitted));
            // The label's contents are mapped into window coordinates, the same ones the dock's
            // geometry uses as the window's child.
            const QRect shown(label->mapTo(&w, label->contentsRect().topLeft()), label->contentsRect().size());
            QVERIFY2(viewer->geometry().contains(shown),
                     qPrintable(QStringLiteral("%1: the picture, %2, is not inside the viewer, %3")
                                    .arg(name, text(shown), text(viewer->geometry()))));
            if (page != 1) {
                tabs->setCurrentIndex(page);
                QTest::qWait(50);
                QCOMPARE(w.size(), windowSize);
                QCOMPARE(viewer->height(), viewerHeight);
            }
        }

        // A box opened now is on the screen, over the window.
        QRect box;
        // The handler records where the About box appeared and closes it with Ok, so trigger
        // returns.
        TestSupport::answerNextModal([&box](QWidget *modal) {
            box = modal->frameGeometry();
            TestSupport::clickButton(modal, QMessageBox::Ok);
        });
        A::action(w, "aboutAct")->trigger();
        QVERIFY(TestSupport::allModalsAnswered());
        // The box must lie within the screen's available area, and its centre must be over the
        // window.
        QVERIFY2(w.screen()->availableGeometry().contains(box) && w.frameGeometry().contains(box.center()),
                 qPrintable(QStringLiteral("the box, %1, is not over the window, %2")
                                .arg(text(box), text(w.frameGeometry()))));
    }

    // On a small screen the maximised window fits it; the table scrolls
    // itself, with its header and scroll bars in view, inside no other
    // scroll area.
    void smallScreens_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("800x600") << "small";
        QTest::newRow("1024x700") << "laptop";
        // Text and widgets at 150 %: where the window needed 675 pixels.
        QTest::newRow("1024x700 at 150 %") << "laptop150";
        QTest::newRow("800x600 at 150 %") << "small150";
    }
    void smallScreens()
    {
        QFETCH(QString, screen);
        MainWindow w;
        openMaximized(w, screenNamed(screen));
        addItems(300);
        QTableView *table = A::tableView(w);
        // All visible columns are shown, which makes the table wider than the small screens and
        // brings up its horizontal scroll bar.
        for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c)
            table->showColumn(c);
        reload(w);
        table->selectRow(0);
        QTest::qWait(50); // layouts run on the next turn of the loop

        const QString outside = offScreen(w);
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
        // No ancestor may be a scroll area, so the scroll bars checked below are the table's own
        // and not an outer one's.
        for (QWidget *up = table->parentWidget(); up; up = up->parentWidget())
            QVERIFY2(!qobject_cast<QAbstractScrollArea *>(up),
                     qPrintable(QStringLiteral("the table is inside a %1").arg(up->metaObject()->className())));

        // Every part of the table a user needs is inside the window.
        const QRect window = w.rect();
        const auto inWindow = [&w](const QWidget *part) { return QRect(part->mapTo(&w, QPoint(0, 0)), part->size()); };
        const int rowHeight = table->rowHeight(0);
        // At least four rows must be visible: 300 items and a selected first row leave rows to
        // show.
        QVERIFY2(table->viewport()->height() >= 4 * rowHeight,
                 qPrintable(QStringLiteral("the table shows %1 pixels of rows").arg(table->viewport()->height())));
        const QHeaderView *header = table->horizontalHeader();
        QScrollBar *across = table->horizontalScrollBar();
        const QScrollBar *down = table->verticalScrollBar();
        const QRect headerAt = inWindow(header);
        // Each of header, both scroll bars and viewport must be visible and lie wholly within the
        // window's rectangle.
        for (const QWidget *part : {static_cast<const QWidget *>(header), static_cast<const QWidget *>(across),
                                    static_cast<const QWidget *>(down), static_cast<const QWidget *>(table->viewport())}) {
            QVERIFY2(part->isVisible(), part->metaObject()->className());
            QVERIFY2(window.contains(inWindow(part)),
                     qPrintable(QStringLiteral("the table's %1 is at %2, outside the window's %3")
                                    .arg(part->metaObject()->className(), text(inWindow(part)), text(window))));
        }

        // Scrolling the table to its end leaves its header where it was.
        table->scrollToBottom();
        // Scrolling fully down and right must not move the header, which would happen if an outer
        // widget scrolled instead of the table.
        across->setValue(across->maximum());
        QTest::qWait(50);
        QCOMPARE(inWindow(header), headerAt);
        QVERIFY(header->isVisible());
    }

    // While a search reads its ids the count grows from the first screen's
    // rows to all of them: the counter keeps its width, and the buttons after
    // it stay where they are.
    void counterKeepsItsWidthWhileSearching()
    {
        MainWindow w;
        // At about a millisecond per id, a search over 1000 items takes roughly a second, long
        // enough to sample.
        const int items = 1000;
        openSlowList(w, items);
        QWidget *counter = counterButton(w);
        QWidget *moveLast = moveLastButton(w);
        QVERIFY(counter && moveLast);
        QTest::qWait(50);
        const int width = counter->width();
        const int lastAt = moveLast->x();
        // The counter's text at rest is the baseline the search must come back to.
        QCOMPARE(A::recordInfo(w), QStringLiteral("0 of %1").arg(items));

        QStringList during;
        int fewestShown = items;
        // Each sample runs on the next turn of the loop, after layouts queued by the signal.
        // Samples taken once the search is over are ignored.
        const auto sample = [&] {
            // Layouts run on the next turn of the loop: look then.
            QTimer::singleShot(0, &w, [&] {
                if (!A::model(w)->isSearching())
                    return;
                // The third word of the counter is its total: "0 of 412" gives 412, and the
                // smallest total seen shows how early a sample came.
                fewestShown = std::min(fewestShown, A::recordInfo(w).section(QLatin1Char(' '), 2).toInt());
                const QString seen = QStringLiteral("\"%1\": %2 pixels wide, Move Last at %3")
                                         .arg(A::recordInfo(w))
                                         .arg(counter->width())
                                         .arg(moveLast->x());
                // Only distinct texts that show a width or a position change are kept, so the
                // message lists each change once.
                if ((counter->width() != width || moveLast->x() != lastAt) && !during.contains(seen))
                    during << seen;
            });
        };
        ItemTableModel *model = A::model(w);
        // Samples are taken on every reset, insertion and first screen, and every 10 ms between
        // them.
        connect(model, &QAbstractItemModel::modelReset, this, sample);
        connect(model, &QAbstractItemModel::rowsInserted, this, sample);
        connect(model, &ItemTableModel::firstScreenShown, this, sample);
        QTimer every;
        connect(&every, &QTimer::timeout, this, sample);
        every.start(10);

        // Clicking the caption must start a new search, which the next check requires.
        clickHeader(w, ItemFields::ItemName);
        QVERIFY(model->isSearching());
        HW_WAIT_FOR_SEARCH(model);
        every.stop();
        // Disconnecting stops new samples; samples already queued return at once, since the search
        // is over.
        disconnect(model, nullptr, this, nullptr);
        QTest::qWait(50);
        // The search was seen while it showed fewer rows than it found.
        QVERIFY2(fewestShown < items, qPrintable(QStringLiteral("the counter showed %1 at least").arg(fewestShown)));
        QVERIFY2(during.isEmpty(), qPrintable(QStringLiteral("from %1 pixels, Move Last at %2: ").arg(width).arg(lastAt)
                                              + during.join(QLatin1String("; "))));
        QCOMPARE(A::recordInfo(w), QStringLiteral("0 of %1").arg(items));
        QCOMPARE(counter->width(), width);
        QCOMPARE(moveLast->x(), lastAt);
    }

    // Move Last right after a header click, before the search has found all
    // rows: once they are in, the last is current and the table shows it.
    void moveLastDuringASearch_data()
    {
        // False sends Move Last right after the click; true sends it after the first screen but
        // before all ids are read.
        QTest::addColumn<bool>("afterFirstScreen");
        QTest::newRow("before the first screen") << false;
        QTest::newRow("before the ids") << true;
    }
    void moveLastDuringASearch()
    {
        QFETCH(bool, afterFirstScreen);
        MainWindow w;
        const int items = 1000;
        openSlowList(w, items);
        QTableView *table = A::tableView(w);
        table->selectRow(0);
        ItemTableModel *model = A::model(w);

        clickHeader(w, ItemFields::ItemName);
        QVERIFY(model->isSearching());
        if (afterFirstScreen) {
            QSignalSpy shown(model, &ItemTableModel::firstScreenShown);
            // hasFirstScreen covers the signal having come before the spy existed.
            QVERIFY(model->hasFirstScreen() || shown.wait(10000));
            // Guards the test's premise: if all rows are already in, Move Last would not be tested
            // mid-search.
            QVERIFY2(model->isSearching() && model->rowCount() < items,
                     "the search found all rows before the command: it needs to be slower");
        }
        TestSupport::trigger(w, "moveLastAct");
        HW_WAIT_FOR_SEARCH(model);
        // Waits until the row is current. With 1000 items, the last row is 999, named "item 1000".
        QTRY_COMPARE(table->currentIndex().row(), items - 1);
        QCOMPARE(A::recordInfo(w), QStringLiteral("%1 of %1").arg(items));
        QCOMPARE(A::generalTab(w)->itemNameValue->text(), QStringLiteral("item %1").arg(items, 4, 10, QLatin1Char('0')));
        QTest::qWait(50);
        // visualRect is in viewport coordinates, so being inside the viewport's rectangle means
        // the table has scrolled to the row.
        const QRect row = table->visualRect(table->currentIndex());
        QVERIFY2(table->viewport()->rect().contains(row),
                 qPrintable(QStringLiteral("the current row is at %1, the table shows %2 (scrolled to %3 of %4)")
                                .arg(text(row), text(table->viewport()->rect()))
                                .arg(table->verticalScrollBar()->value())
                                .arg(table->verticalScrollBar()->maximum())));
    }
};

int main(int argc, char **argv)
{
    // Screens of the sizes users have; "laptop150" and "small150" draw text
    // and widgets at 150 % (683 x 467 and 533 x 400 for Qt's layouts).
    QTemporaryDir dir;
    // The screens sit side by side along x so none overlap; each can be chosen by name with
    // screenNamed.
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    {
        QFile file(config);
        // Without the configuration the platform would lack the named screens, so the run stops
        // with 1.
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(R"({"screens": [
            {"name": "desktop", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "small", "x": 1600, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "laptop", "x": 2400, "y": 0, "width": 1024, "height": 700, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "laptop150", "x": 3424, "y": 0, "width": 1024, "height": 700, "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "small150", "x": 4448, "y": 0, "width": 800, "height": 600, "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1}
        ]})");
    }
    // The platform is read when QApplication is built, so the variable must be set before that
    // line.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestMainWindowLayout test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainwindow_layout.moc"
