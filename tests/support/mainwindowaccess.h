/*
 * Gives tests access to MainWindow's private widgets, model and report state, and lets them call
 * the private update steps that a dialog slot runs. Each member is a one-line static forwarder
 * that depends on MainWindow declaring MainWindowTestAccess a friend. The lookups by object name
 * return null when the window has no child of that name and type.
 */
#pragma once

#include "inventory/inventory.h"
#include "gui/mainwindow/mainwindow.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include "inventory/itemmodel.h"
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>

// Forward declarations are enough here because these types appear only as returned pointers.
class QGeneralTab;
class QPictureTab;
class QWarrantyTab;
class TextPrinter;

// The main window's inner state, for tests only (MainWindow befriends it).
// Commands are best driven through their actions: action(window, "saveFileAct").
struct MainWindowTestAccess {
    static Inventory *inventory(const MainWindow &w) { return w.inventory.get(); }
    static bool fileOpen(const MainWindow &w) { return w.fileOpen(); }
    static bool fileModified(const MainWindow &w) { return w.fileModified(); }
    static QString curFile(const MainWindow &w) { return w.curFile(); }
    // Dereferences the inventory with no check, so the window must hold an inventory when this is
    // called.
    static QString workFileName(const MainWindow &w) { return w.inventory->workingCopyPath(); }
    static ItemTableModel *model(const MainWindow &w) { return w.model; }
    // Unlike the other widgets, the table view is found by its object name rather than read from a
    // member, so renaming that object breaks this lookup.
    static QTableView *tableView(const MainWindow &w) { return w.findChild<QTableView *>(QStringLiteral("tableView")); }
    static QListWidget *locationList(const MainWindow &w) { return w.locationList; }
    static QLineEdit *fastFilterEdit(const MainWindow &w) { return w.fastFilterEdit; }
    // Reads the text of the record-info action, not a label, so it follows whatever updateInfo
    // last set there.
    static QString recordInfo(const MainWindow &w) { return w.recordInfoAct->text(); }
    static QAction *action(const MainWindow &w, const char *objectName)
    {
        // The name passes through QLatin1String, so object names must be plain Latin-1.
        return w.findChild<QAction *>(QLatin1String(objectName));
    }
    static QGeneralTab *generalTab(const MainWindow &w) { return w.generalTab; }
    static QPictureTab *pictureTab(const MainWindow &w) { return w.pictureTab; }
    static QWarrantyTab *warrantyTab(const MainWindow &w) { return w.warrantyTab; }

    // Reports.
    static TextPrinter *printer(const MainWindow &w) { return w.printer; }
    static QTextDocument *document(const MainWindow &w) { return w.reportEdit->document(); }
    static QImage chartImage(const MainWindow &w) { return w.chartImage; }
    static QStringList chartLabels(const MainWindow &w) { return w.chartLabels; }
    static int chartTotal(const MainWindow &w) { return w.chartTotal; }

    // What a dialog slot does after it changed the data.
    static void markModified(MainWindow &w) { w.inventory->setModified(true); }
    static void setModified(MainWindow &w, bool modified) { w.inventory->setModified(modified); }
    static void updateActions(MainWindow &w) { w.updateActions(); }
    static void setupModel(MainWindow &w) { w.setupModel(); }
    static void updateTabs(MainWindow &w) { w.updateTabs(); }
    static void updateInfo(MainWindow &w) { w.updateInfo(); }
    // Passes an invalid parent index and the row range 0..0, like a signal that reports one
    // changed row at the top level.
    static void updateHeader(MainWindow &w) { w.updateHeader(QModelIndex(), 0, 0); }
    static void updateLocations(MainWindow &w) { w.updateLocations(); }
    static void closeFile(MainWindow &w) { w.closeFile(); }
    static void refreshView(MainWindow &w) { w.refreshView(); }
    static bool sessionMayEnd(MainWindow &w) { return w.sessionMayEnd(); }
};
