/*
 * Checks the main window as it is built: which commands exist, how each is labelled, given an icon
 * and bound to keys, and which of them updateActions enables in each file state. It also checks
 * how the menus, tool bars, docks and table are laid out, and which window and column settings are
 * written on close and read back on start. Every test builds its own MainWindow and reaches
 * private state through MainWindowTestAccess (A). Settings go to a temporary folder chosen once in
 * initTestCase and are cleared before each test. Queued dialog answers are reset around each test,
 * and cleanup fails if one was never used.
 */
#include "gui/mainwindow/mainwindow.h"
#include "common/constants.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include "inventory/itemmodel.h"
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QImage>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QMenuBar>
#include <QMessageBox>
#include <QSqlQuery>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using A = MainWindowTestAccess;
using namespace TestSupport;

namespace {

// The groups of actions that updateActions switches together.
const QMap<QString, QStringList> &actionGroups()
{
    // The six groups name all 38 actions whose names end in "Act", each exactly once. A row of
    // updateActionsByState_data therefore lists the groups that must be on, and every action
    // outside them must be off.
    static const QMap<QString, QStringList> groups = {
        {"always", {"newFileAct", "openFileAct", "quitAct", "aboutAct"}},
        {"file", {"saveAsFileAct", "addRecordAct", "hideColumnsAct", "clearSearchAct", "recordInfoAct", "backupAct",
                  "addLocationAct"}},
        {"save", {"saveFileAct"}},
        {"rows", {"moveFirstAct", "movePrevAct", "moveNextAct", "moveLastAct", "itemNameSearchAct",
                  "locationSearchAct", "descriptionSearchAct", "manufacturerSearchAct", "modelSearchAct",
                  "serialNumberSearchAct", "purchaseDateSearchAct", "purchasePriceSearchAct", "categorySearchAct",
                  "purchasedFromSearchAct", "reportItemAct", "reportLocationAct", "reportDateAct", "reportPriceAct",
                  "reportDetailsAct", "pieChartLocationAct", "pieChartCategoryAct", "customReportAct"}},
        {"record", {"updateRecordAct", "deleteRecordAct"}},
        {"location", {"updateLocationAct", "deleteLocationAct"}},
    };
    return groups;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;

    // Collects the names of the enabled direct-child actions and skips unnamed ones. The list is
    // sorted so that comparing it against the expected groups does not depend on creation order.
    static QStringList enabledActions(const MainWindow &window)
    {
        QStringList names;
        for (QAction *action : window.findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
            if (action->isEnabled() && !action->objectName().isEmpty())
                names << action->objectName();
        }
        names.sort();
        return names;
    }

private slots:
    void initTestCase()
    {
        // Settings are redirected once for the whole run, so no test reads or writes the user's
        // real settings.
        TestSupport::isolateSettings(settingsDir.path());
    }

    void init()
    {
        // Clearing before each test means no geometry, state or column keys are stored, which is
        // the first-start case unless a test writes keys itself.
        QSettings().clear();
        resetModals();
    }

    void cleanup()
    {
        // A queued answer that is still pending means the dialog the test expected was never
        // opened.
        QVERIFY2(allModalsAnswered(), "an expected dialog did not appear");
        resetModals();
    }

    // The header of a selected row is drawn in bold; its captions must fit
    // then too ("Purchased From" was cut).
    void boldHeaderCaptionsFit()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        A::action(w, "newFileAct")->trigger();
        QSqlQuery insert;
        QVERIFY2(insert.exec(QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (1, 'Lamp', 1)")),
                 "insert an item");
        A::model(w)->select();
        QTableView *table = A::tableView(w);
        table->selectRow(0);
        QHeaderView *header = table->horizontalHeader();
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // The margin is counted on both sides of the caption. For example, a bold caption 90
        // pixels wide with a 4-pixel margin needs 98 pixels, so a 95-pixel section is reported as
        // "95 of 98 pixels".
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        QStringList cut;
        // Column 0 is not checked, and hidden columns are skipped because their section size is
        // not on screen.
        for (int c = 1; c <= 30; ++c) {
            if (table->isColumnHidden(c))
                continue;
            const QString caption = A::model(w)->headerData(c, Qt::Horizontal).toString();
            const int needed = metrics.horizontalAdvance(caption) + margins;
            if (header->sectionSize(c) < needed)
                cut << QStringLiteral("%1: %2 of %3 pixels").arg(caption).arg(header->sectionSize(c)).arg(needed);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        // Clears the modified flag before the window is destroyed at the end of the test.
        A::setModified(w, false);
    }

    void firstStartIsMaximizedWithOnlyFileCommands()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), Hoardwell::applicationName);
        // With no stored state the window starts maximized, which matches the "absent" row of
        // stateRead_data.
        QVERIFY(window.windowState() & Qt::WindowMaximized);
        // A closed window enables only the "always" group of actionGroups.
        QStringList expected = {"aboutAct", "newFileAct", "openFileAct", "quitAct"};
        QCOMPARE(enabledActions(window), expected);

        int named = 0;
        for (QAction *action : window.findChildren<QAction *>(Qt::FindDirectChildrenOnly))
            named += action->objectName().endsWith(QLatin1String("Act")) ? 1 : 0;
        // 38 is also the number of rows in actionTable and the number of names in actionGroups.
        QCOMPARE(named, 38);
    }

    void menusAndDocks()
    {
        MainWindow window;
        QStringList titles;
        for (QAction *menu : window.menuBar()->actions())
            titles << menu->text();
        QCOMPARE(titles, QStringList({"&File", "&Details", "&Search", "&Reports", "&Options", "&View", "&Help"}));

        QStringList docks;
        for (QDockWidget *dock : window.findChildren<QDockWidget *>())
            docks << dock->windowTitle();
        docks.sort();
        QCOMPARE(docks, QStringList({"Item Viewer", "Location Browser"}));
        for (QDockWidget *dock : window.findChildren<QDockWidget *>()) {
            const bool viewer = dock->windowTitle() == QLatin1String("Item Viewer");
            // The Item Viewer may dock only at the bottom. The Location Browser may dock left or
            // right and starts on the left.
            QCOMPARE(dock->allowedAreas(), viewer ? Qt::BottomDockWidgetArea
                                                  : Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
            QCOMPARE(window.dockWidgetArea(dock), viewer ? Qt::BottomDockWidgetArea : Qt::LeftDockWidgetArea);
        }
        auto *tabs = window.findChild<QTabWidget *>();
        QVERIFY(tabs);
        QStringList tabTitles;
        for (int i = 0; i < tabs->count(); ++i)
            tabTitles << tabs->tabText(i);
        QCOMPARE(tabTitles, QStringList({"General", "Picture", "Warranty"}));

        auto *add = window.findChild<QAction *>("addRecordAct");
        QVERIFY(add);
        // This uses contains rather than equality because Ctrl+V comes from the platform's Paste
        // bindings, which can hold more than one sequence; actionTable compares the full list.
        QVERIFY(add->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_V)));
        QCOMPARE(window.findChild<QAction *>("clearSearchAct")->shortcut(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(window.findChild<QAction *>("quitAct")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    }

    // Every action in creation order: text, icon, keys and status tip.
    void actionTable()
    {
        // A standard key, when set, takes precedence over keys. An empty keys, icon or tip string
        // means none.
        struct Row {
            const char *name, *text, *icon;
            QKeySequence::StandardKey standard;
            const char *keys, *tip;
        };
        const auto no = QKeySequence::UnknownKey;
        // The rows must follow creation order, because direct children are returned in the order
        // they were added and are compared index by index.
        const Row rows[] = {
            {"moveFirstAct", "Move First", "tostart", no, "", "Move First"},
            {"movePrevAct", "Move Previos", "backward", no, "", "Move Previos"},
            {"moveNextAct", "Move Next", "foward", no, "", "Move Next"},
            {"moveLastAct", "Move Last", "toend", no, "", "Move Last"},
            {"recordInfoAct", "", "", no, "", ""},
            {"addRecordAct", "&Add New Record", "action_add", QKeySequence::Paste, "", "Add New Record"},
            {"deleteRecordAct", "&Delete Selected Record", "action_delete", QKeySequence::Delete, "",
             "Delete Selected Record"},
            {"updateRecordAct", "&Update Selected Record", "", no, "", "Update Selected Record"},
            {"backupAct", "&Backup", "base", no, "", "Backup"},
            {"addLocationAct", "&Add New Location", "action_add", no, "", "Add New Location"},
            {"deleteLocationAct", "&Delete Selected Location", "action_delete", no, "", "Delete Selected Location"},
            {"updateLocationAct", "&Update Selected Location", "action_edit", no, "", "Update Selected Location"},
            {"newFileAct", "&New...", "file", QKeySequence::New, "", "New File"},
            {"openFileAct", "&Open...", "folder_open", QKeySequence::Open, "", "Open an existing file"},
            {"saveFileAct", "&Save", "save", no, "", "Save File"},
            {"saveAsFileAct", "Save &As...", "", no, "", "Save As File"},
            {"quitAct", "&Quit", "", no, "Ctrl+Q", ""},
            {"aboutAct", "&About", "", no, "", ""},
            {"hideColumnsAct", "Show/Hide Columns", "", no, "", ""},
            {"clearSearchAct", "&Clear Search", "", no, "Esc", "Clear Search"},
            {"itemNameSearchAct", "&Item Name...", "", no, "", "Item Name Search..."},
            {"locationSearchAct", "&Location...", "", no, "", "Location Search..."},
            {"descriptionSearchAct", "&Description...", "", no, "", "Description Search..."},
            {"manufacturerSearchAct", "&Manufacturer...", "", no, "", "Manufacturer Search..."},
            {"modelSearchAct", "M&odel...", "", no, "", "Model Search..."},
            {"serialNumberSearchAct", "&Serial Number...", "", no, "", "Serial Number Search..."},
            {"purchaseDateSearchAct", "&Purchase Date...", "", no, "", "Purchase Date Search..."},
            {"purchasePriceSearchAct", "Purchase P&rice...", "", no, "", "Purchase Price Search..."},
            {"categorySearchAct", "&Category...", "", no, "", "Category Search..."},
            {"purchasedFromSearchAct", "Purchased &From...", "", no, "", "Purchased From Search..."},
            {"reportItemAct", "Property Item by &Item", "", no, "", "Show Report sorted by Item"},
            {"reportLocationAct", "Property Item by &Location", "", no, "", "Show Report sorted by Location"},
            {"reportDateAct", "Property Item by &Date", "", no, "", "Show Report sorted by Date"},
            {"reportPriceAct", "Property Item by &Price", "", no, "", "Show Report sorted by Price"},
            {"reportDetailsAct", "Property &Details", "", no, "", "Show Property Details Report"},
            {"pieChartLocationAct", "Pie Chart by &Location", "", no, "", "Show Pie Chart by Location"},
            {"pieChartCategoryAct", "Pie Chart by &Category", "", no, "", "Show Pie Chart by Category"},
            {"customReportAct", "Custom", "", no, "", "Custom Report"},
        };
        MainWindow w;
        QList<QAction *> actions;
        for (QAction *action : w.findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
            if (action->objectName().endsWith(QLatin1String("Act")))
                actions << action;
        }
        // A changed action count fails here, before any row is matched against the wrong action.
        QCOMPARE(actions.size(), int(std::size(rows)));
        for (int i = 0; i < actions.size(); ++i) {
            const Row &row = rows[i];
            QAction *action = actions[i];
            QCOMPARE(action->objectName(), QLatin1String(row.name));
            QCOMPARE(action->text(), QLatin1String(row.text));
            QCOMPARE(action->statusTip(), QLatin1String(row.tip));
            QVERIFY2(!action->isCheckable(), row.name);
            // Example: addRecordAct gets keyBindings(Paste), quitAct gets the single sequence
            // Ctrl+Q, and saveFileAct gets an empty list.
            const QList<QKeySequence> keys = row.standard != no ? QKeySequence::keyBindings(row.standard)
                                             : *row.keys   ? QList<QKeySequence>{QKeySequence(row.keys)}
                                                           : QList<QKeySequence>{};
            QCOMPARE(action->shortcuts(), keys);
            if (!*row.icon) {
                QVERIFY2(action->icon().isNull(), row.name);
                continue;
            }
            // Renders the icon at the PNG's own size and converts both images to one format, so
            // the comparison is pixel by pixel rather than by storage format.
            const QImage drawn(QStringLiteral(":/icons/%1.png").arg(QLatin1String(row.icon)));
            QCOMPARE(action->icon().pixmap(drawn.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        // Index 4 is recordInfoAct, which has no text or icon; the check is that it uses a bold
        // 8-point font.
        QAction *info = actions[4];
        QVERIFY(info->font().bold());
        QCOMPARE(info->font().pointSize(), 8);
    }

    // Tool bars, menus and context menus list their actions in order; "|" is a separator.
    void toolBarsAndMenus()
    {
        MainWindow w;
        // Separators become "|", actions that carry a submenu are named by their text, and all
        // other actions are named by object name.
        const auto names = [&](const QList<QAction *> &actions) {
            QStringList out;
            for (QAction *action : actions)
                out << (action->isSeparator() ? QStringLiteral("|")
                        : action->menu()      ? action->text()
                                              : action->objectName());
            return out;
        };
        QMap<QString, QStringList> toolBars;
        for (QToolBar *bar : w.findChildren<QToolBar *>()) {
            QStringList entries = names(bar->actions());
            for (int i = 0; i < entries.size(); ++i) {
                // The fast filter is inserted as a widget action, so its slot is identified by its
                // widget and renamed to the edit's object name.
                if (bar->widgetForAction(bar->actions()[i]) == w.findChild<QLineEdit *>("fastFilterEdit"))
                    entries[i] = QStringLiteral("fastFilterEdit");
            }
            // Tool bars are keyed by window title. The location tool bar has an empty title, so it
            // is looked up with QString().
            toolBars.insert(bar->windowTitle(), entries);
        }
        QCOMPARE(toolBars.value("File Actions"), QStringList({"newFileAct", "openFileAct", "saveFileAct"}));
        QCOMPARE(toolBars.value("Record Actions"),
                 QStringList({"moveFirstAct", "movePrevAct", "|", "recordInfoAct", "|", "moveNextAct", "moveLastAct",
                              "|", "addRecordAct", "deleteRecordAct", "|", "backupAct", "|", "fastFilterEdit"}));
        QCOMPARE(toolBars.value(QString()), QStringList({"addLocationAct", "updateLocationAct", "deleteLocationAct"}));
        QCOMPARE(names(A::locationList(w)->actions()),
                 QStringList({"addLocationAct", "updateLocationAct", "deleteLocationAct"}));
        QCOMPARE(A::locationList(w)->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(names(A::tableView(w)->actions()), QStringList({"updateRecordAct", "addRecordAct", "deleteRecordAct"}));
        QCOMPARE(A::tableView(w)->contextMenuPolicy(), Qt::ActionsContextMenu);

        auto *filter = w.findChild<QLineEdit *>("fastFilterEdit");
        QCOMPARE(filter->toolTip(), QStringLiteral("Fast Filter"));
        QCOMPARE(filter->minimumWidth(), 180);
        QCOMPARE(filter->sizePolicy(), QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));

        QMap<QString, QStringList> menus;
        for (QAction *menu : w.menuBar()->actions())
            menus.insert(menu->text(), names(menu->menu()->actions()));
        QCOMPARE(menus.value("&File"), QStringList({"newFileAct", "openFileAct", "saveFileAct", "saveAsFileAct", "|",
                                                    "backupAct", "|", "quitAct"}));
        QCOMPARE(menus.value("&Details"), QStringList({"updateRecordAct", "|", "addRecordAct", "deleteRecordAct"}));
        QCOMPARE(menus.value("&Search"),
                 QStringList({"clearSearchAct", "|", "itemNameSearchAct", "locationSearchAct", "descriptionSearchAct",
                              "manufacturerSearchAct", "modelSearchAct", "serialNumberSearchAct",
                              "purchaseDateSearchAct", "purchasePriceSearchAct", "categorySearchAct",
                              "purchasedFromSearchAct"}));
        QCOMPARE(menus.value("&Reports"),
                 QStringList({"reportItemAct", "reportLocationAct", "reportDateAct", "reportPriceAct", "|",
                              "reportDetailsAct", "|", "pieChartLocationAct", "pieChartCategoryAct", "|",
                              "customReportAct"}));
        QCOMPARE(menus.value("&Options"), QStringList({"hideColumnsAct"}));
        QCOMPARE(menus.value("&Help"), QStringList({"aboutAct"}));
        QStringList toggles;
        // Index 5 is the &View menu, per the order checked in menusAndDocks. Its entries are the
        // dock toggle actions, named by their text.
        for (QAction *toggle : w.menuBar()->actions()[5]->menu()->actions())
            toggles << toggle->text();
        QCOMPARE(toggles, QStringList({"Item Viewer", "Location Browser"}));
    }

    void iconsAreInTheResourceTree_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"logo64", "tostart", "backward", "foward", "toend", "action_add", "action_delete",
                                 "action_edit", "base", "file", "folder_open", "save", "search", "info"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void iconsAreInTheResourceTree()
    {
        QFETCH(QString, name);
        MainWindow window; // registers the resources
        const QImage image(QStringLiteral(":/icons/") + name + QStringLiteral(".png"));
        QVERIFY2(!image.isNull(), qPrintable(name));
        // Every icon must be square, except logo64, which must be exactly 64 pixels wide.
        QCOMPARE(image.width(), name == QLatin1String("logo64") ? 64 : image.height());
    }

    void updateActionsByState_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("rows");
        QTest::addColumn<bool>("currentRow");
        QTest::addColumn<int>("locationRow");
        QTest::addColumn<QStringList>("enabled");
        // locationRow -1 selects no browser row, 0 selects the first row ("Show All") and 1
        // selects Garage. For example, "location picked" expects always, file, rows and location
        // on, which is 4+7+22+2 = 35 actions.
        QTest::newRow("closed") << false << false << false << false << -1 << QStringList{"always"};
        QTest::newRow("empty file") << true << false << false << false << -1 << QStringList{"always", "file"};
        QTest::newRow("empty file, changed") << true << true << false << false << -1
                                             << QStringList{"always", "file", "save"};
        QTest::newRow("items, no current row") << true << false << true << false << -1
                                               << QStringList{"always", "file", "rows"};
        QTest::newRow("items, current row") << true << true << true << true << -1
                                            << QStringList{"always", "file", "save", "rows", "record"};
        QTest::newRow("Show All picked") << true << false << true << false << 0
                                         << QStringList{"always", "file", "rows"};
        QTest::newRow("location picked") << true << false << true << false << 1
                                         << QStringList{"always", "file", "rows", "location"};
    }

    void updateActionsByState()
    {
        QFETCH(bool, open);
        QFETCH(bool, modified);
        QFETCH(bool, rows);
        QFETCH(bool, currentRow);
        QFETCH(int, locationRow);
        QFETCH(QStringList, enabled);

        MainWindow w;
        if (open) {
            A::action(w, "newFileAct")->trigger();
            // Garage is given id 2, and the items at 361 point to it.
            exec("INSERT INTO locations (id, location) VALUES (2, 'Garage')");
            if (rows)
                exec("INSERT INTO items (id, itemName, locationId) VALUES (1, 'Drill', 2), (2, 'Lamp', 2)");
            // Invoked by name through the meta-object, so that the browser lists Garage before a
            // row is picked below.
            QMetaObject::invokeMethod(&w, "updateLocations");
            A::setupModel(w);
            if (locationRow >= 0)
                A::locationList(w)->setCurrentRow(locationRow);
            else
                A::locationList(w)->setCurrentRow(-1);
            HW_WAIT_FOR_SEARCH(A::model(w));
            if (currentRow)
                A::tableView(w)->setCurrentIndex(A::model(w)->index(0, 1));
            if (modified)
                A::markModified(w);
            // Actions are recomputed once, after the file, selection and modified flag are all
            // set.
            A::updateActions(w);
        }
        QStringList expected;
        // Expands the group names of the data row into action names and sorts them, to match
        // enabledActions.
        for (const QString &group : enabled)
            expected += actionGroups().value(group);
        expected.sort();
        QCOMPARE(enabledActions(w), expected);
    }

    // Closing writes the window and column keys; a hidden column keeps the
    // width stored before.
    void settingsWrittenOnClose()
    {
        // Key 3 belongs to table column 4. Column 4 is hidden below, so closing must leave the
        // stored 77 unchanged.
        QSettings().setValue("tvColumnWidth3", 77);
        QRect geometry;
        {
            MainWindow w;
            w.setWindowState(Qt::WindowNoState);
            w.setGeometry(100, 120, 640, 480);
            w.show();
            A::action(w, "newFileAct")->trigger();
            QTableView *table = A::tableView(w);
            // Width keys are numbered one below the table column, so column 3's width of 123 is
            // read back from tvColumnWidth2.
            table->setColumnWidth(3, 123);
            table->setColumnHidden(4, true);
            geometry = w.geometry();
            QVERIFY(w.close());
        }
        QSettings settings;
        QCOMPARE(settings.value("geometry").toRect(), geometry);
        // 16 is the code written for a normal window, as stateWritten_data shows.
        QCOMPARE(settings.value("state").toInt(), 16);
        QCOMPARE(settings.value("tvColumnWidth2").toInt(), 123);
        QCOMPARE(settings.value("tvColumnWidth3").toInt(), 77);
        QVERIFY(settings.value("tvColumnWidth0").toInt() > 0);
        // Column 11 is hidden by default, so key 10 is not written.
        QVERIFY(!settings.contains("tvColumnWidth10")); // hidden by default
        QVERIFY(!settings.contains("tvColumnWidth30"));
    }

    void closingWithNoFileWritesOnlyWindowKeys()
    {
        MainWindow w;
        w.show();
        QVERIFY(w.close());
        QSettings settings;
        QVERIFY(settings.contains("geometry"));
        // 2 is the code for maximized, the first-start state. With no file open, no column keys
        // are written.
        QCOMPARE(settings.value("state").toInt(), 2);
        QVERIFY(!settings.contains("tvColumnWidth0"));
    }

    void stateWritten_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("code");
        QTest::newRow("normal") << int(Qt::WindowNoState) << 16;
        QTest::newRow("minimized") << int(Qt::WindowMinimized) << 1;
        QTest::newRow("maximized") << int(Qt::WindowMaximized) << 2;
        QTest::newRow("full screen") << int(Qt::WindowFullScreen) << 4;
        // A combined state matches no single-state code and is written as 16, the same as a normal
        // window.
        QTest::newRow("maximized and full screen") << int(Qt::WindowMaximized | Qt::WindowFullScreen) << 16;
    }

    void stateWritten()
    {
        QFETCH(int, state);
        QFETCH(int, code);
        MainWindow w;
        w.setWindowState(Qt::WindowStates(state));
        QVERIFY(w.close());
        QCOMPARE(QSettings().value("state").toInt(), code);
    }

    void stateRead_data()
    {
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<int>("state");
        // An absent code, 0 and 99 all fall back to maximized.
        QTest::newRow("absent") << QVariant() << int(Qt::WindowMaximized);
        QTest::newRow("minimized") << QVariant(1) << int(Qt::WindowMinimized);
        QTest::newRow("maximized") << QVariant(2) << int(Qt::WindowMaximized);
        QTest::newRow("full screen") << QVariant(4) << int(Qt::WindowFullScreen);
        QTest::newRow("normal") << QVariant(16) << int(Qt::WindowNoState);
        QTest::newRow("zero") << QVariant(0) << int(Qt::WindowMaximized);
        QTest::newRow("out of range") << QVariant(99) << int(Qt::WindowMaximized);
    }

    void stateRead()
    {
        QFETCH(QVariant, code);
        QFETCH(int, state);
        if (code.isValid())
            QSettings().setValue("state", code);
        MainWindow w;
        // WindowActive is masked out because activation depends on focus, not on the stored state.
        QCOMPARE(int(w.windowState() & ~Qt::WindowActive), state);
    }

    void geometryReadBack()
    {
        QSettings().setValue("geometry", QRect(50, 60, 700, 500));
        // State 16 reads back as normal, so the stored geometry is not replaced by maximizing.
        QSettings().setValue("state", 16);
        MainWindow w;
        QCOMPARE(w.pos(), QPoint(50, 60));
        QCOMPARE(w.size(), QSize(700, 500));
    }

    void columnSettingsReadOnNewFile()
    {
        // Default widths fit each caption, so they differ by column.
        int defaultWidth5 = 0;
        int defaultWidth6 = 0;
        {
            MainWindow w;
            A::action(w, "newFileAct")->trigger();
            defaultWidth5 = A::tableView(w)->columnWidth(5);
            defaultWidth6 = A::tableView(w)->columnWidth(6);
        }
        QSettings settings;
        // The hidden keys are also numbered one below the column. Key 12 = 0 shows column 13, key
        // 0 = 1 hides column 1, column 2 stays shown, and column 14 keeps its default hidden state
        // because no key names it.
        settings.setValue("tvisColumnHidden12", 0);
        settings.setValue("tvisColumnHidden0", 1);
        settings.setValue("tvColumnWidth4", "wide");
        settings.setValue("tvColumnWidth5", 0);
        settings.setValue("tvColumnWidth6", 150);
        MainWindow w;
        A::action(w, "newFileAct")->trigger();
        QTableView *table = A::tableView(w);
        QVERIFY(!table->isColumnHidden(13));
        QVERIFY(table->isColumnHidden(1));
        QVERIFY(!table->isColumnHidden(2));
        QVERIFY(table->isColumnHidden(14));
        // A non-numeric width (key 4) and a zero width (key 5) are ignored, so columns 5 and 6
        // keep their default widths, while key 6 sets column 7 to 150.
        QCOMPARE(table->columnWidth(5), defaultWidth5);
        QCOMPARE(table->columnWidth(6), defaultWidth6);
        QCOMPARE(table->columnWidth(7), 150);
    }

    // A working copy that cannot be made leaves the earlier file open.
    void failedNewKeepsTheEarlierFile()
    {
        MainWindow w;
        A::action(w, "newFileAct")->trigger();
        exec("INSERT INTO items (id, itemName, locationId) VALUES (1, 'Drill', 1)");
        const QString work = A::workFileName(w);
        // qgetenv tells an unset variable (isNull, unset again afterwards) apart from a set one,
        // which is restored.
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", "/proc"); // a directory nobody can create files in
        QString shown;
        // Queued before the trigger because the message box runs modally and would otherwise block
        // the test.
        answerNextModal([&](QWidget *m) {
            shown = messageText(m);
            m->close();
        });
        A::action(w, "newFileAct")->trigger();
        if (tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
        QVERIFY(allModalsAnswered());
        // The box names the folder and the cause, not a missing driver.
        QVERIFY2(shown.startsWith(QStringLiteral("Cannot create file|A new inventory cannot be made.\n\nCannot create a "
                                                 "working copy in the temporary folder /proc: ")),
                 qPrintable(shown));
        // The earlier file, the name of its working copy and its Drill row must all still be in
        // use after the failed New.
        QVERIFY(A::fileOpen(w));
        QCOMPARE(A::workFileName(w), work);
        QSqlQuery q("SELECT itemName FROM items");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Drill"));
    }

    // The table fills the window's central area, inset by a pixel, and
    // scrolls itself: no scroll area around it.
    void tableFillsTheCentralArea()
    {
        MainWindow w;
        w.setWindowState(Qt::WindowNoState);
        w.show();
        w.resize(800, 600);
        QTRY_COMPARE(w.size(), QSize(800, 600));
        QWidget *central = w.centralWidget();
        auto *table = w.findChild<QTableView *>("tableView");
        QVERIFY(table);
        QCOMPARE(table->parentWidget(), central);
        // QTRY waits for the layout to settle after the resize. The table is inset by one pixel on
        // every side of the central widget.
        QTRY_COMPARE(table->geometry(), central->rect().adjusted(1, 1, -1, -1));
        QVERIFY(central->findChildren<QScrollArea *>().isEmpty());
    }

    void aboutBox()
    {
        MainWindow w;
        QString title;
        QString text;
        // The About box is modal, so its answer is queued before the action opens it and presses
        // Ok.
        answerNextModal([&](QWidget *m) {
            auto *box = qobject_cast<QMessageBox *>(m);
            title = box->windowTitle();
            text = box->text();
            clickButton(m, QMessageBox::Ok);
        });
        A::action(w, "aboutAct")->trigger();
        QVERIFY(allModalsAnswered());
        QCOMPARE(title, QStringLiteral("About Hoardwell"));
        // Checks the title, the first paragraph with the name and version, and that the text
        // carries an https link.
        QVERIFY2(text.startsWith("<p>Hoardwell 1.3</p>"), qPrintable(text));
        QVERIFY(text.contains("Tarnwick, LLC"));
        QVERIFY(text.contains("<a href=\"https://"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
