#pragma once

#include "inventory/inventory.h"

#include <QImage>
#include <QMainWindow>
#include <QModelIndex>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class QAction;
class QCloseEvent;
class QDialog;
class QFrame;
class QItemSelectionModel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressDialog;
class QSessionManager;
class WorkFile;
class ItemTableModel;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QVBoxLayout;

class QGeneralTab;
class QPictureTab;
class QWarrantyTab;
class TextPrinter;

namespace Ui {
class MainWindow;
}

// The tests' view of the window's inner state (tests/support/mainwindowaccess.h).
struct MainWindowTestAccess;

// The one top-level window, over the open `Inventory` document: it asks the
// document, shows dialogs and messages, and its action states follow the
// document's signals. Its code is split by subject:
//   mainwindow.cpp          construction, actions, menus, docks, settings
//   mainwindow_file.cpp     new/open/save/close, save prompt, backup
//   mainwindow_records.cpp  navigation, item viewer, record commands
//   mainwindow_search.cpp   fast filter, searches, location browser
//   mainwindow_reports.cpp  reports and the report printer
class MainWindow : public QMainWindow
{
    Q_OBJECT
    friend struct MainWindowTestAccess;

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The critical box shown when the SQLite driver is missing.
    static void showCannotOpenDatabase();

    // At start: offers back, one by one, the working copies that runs which
    // ended without saving left behind (Open or Discard).
    void offerLeftCopies();
    // Told to stop by a signal: closes the file now without asking (unsaved
    // changes stay in their working copy for the next start, an unchanged
    // copy goes), stores the window's settings, then emits endedBySignal().
    void endBySignal();
    // The desktop session is about to end: asks about unsaved changes, as
    // closing the window does, and cancels the end on Cancel.
    void commitData(QSessionManager &manager);

signals:
    // endBySignal() has closed everything: the program may end.
    void endedBySignal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void about();
    void updateHeader(QModelIndex, int, int);
    void showAddRecord();
    void updateRecord();
    void deleteRecord();
    void backup();
    void showAddLocation();
    void updateLocation();
    void deleteLocation();
    void moveFirst();
    void movePrev();
    void moveNext();
    void moveLast();
    void updateInfo();
    void updateLocations();
    void updateTabs();
    void fastFilter();
    void hideColumns();
    void newFile();
    void openFile();
    void saveFile();
    void saveAsFile();
    void clearSearch();
    void itemNameSearch();
    void locationSearch();
    void descriptionSearch();
    void manufacturerSearch();
    void modelSearch();
    void serialNumberSearch();
    void purchaseDateSearch();
    void purchasePriceSearch();
    void categorySearch();
    void purchasedFromSearch();
    void reportItem();
    void reportLocation();
    void reportDate();
    void reportPrice();
    void reportDetails();
    void pieChartLocation();
    void pieChartCategory();
    void customReport();
    void locationsRowChanged(int row);

private:
    // mainwindow.cpp
    void createActions();
    void createToolBars();
    void createMenus();
    void createDockWindows();
    void readSettings();
    void writeSettings();
    void writeColumnWidths();
    void updateActions();
    bool fileOpen() const;
    bool fileModified() const;
    // The user's file that Save writes; empty while untitled.
    QString curFile() const;

    // mainwindow_file.cpp
    bool createDatabase();
    bool openDatabase(Inventory::Prepared prepared);
    // Copies a large file on a worker thread, with progress and Cancel.
    void startOpening(const QString &path);
    void openPrepared();
    void endOpening();
    void updateLocationsAfterOpen();
    // Shows the damage the open file was found to have; true when the user
    // wants what can be read (else `cancelMeans` happens).
    bool keepDamagedFile(const QString &damage, const QString &cancelMeans);
    // The later check of a large file answered.
    void laterCheckAnswered();
    // Names the leftovers of interrupted saves found beside the opened file.
    void showLeftovers();
    // Saves under `target`, which becomes the file's name; tells the user of a failure.
    bool writeFile(const QString &target);
    void closeFile();
    void fileAboutToClose();
    // The save prompt; false when the calling command is abandoned.
    // `discarded` tells whether the answer was Discard.
    bool maybeSave(bool *discarded = nullptr);
    // The save prompt for the end of the session; remembers a Discard, so
    // that the end that follows drops those changes.
    bool sessionMayEnd();
    // Opens a working copy left behind, as unsaved changes; false when it
    // stays where it was.
    bool openLeftCopy(std::unique_ptr<WorkFile> copy);
    // Save dialog plus suffix rule; empty when cancelled.
    QString askSaveName();
    void setupModel();
    // The next file's rows are read first in the order setupModel() shows.
    void orderNextRows();

    // mainwindow_records.cpp
    void refreshView();
    // The row-of-count text after the model re-read or fetched rows.
    void updateRecordCount();
    // Selects the model's last row and scrolls the table to it.
    void selectLastRow();
    // Keeps the counter wide enough for row and count of `largest`.
    void reserveCounterWidth(qint64 largest);

    // mainwindow_search.cpp
    void showSearchForm(int kind);
    // Sets the model filter; a filter the database refuses leaves the
    // previous one in force and shows the reason on the status line.
    void applyFilter(const QString &filter);
    // The status line says so while the table searches, and why a search
    // could not read the rows.
    void searchStarted();
    void searchFinished(bool ok, const QString &reason);
    // Empties the location browser (no file is open, or another is opening).
    void clearLocations();
    // Runs an add, rename or delete location dialog; refreshes after an accepted one.
    void runLocationDialog(QDialog &dialog);

    // mainwindow_reports.cpp: makes the reports' `printer` (header and footer size, date format).
    void createPrinter();
    // Numbered as the report builders take them.
    enum class ListReport { ByItem = 1, ByLocation, ByDate, ByPrice };
    enum class PieReport { ByLocation = 1, ByCategory };
    void listReport(ListReport kind);
    void pieChartReport(PieReport kind);
    void detailsReport();
    void paintPieChart();
    // Header, footer, preview with `caption`, then refreshView.
    void showReport(const QString &caption);
    // Tells why a report could not be shown.
    void reportFailed(const Result &made, const QString &caption);
    void setReportBands();

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<Inventory> inventory;
    QPointer<QProgressDialog> openProgress; // while a large file is copied
    bool closing = false;        // inside closeEvent
    bool closeAfterSave = false; // a close came while a save was running
    // The working copy's change count when the user chose Discard as the
    // session was ending; a later change makes that answer stale.
    std::optional<quint32> discardedAtEnd;
    QLineEdit *fastFilterEdit = nullptr;
    int counterDigits = 0; // of the largest count the counter has room for

    QAction *newFileAct = nullptr;
    QAction *openFileAct = nullptr;
    QAction *saveFileAct = nullptr;
    QAction *saveAsFileAct = nullptr;
    QAction *clearSearchAct = nullptr;
    QAction *itemNameSearchAct = nullptr;
    QAction *locationSearchAct = nullptr;
    QAction *descriptionSearchAct = nullptr;
    QAction *manufacturerSearchAct = nullptr;
    QAction *modelSearchAct = nullptr;
    QAction *serialNumberSearchAct = nullptr;
    QAction *purchaseDateSearchAct = nullptr;
    QAction *purchasePriceSearchAct = nullptr;
    QAction *categorySearchAct = nullptr;
    QAction *purchasedFromSearchAct = nullptr;
    QAction *reportItemAct = nullptr;
    QAction *reportLocationAct = nullptr;
    QAction *reportDateAct = nullptr;
    QAction *reportPriceAct = nullptr;
    QAction *reportDetailsAct = nullptr;
    QAction *pieChartLocationAct = nullptr;
    QAction *pieChartCategoryAct = nullptr;
    QAction *customReportAct = nullptr;
    QAction *addRecordAct = nullptr;
    QAction *deleteRecordAct = nullptr;
    QAction *updateRecordAct = nullptr;
    QAction *addLocationAct = nullptr;
    QAction *deleteLocationAct = nullptr;
    QAction *updateLocationAct = nullptr;
    QAction *backupAct = nullptr;
    QAction *moveFirstAct = nullptr;
    QAction *movePrevAct = nullptr;
    QAction *moveNextAct = nullptr;
    QAction *moveLastAct = nullptr;
    QAction *recordInfoAct = nullptr;
    QAction *hideColumnsAct = nullptr;
    QAction *quitAct = nullptr;
    QAction *aboutAct = nullptr;

    QToolBar *recordToolBar = nullptr;
    QToolBar *fileToolBar = nullptr;
    QToolBar *locationToolBar = nullptr;
    ItemTableModel *model = nullptr; // the document's
    QItemSelectionModel *selectionModel = nullptr;
    QMenu *viewMenu = nullptr;
    std::unique_ptr<QTextEdit> reportEdit; // no parent: never shown
    TextPrinter *printer = nullptr;
    QString reportTitle;
    QStringList chartLabels;
    QList<int> chartValues;
    int chartTotal = 0;
    QImage chartImage;
    QImage detailsImage;
    QVBoxLayout *locationLayout = nullptr;
    QFrame *locationFrame = nullptr;
    QListWidget *locationList = nullptr;
    QTabWidget *viewerTabs = nullptr;
    QGeneralTab *generalTab = nullptr;
    QPictureTab *pictureTab = nullptr;
    QWarrantyTab *warrantyTab = nullptr;
};
