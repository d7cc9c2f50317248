#include "app/mainwindow.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QTemporaryFile>

void MainWindow::showCannotOpenDatabase()
{
    QMessageBox::critical(nullptr, tr("Cannot open database"),
                          tr("Unable to establish a database connection.\n"
                             "This example needs SQLite support. Please read the Qt SQL driver documentation "
                             "for information how to build it.\n\nClick Cancel to exit."),
                          QMessageBox::Cancel);
}

bool MainWindow::createDatabase()
{
    return false;
}

bool MainWindow::openDatabase(const QString &)
{
    return false;
}

bool MainWindow::writeFile(const QString &)
{
    return false;
}

void MainWindow::removeWorkFile()
{
    workFile.reset();
}

bool MainWindow::copyWorkFile(const QString &)
{
    return false;
}

bool MainWindow::closeFile()
{
    return true;
}

bool MainWindow::maybeSave()
{
    return true;
}

QString MainWindow::askSaveName()
{
    return QString();
}

void MainWindow::setupModel()
{
}

void MainWindow::newFile()
{
    showNotAvailable(tr("New File"));
}

void MainWindow::openFile()
{
    showNotAvailable(tr("Open an existing file"));
}

void MainWindow::saveFile()
{
    showNotAvailable(tr("Save File"));
}

void MainWindow::saveAsFile()
{
    showNotAvailable(tr("Save As File"));
}

void MainWindow::backup()
{
    showNotAvailable(tr("Backup"));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    writeSettings();
    event->accept();
}
