#pragma once

#include "app/mainwindow.h"

#include <QAction>
#include <QListWidget>
#include <QSqlRelationalTableModel>
#include <QTableView>
#include <QTemporaryFile>

// The main window's inner state, for tests only (MainWindow befriends it).
// Commands are best driven through their actions: action(window, "saveFileAct").
struct MainWindowTestAccess {
    static bool fileOpen(const MainWindow &w) { return w.fileOpen; }
    static bool fileModified(const MainWindow &w) { return w.fileModified; }
    static QString curFile(const MainWindow &w) { return w.curFile; }
    static QString workFileName(const MainWindow &w) { return w.workFile ? w.workFile->fileName() : QString(); }
    static QSqlRelationalTableModel *model(const MainWindow &w) { return w.model; }
    static QTableView *tableView(const MainWindow &w) { return w.findChild<QTableView *>(QStringLiteral("tableView")); }
    static QListWidget *locationList(const MainWindow &w) { return w.locationList; }
    static QAction *action(const MainWindow &w, const char *objectName)
    {
        return w.findChild<QAction *>(QLatin1String(objectName));
    }

    // What a dialog slot does after it changed the data.
    static void markModified(MainWindow &w)
    {
        w.fileModified = true;
        w.updateActions();
    }
    static void updateActions(MainWindow &w) { w.updateActions(); }
    static void setupModel(MainWindow &w) { w.setupModel(); }
};
