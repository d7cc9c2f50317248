/*
 * Builds the main window around one `Inventory` document: the constructor creates the actions from
 * a table, places them in toolbars, menus, the table's context menu and two docks, then wires the
 * document's and its model's signals to the window's slots. `updateActions` is the one place that
 * sets which commands are on; it is rerun whenever the document's file, modified flag, check or
 * opening state changes, and layers its rules so that a pending check and an open in progress
 * override the rest. Window geometry, state and column widths go to `Settings` and come back at
 * start. A filter on the table's viewport tells the model how many rows one screen holds.
 */
#include "gui/mainwindow/mainwindow.h"

#include "inventory/inventory.h"
#include "gui/mainwindow/viewertabs.h"
#include "common/constants.h"
#include "common/itemfields.h"
#include "common/settings.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDockWidget>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include "inventory/itemmodel.h"
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// One row per action, in creation order; createActions() walks it.
struct ActionInfo {
    // Pointer to the `MainWindow` field that receives the new action; `createActions` assigns
    // through it.
    QAction *MainWindow::*member;
    // Set as the action's object name, so each action can be found by name.
    const char *objectName;
    // Untranslated text, passed through `tr` when the action is made; null gives an action with
    // empty text.
    const char *text;
    // Resource path of the icon; null leaves the action without one.
    const char *icon;
    // A platform standard shortcut; when set it wins over `keys`.
    QKeySequence::StandardKey standardKey;
    const char *keys; // translated, then turned into a key sequence
    const char *statusTip;
};

// Marks an unused text, icon, keys or status tip field in the table, so each row keeps all seven
// columns.
const char *const none = nullptr;
// Marks a row with no standard shortcut; only then is `keys` looked at.
constexpr QKeySequence::StandardKey noKey = QKeySequence::UnknownKey;

} // namespace

// The icons live in the static UI library; make sure the linker keeps them.
static void initIcons()
{
    Q_INIT_RESOURCE(icons);
}

// The order of the steps matters: the actions must exist before the toolbars, menus and docks add
// them, `createMenus` makes the View menu that `createDockWindows` fills, and `updateActions` at
// the end reads the actions, the location list and the fast filter that the earlier steps made.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
{
    initIcons();
    ui->setupUi(this);

    // The window owns the document; `model` below is only a pointer to the model the document
    // keeps.
    inventory = std::make_unique<Inventory>();
    model = inventory->model();
    // A selection model parented to the window, over the document's model.
    selectionModel = new QItemSelectionModel(model, this);

    createActions();
    createToolBars();
    createMenus();
    createDockWindows();

    createPrinter();

    reportEdit = std::make_unique<QTextEdit>();
    reportTitle = QString();

    QTableView *table = ui->tableView;
    table->setAlternatingRowColors(true);
    // A search reads at first only the rows the table shows.
    table->viewport()->installEventFilter(this);
    // The table only shows rows; records change through the record commands, and whole rows are
    // selected, one at a time.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click does not go through `updateRecordAct`, so it repeats the same test that
    // `updateActions` uses to switch that action off.
    connect(table, &QTableView::doubleClicked, this, [this] {
        if (!inventory->isCheckPending() && !inventory->isPreparing()) // as the disabled Update Item action
            updateRecord();
    });

    setWindowTitle(Hoardwell::applicationName);
    setWindowIcon(QIcon(QStringLiteral(":/icons/logo64.png")));

    // Any change to the file or its modified flag recomputes which commands are on.
    connect(inventory.get(), &Inventory::fileChanged, this, &MainWindow::updateActions);
    connect(inventory.get(), &Inventory::modifiedChanged, this, &MainWindow::updateActions);
    connect(inventory.get(), &Inventory::locationsChanged, this, &MainWindow::updateLocations);
    connect(inventory.get(), &Inventory::aboutToClose, this, &MainWindow::fileAboutToClose);
    // The answer of a large file's later check and the end of a file's preparation each reach the
    // window through these two signals.
    connect(inventory.get(), &Inventory::checkFinished, this, &MainWindow::laterCheckAnswered);
    connect(inventory.get(), &Inventory::prepared, this, &MainWindow::openPrepared);
    // A filter or submit re-reads the rows; the count must not stay as it was.
    // A re-read leaves no current row: the viewer and the counter follow.
    connect(model, &QAbstractItemModel::modelReset, this, &MainWindow::updateInfo);
    // Rows fetched into the model or taken out of it change the count shown, without a full
    // re-read.
    connect(model, &QAbstractItemModel::rowsInserted, this, &MainWindow::updateRecordCount);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::updateRecordCount);
    // The model reports the start and end of a search, and the window shows them on the status
    // line.
    connect(model, &ItemTableModel::searchStarted, this, &MainWindow::searchStarted);
    connect(model, &ItemTableModel::searchFinished, this, &MainWindow::searchFinished);
    // Whether there are rows decides which commands are on.
    connect(model, &ItemTableModel::firstScreenShown, this, &MainWindow::updateActions);
    // A report sorts the model itself: the header shows the order the rows are in.
    connect(model, &ItemTableModel::sortChanged, this, [this](int column, Qt::SortOrder order) {
        QHeaderView *header = ui->tableView->horizontalHeader();
        // Returns early when the header already shows this column and order, so nothing is set
        // twice.
        if (header->sortIndicatorSection() == column && header->sortIndicatorOrder() == order)
            return;
        const QSignalBlocker quiet(header); // the view would sort the model again
        // With the header's signals blocked, the sort indicator changes without the header
        // announcing a new sort order.
        header->setSortIndicator(column, order);
    });

    // Settings are read after the window is built, so the stored geometry and state apply to the
    // finished window; `updateActions` then sets the first command states, with no file open.
    readSettings();
    updateActions();
}

// The view must let go of the model before the document, which owns it, is destroyed. Setting
// `model` to null also makes `eventFilter` ignore viewport events that still arrive while the
// window is torn down.
MainWindow::~MainWindow()
{
    // The view lets go of the document's model before the document goes.
    ui->tableView->setModel(nullptr);
    selectionModel = nullptr;
    model = nullptr;
    inventory.reset();
}

bool MainWindow::fileOpen() const
{
    return inventory->isOpen();
}

bool MainWindow::fileModified() const
{
    return inventory->isModified();
}

QString MainWindow::curFile() const
{
    return inventory->path();
}

// Table-driven: each row makes one action, parented to the window, and stores it in its member.
// Adding a command takes a field in the header, a row here and, when it has a slot, a row in
// `connections` below.
void MainWindow::createActions()
{
    const ActionInfo actionTable[] = {
        {&MainWindow::moveFirstAct, "moveFirstAct", QT_TR_NOOP("Move First"), ":/icons/tostart.png", noKey, none, QT_TR_NOOP("Move First")},
        {&MainWindow::movePrevAct, "movePrevAct", QT_TR_NOOP("Move Previos"), ":/icons/backward.png", noKey, none, QT_TR_NOOP("Move Previos")},
        {&MainWindow::moveNextAct, "moveNextAct", QT_TR_NOOP("Move Next"), ":/icons/foward.png", noKey, none, QT_TR_NOOP("Move Next")},
        {&MainWindow::moveLastAct, "moveLastAct", QT_TR_NOOP("Move Last"), ":/icons/toend.png", noKey, none, QT_TR_NOOP("Move Last")},
        {&MainWindow::recordInfoAct, "recordInfoAct", none, none, noKey, none, none},
        {&MainWindow::addRecordAct, "addRecordAct", QT_TR_NOOP("&Add New Record"), ":/icons/action_add.png", QKeySequence::Paste, none, QT_TR_NOOP("Add New Record")},
        {&MainWindow::deleteRecordAct, "deleteRecordAct", QT_TR_NOOP("&Delete Selected Record"), ":/icons/action_delete.png", QKeySequence::Delete, none, QT_TR_NOOP("Delete Selected Record")},
        {&MainWindow::updateRecordAct, "updateRecordAct", QT_TR_NOOP("&Update Selected Record"), none, noKey, none, QT_TR_NOOP("Update Selected Record")},
        {&MainWindow::backupAct, "backupAct", QT_TR_NOOP("&Backup"), ":/icons/base.png", noKey, none, QT_TR_NOOP("Backup")},
        {&MainWindow::addLocationAct, "addLocationAct", QT_TR_NOOP("&Add New Location"), ":/icons/action_add.png", noKey, none, QT_TR_NOOP("Add New Location")},
        {&MainWindow::deleteLocationAct, "deleteLocationAct", QT_TR_NOOP("&Delete Selected Location"), ":/icons/action_delete.png", noKey, none, QT_TR_NOOP("Delete Selected Location")},
        {&MainWindow::updateLocationAct, "updateLocationAct", QT_TR_NOOP("&Update Selected Location"), ":/icons/action_edit.png", noKey, none, QT_TR_NOOP("Update Selected Location")},
        {&MainWindow::newFileAct, "newFileAct", QT_TR_NOOP("&New..."), ":/icons/file.png", QKeySequence::New, none, QT_TR_NOOP("New File")},
        {&MainWindow::openFileAct, "openFileAct", QT_TR_NOOP("&Open..."), ":/icons/folder_open.png", QKeySequence::Open, none, QT_TR_NOOP("Open an existing file")},
        {&MainWindow::saveFileAct, "saveFileAct", QT_TR_NOOP("&Save"), ":/icons/save.png", noKey, none, QT_TR_NOOP("Save File")},
        {&MainWindow::saveAsFileAct, "saveAsFileAct", QT_TR_NOOP("Save &As..."), none, noKey, none, QT_TR_NOOP("Save As File")},
        {&MainWindow::quitAct, "quitAct", QT_TR_NOOP("&Quit"), none, noKey, QT_TR_NOOP("Ctrl+Q"), none},
        {&MainWindow::aboutAct, "aboutAct", QT_TR_NOOP("&About"), none, noKey, none, none},
        {&MainWindow::hideColumnsAct, "hideColumnsAct", QT_TR_NOOP("Show/Hide Columns"), none, noKey, none, none},
        {&MainWindow::clearSearchAct, "clearSearchAct", QT_TR_NOOP("&Clear Search"), none, noKey, QT_TR_NOOP("Esc"), QT_TR_NOOP("Clear Search")},
        {&MainWindow::itemNameSearchAct, "itemNameSearchAct", QT_TR_NOOP("&Item Name..."), none, noKey, none, QT_TR_NOOP("Item Name Search...")},
        {&MainWindow::locationSearchAct, "locationSearchAct", QT_TR_NOOP("&Location..."), none, noKey, none, QT_TR_NOOP("Location Search...")},
        {&MainWindow::descriptionSearchAct, "descriptionSearchAct", QT_TR_NOOP("&Description..."), none, noKey, none, QT_TR_NOOP("Description Search...")},
        {&MainWindow::manufacturerSearchAct, "manufacturerSearchAct", QT_TR_NOOP("&Manufacturer..."), none, noKey, none, QT_TR_NOOP("Manufacturer Search...")},
        {&MainWindow::modelSearchAct, "modelSearchAct", QT_TR_NOOP("M&odel..."), none, noKey, none, QT_TR_NOOP("Model Search...")},
        {&MainWindow::serialNumberSearchAct, "serialNumberSearchAct", QT_TR_NOOP("&Serial Number..."), none, noKey, none, QT_TR_NOOP("Serial Number Search...")},
        {&MainWindow::purchaseDateSearchAct, "purchaseDateSearchAct", QT_TR_NOOP("&Purchase Date..."), none, noKey, none, QT_TR_NOOP("Purchase Date Search...")},
        {&MainWindow::purchasePriceSearchAct, "purchasePriceSearchAct", QT_TR_NOOP("Purchase P&rice..."), none, noKey, none, QT_TR_NOOP("Purchase Price Search...")},
        {&MainWindow::categorySearchAct, "categorySearchAct", QT_TR_NOOP("&Category..."), none, noKey, none, QT_TR_NOOP("Category Search...")},
        {&MainWindow::purchasedFromSearchAct, "purchasedFromSearchAct", QT_TR_NOOP("Purchased &From..."), none, noKey, none, QT_TR_NOOP("Purchased From Search...")},
        {&MainWindow::reportItemAct, "reportItemAct", QT_TR_NOOP("Property Item by &Item"), none, noKey, none, QT_TR_NOOP("Show Report sorted by Item")},
        {&MainWindow::reportLocationAct, "reportLocationAct", QT_TR_NOOP("Property Item by &Location"), none, noKey, none, QT_TR_NOOP("Show Report sorted by Location")},
        {&MainWindow::reportDateAct, "reportDateAct", QT_TR_NOOP("Property Item by &Date"), none, noKey, none, QT_TR_NOOP("Show Report sorted by Date")},
        {&MainWindow::reportPriceAct, "reportPriceAct", QT_TR_NOOP("Property Item by &Price"), none, noKey, none, QT_TR_NOOP("Show Report sorted by Price")},
        {&MainWindow::reportDetailsAct, "reportDetailsAct", QT_TR_NOOP("Property &Details"), none, noKey, none, QT_TR_NOOP("Show Property Details Report")},
        {&MainWindow::pieChartLocationAct, "pieChartLocationAct", QT_TR_NOOP("Pie Chart by &Location"), none, noKey, none, QT_TR_NOOP("Show Pie Chart by Location")},
        {&MainWindow::pieChartCategoryAct, "pieChartCategoryAct", QT_TR_NOOP("Pie Chart by &Category"), none, noKey, none, QT_TR_NOOP("Show Pie Chart by Category")},
        {&MainWindow::customReportAct, "customReportAct", QT_TR_NOOP("Custom"), none, noKey, none, QT_TR_NOOP("Custom Report")},
    };

    for (const ActionInfo &info : actionTable) {
        // `recordInfoAct` has no text here, so it starts as an action with empty text.
        auto *action = new QAction(info.text ? tr(info.text) : QString(), this);
        action->setObjectName(QLatin1String(info.objectName));
        if (info.icon)
            action->setIcon(QIcon(QLatin1String(info.icon)));
        // Only one shortcut source applies: a standard key first, else the translated `keys` text.
        // For example `quitAct` has no standard key, so it gets the sequence parsed from
        // `tr("Ctrl+Q")`, and `clearSearchAct` gets `Esc` the same way.
        if (info.standardKey != noKey)
            action->setShortcuts(info.standardKey);
        else if (info.keys)
            action->setShortcut(QKeySequence(tr(info.keys)));
        if (info.statusTip)
            action->setStatusTip(tr(info.statusTip));
        // Stores the action into the member named by the row, such as `moveFirstAct`.
        this->*info.member = action;
    }

    // `recordInfoAct` is not a command: it shows text in the record toolbar between the move
    // buttons, in small bold type. It starts disabled; `updateActions` enables it whenever a file
    // is open.
    QFont infoFont = recordInfoAct->font();
    infoFont.setBold(true);
    infoFont.setPointSize(8);
    recordInfoAct->setFont(infoFont);
    recordInfoAct->setEnabled(false);

    using Slot = void (MainWindow::*)();
    // Pairs each action with the slot its `triggered` signal calls. `recordInfoAct` has no slot,
    // and `quitAct` is connected apart from the others.
    const std::pair<QAction *, Slot> connections[] = {
        {moveFirstAct, &MainWindow::moveFirst},
        {movePrevAct, &MainWindow::movePrev},
        {moveNextAct, &MainWindow::moveNext},
        {moveLastAct, &MainWindow::moveLast},
        {addRecordAct, &MainWindow::showAddRecord},
        {deleteRecordAct, &MainWindow::deleteRecord},
        {updateRecordAct, &MainWindow::updateRecord},
        {backupAct, &MainWindow::backup},
        {addLocationAct, &MainWindow::showAddLocation},
        {deleteLocationAct, &MainWindow::deleteLocation},
        {updateLocationAct, &MainWindow::updateLocation},
        {newFileAct, &MainWindow::newFile},
        {openFileAct, &MainWindow::openFile},
        {saveFileAct, &MainWindow::saveFile},
        {saveAsFileAct, &MainWindow::saveAsFile},
        {aboutAct, &MainWindow::about},
        {hideColumnsAct, &MainWindow::hideColumns},
        {clearSearchAct, &MainWindow::clearSearch},
        {itemNameSearchAct, &MainWindow::itemNameSearch},
        {locationSearchAct, &MainWindow::locationSearch},
        {descriptionSearchAct, &MainWindow::descriptionSearch},
        {manufacturerSearchAct, &MainWindow::manufacturerSearch},
        {modelSearchAct, &MainWindow::modelSearch},
        {serialNumberSearchAct, &MainWindow::serialNumberSearch},
        {purchaseDateSearchAct, &MainWindow::purchaseDateSearch},
        {purchasePriceSearchAct, &MainWindow::purchasePriceSearch},
        {categorySearchAct, &MainWindow::categorySearch},
        {purchasedFromSearchAct, &MainWindow::purchasedFromSearch},
        {reportItemAct, &MainWindow::reportItem},
        {reportLocationAct, &MainWindow::reportLocation},
        {reportDateAct, &MainWindow::reportDate},
        {reportPriceAct, &MainWindow::reportPrice},
        {reportDetailsAct, &MainWindow::reportDetails},
        {pieChartLocationAct, &MainWindow::pieChartLocation},
        {pieChartCategoryAct, &MainWindow::pieChartCategory},
        {customReportAct, &MainWindow::customReport},
    };
    for (const auto &[action, slot] : connections)
        connect(action, &QAction::triggered, this, slot);
    // Quit closes the window instead of ending the program directly, so closing goes through
    // `closeEvent` as a click on the window's close button does.
    connect(quitAct, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::createToolBars()
{
    // Toolbars get object names so that each can be told apart by name, for example when the
    // window's layout is stored and restored.
    fileToolBar = addToolBar(tr("File Actions"));
    fileToolBar->setObjectName(QStringLiteral("fileToolBar"));
    fileToolBar->addAction(newFileAct);
    fileToolBar->addAction(openFileAct);
    fileToolBar->addAction(saveFileAct);

    recordToolBar = addToolBar(tr("Record Actions"));
    recordToolBar->setObjectName(QStringLiteral("recordToolBar"));
    recordToolBar->addAction(moveFirstAct);
    recordToolBar->addAction(movePrevAct);
    recordToolBar->addSeparator();
    recordToolBar->addAction(recordInfoAct);
    recordToolBar->addSeparator();
    recordToolBar->addAction(moveNextAct);
    recordToolBar->addAction(moveLastAct);
    recordToolBar->addSeparator();
    recordToolBar->addAction(addRecordAct);
    recordToolBar->addAction(deleteRecordAct);
    recordToolBar->addSeparator();
    recordToolBar->addAction(backupAct);
    recordToolBar->addSeparator();

    // The fast filter sits in the record toolbar after the backup button, and `fastFilter` runs on
    // every change of its text, one typed character at a time.
    fastFilterEdit = new QLineEdit(this);
    fastFilterEdit->setObjectName(QStringLiteral("fastFilterEdit"));
    fastFilterEdit->setMinimumWidth(180);
    fastFilterEdit->setToolTip(QStringLiteral("Fast Filter"));
    fastFilterEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(fastFilterEdit, &QLineEdit::textChanged, this, &MainWindow::fastFilter);
    recordToolBar->addWidget(fastFilterEdit);

    // A style sheet set on the window reaches every `QLineEdit` that is a child of the window, not
    // only the fast filter: each gets the search icon on the left and the padding that makes room
    // for it.
    setStyleSheet(QStringLiteral(
        "QLineEdit { background-image: url(:/icons/search.png); background-repeat: no-repeat;"
        "background-position: left;border-radius: 5px; padding-left: 15px;margin-left: 8px; }"));
}

void MainWindow::createMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(newFileAct);
    fileMenu->addAction(openFileAct);
    fileMenu->addAction(saveFileAct);
    fileMenu->addAction(saveAsFileAct);
    fileMenu->addSeparator();
    fileMenu->addAction(backupAct);
    fileMenu->addSeparator();
    fileMenu->addAction(quitAct);

    QMenu *detailsMenu = menuBar()->addMenu(tr("&Details"));
    detailsMenu->addAction(updateRecordAct);
    detailsMenu->addSeparator();
    detailsMenu->addAction(addRecordAct);
    detailsMenu->addAction(deleteRecordAct);

    QMenu *searchMenu = menuBar()->addMenu(tr("&Search"));
    searchMenu->addAction(clearSearchAct);
    searchMenu->addSeparator();
    searchMenu->addActions({itemNameSearchAct, locationSearchAct, descriptionSearchAct, manufacturerSearchAct,
                            modelSearchAct, serialNumberSearchAct, purchaseDateSearchAct, purchasePriceSearchAct,
                            categorySearchAct, purchasedFromSearchAct});

    QMenu *reportsMenu = menuBar()->addMenu(tr("&Reports"));
    reportsMenu->addActions({reportItemAct, reportLocationAct, reportDateAct, reportPriceAct});
    reportsMenu->addSeparator();
    reportsMenu->addAction(reportDetailsAct);
    reportsMenu->addSeparator();
    reportsMenu->addActions({pieChartLocationAct, pieChartCategoryAct});
    reportsMenu->addSeparator();
    reportsMenu->addAction(customReportAct);

    QMenu *optionsMenu = menuBar()->addMenu(tr("&Options"));
    optionsMenu->addAction(hideColumnsAct);

    // Kept as a member because `createDockWindows` adds each dock's show/hide action to it, so
    // that function must run after this one.
    viewMenu = menuBar()->addMenu(tr("&View"));

    QMenu *helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addAction(aboutAct);

    // Right-clicking the table shows these three record actions, with the same enabled states they
    // have in the menus.
    ui->tableView->addActions({updateRecordAct, addRecordAct, deleteRecordAct});
    ui->tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainWindow::createDockWindows()
{
    // The item viewer may only dock at the bottom, and the location browser only at the left or
    // right.
    auto *viewerDock = new QDockWidget(tr("Item Viewer"), this);
    viewerDock->setObjectName(QStringLiteral("itemViewerDock"));
    viewerDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    viewerTabs = new QTabWidget(viewerDock);
    generalTab = new QGeneralTab;
    pictureTab = new QPictureTab;
    warrantyTab = new QWarrantyTab;
    // On a small screen the viewer may be lower or narrower than a page of
    // fields: the page scrolls, and the window keeps its size. The picture
    // fits the page it has.
    const auto scrolling = [](QWidget *page) {
        auto *area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(page);
        return area;
    };
    // The General and Warranty pages are wrapped in a scroll area; the Picture page is added as it
    // is.
    viewerTabs->addTab(scrolling(generalTab), tr("General")); // the tab widget takes ownership
    viewerTabs->addTab(pictureTab, tr("Picture"));
    viewerTabs->addTab(scrolling(warrantyTab), tr("Warranty"));
    viewerDock->setWidget(viewerTabs);
    addDockWidget(Qt::BottomDockWidgetArea, viewerDock);
    // The View menu gets one toggle per dock, so a closed dock can be shown again.
    viewMenu->addAction(viewerDock->toggleViewAction());

    auto *locationDock = new QDockWidget(tr("Location Browser"), this);
    locationDock->setObjectName(QStringLiteral("locationBrowserDock"));
    locationDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    locationFrame = new QFrame(locationDock);
    locationFrame->setFrameStyle(QFrame::NoFrame);
    locationLayout = new QVBoxLayout(locationFrame);
    locationLayout->setContentsMargins(0, 0, 0, 0);
    locationToolBar = new QToolBar(locationFrame);
    locationToolBar->setIconSize(QSize(12, 12));
    // The location actions appear twice, in the dock's small toolbar and in the list's context
    // menu, and they share one enabled state.
    locationToolBar->addActions({addLocationAct, updateLocationAct, deleteLocationAct});
    locationList = new QListWidget(locationFrame);
    locationList->setObjectName(QStringLiteral("locationList"));
    locationList->addActions({addLocationAct, updateLocationAct, deleteLocationAct});
    locationList->setContextMenuPolicy(Qt::ActionsContextMenu);
    locationLayout->addWidget(locationToolBar);
    locationLayout->addWidget(locationList);
    locationDock->setWidget(locationFrame);
    addDockWidget(Qt::LeftDockWidgetArea, locationDock);
    viewMenu->addAction(locationDock->toggleViewAction());
    // Changing the current location row calls `locationsRowChanged` with the new row number.
    connect(locationList, &QListWidget::currentRowChanged, this, &MainWindow::locationsRowChanged);
}

// Recomputes every action's enabled state from scratch. It first sets the base states from whether
// a file is open, whether the model has rows, and what is current in the location list and the
// table. A pending check then switches off the commands that change or save. An open in progress
// switches off almost everything. Later rules override earlier ones, so their order must stay as
// it is.
void MainWindow::updateActions()
{
    const QList<QAction *> fileActions = {addRecordAct, hideColumnsAct, clearSearchAct,
                                          recordInfoAct, backupAct, addLocationAct};
    const QList<QAction *> rowActions = {moveFirstAct, movePrevAct, moveNextAct, moveLastAct,
                                         itemNameSearchAct, locationSearchAct, descriptionSearchAct,
                                         manufacturerSearchAct, modelSearchAct, serialNumberSearchAct,
                                         purchaseDateSearchAct, purchasePriceSearchAct, categorySearchAct,
                                         purchasedFromSearchAct, reportItemAct, reportLocationAct, reportDateAct,
                                         reportPriceAct, reportDetailsAct, pieChartLocationAct,
                                         pieChartCategoryAct, customReportAct};
    const QList<QAction *> locationActions = {updateLocationAct, deleteLocationAct};
    const QList<QAction *> recordActions = {updateRecordAct, deleteRecordAct};

    const bool fileOpen = this->fileOpen();
    const QModelIndex locationIndex = locationList->currentIndex();
    // Row 0 never counts as a picked location: with a file open, row 2 current turns update and
    // delete on, while row 0 or no current row leaves them off.
    const bool locationPicked = fileOpen && locationIndex.isValid() && locationIndex.row() > 0;
    // Moving between rows, searching and reporting need at least one row in the model.
    const bool hasRows = fileOpen && model->rowCount() > 0;
    const bool recordPicked = fileOpen && ui->tableView->currentIndex().isValid();

    for (QAction *action : fileActions)
        action->setEnabled(fileOpen);
    // Nothing is saved before the check of a large file has answered.
    const bool savable = fileOpen && !inventory->isCheckPending();
    // Save is on only when the document is also modified; Save As only needs an open file with no
    // check pending.
    saveAsFileAct->setEnabled(savable);
    saveFileAct->setEnabled(savable && fileModified());
    for (QAction *action : locationActions)
        action->setEnabled(locationPicked);
    for (QAction *action : rowActions)
        action->setEnabled(hasRows);
    for (QAction *action : recordActions)
        action->setEnabled(recordPicked);
    // These four actions are set on again on every call, because an earlier call made during an
    // open switched them off.
    for (QAction *action : {newFileAct, openFileAct, quitAct, aboutAct})
        action->setEnabled(true);
    // The check reads the whole working copy; a change meanwhile would wait
    // for it with the window frozen, then fail. A backup is a save too: it
    // waits for the verdict.
    if (inventory->isCheckPending()) {
        for (QAction *action : {addRecordAct, updateRecordAct, deleteRecordAct, addLocationAct, updateLocationAct,
                                deleteLocationAct, backupAct})
            action->setEnabled(false);
    }
    // While a file is being copied for opening, the earlier one is only shown:
    // a change, a save or a second open would race the one in progress.
    const bool opening = inventory->isPreparing();
    if (opening) {
        // Only the window's direct child actions are covered, which are the ones `createActions`
        // made. The docks' show/hide actions belong to the docks and stay on, and Quit and About
        // are kept on by the test below.
        for (QAction *action : findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (action != quitAct && action != aboutAct)
                action->setEnabled(false);
        }
    }
    // The fast filter and the location list are widgets, not actions, so they are switched off
    // here separately. The list also needs an open file.
    fastFilterEdit->setEnabled(!opening);
    locationList->setEnabled(fileOpen && !opening);
}

void MainWindow::readSettings()
{
    const Settings settings;
    // A missing geometry gives a null rectangle, whose width is 0, so the window keeps its default
    // position and size.
    const QRect geometry = settings.value(WindowSettings::geometry).value_or(QRect());
    if (geometry.width() != 0) {
        move(geometry.topLeft());
        resize(geometry.size());
    }
    // Reads back the number that `writeSettings` stored. 1, 4, 8 and 16 each restore their state.
    // Every other value goes to maximized: 2, a missing setting (read as 0), and any unknown
    // number.
    switch (settings.value(WindowSettings::state).value_or(0)) {
    case 1:
        setWindowState(Qt::WindowMinimized);
        break;
    case 4:
        setWindowState(Qt::WindowFullScreen);
        break;
    case 8:
        setWindowState(Qt::WindowActive);
        break;
    case 16:
        setWindowState(Qt::WindowNoState);
        break;
    default:
        setWindowState(Qt::WindowMaximized);
        break;
    }
}

void MainWindow::writeSettings()
{
    Settings settings;
    settings.setValue(WindowSettings::geometry, geometry());
    // The default, 16, stands for the normal state. Only a state equal to one of the listed flags
    // gets its own number; any other state stays 16.
    int state = 16;
    switch (windowState()) {
    case Qt::WindowMinimized:
        state = 1;
        break;
    case Qt::WindowMaximized:
        state = 2;
        break;
    case Qt::WindowFullScreen:
        state = 4;
        break;
    case Qt::WindowActive:
        state = 8;
        break;
    default:
        break;
    }
    settings.setValue(WindowSettings::state, state);
    // Column widths are stored along with the window, each under its own settings index.
    writeColumnWidths();
}

// A hidden column has width 0 and keeps the width stored before.
void MainWindow::writeColumnWidths()
{
    Settings settings;
    // Only the columns from `FirstVisible` to `LastVisible` are stored, each under the index
    // `ItemFields::settingsIndex` gives it, not under its column number.
    for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c) {
        const int width = ui->tableView->columnWidth(c);
        if (width != 0)
            settings.setValue(WindowSettings::columnWidth, ItemFields::settingsIndex(c), width);
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only resize events of the table's viewport matter, and only while a model exists.
    if (event->type() == QEvent::Resize && model && watched == ui->tableView->viewport()) {
        // `qMax` keeps the divisor at least 1 even if the row height reads as 0.
        const int rowHeight = qMax(1, ui->tableView->verticalHeader()->defaultSectionSize());
        // A row cut by the bottom edge is shown too.
        model->setScreenRows((ui->tableView->viewport()->height() + rowHeight - 1) / rowHeight);
    }
    // The event always continues on its way; the filter only observes it.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::about()
{
    // `%1` to `%4` are the application name, its version, the organization name, and the domain
    // used in the link text and its target.
    QMessageBox::about(
        this, tr("About Hoardwell"),
        tr("<p>%1 %2</p>"
           "<p>Copyright %3. All rights reserved.</p>"
           "<p>This program is provided as is, without warranty of any kind. "
           "Please report problems at the product's web site: "
           "<a href=\"https://%4/hoardwell\">https://%4/hoardwell</a></p>")
            .arg(Hoardwell::applicationName, Hoardwell::applicationVersion, Hoardwell::organizationName,
                 Hoardwell::organizationDomain));
}
