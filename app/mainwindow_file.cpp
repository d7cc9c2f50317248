#include "app/mainwindow.h"

#include "app/inventoryfile.h"
#include "app/itemmodel.h"
#include "backup/backupcopydialog.h"
#include "backup/backupwizard.h"
#include "common/itemfields.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRelationalTableModel>
#include <QTemporaryFile>

namespace {

const char *const fileFilter = QT_TRANSLATE_NOOP("MainWindow", "Hoardwell files (*.hwd);;All Files (*.*)");

} // namespace

void MainWindow::showCannotOpenDatabase()
{
    QMessageBox::critical(nullptr, tr("Cannot open database"),
                          tr("Unable to establish a database connection.\n"
                             "This example needs SQLite support. Please read the Qt SQL driver documentation "
                             "for information how to build it.\n\nClick Cancel to exit."),
                          QMessageBox::Cancel);
}

// Closes the open file and puts the connection on `copy`.
bool MainWindow::openWorkingCopy(std::unique_ptr<QTemporaryFile> copy)
{
    if (fileOpen)
        closeFile();
    workFile = std::move(copy);
    db.setDatabaseName(workFile->fileName());
    if (!db.open()) {
        removeWorkFile();
        showCannotOpenDatabase();
        return false;
    }
    return true;
}

// The new working copy is made (tables included) before the earlier file is
// closed, so a failure leaves the earlier file open as it was.
bool MainWindow::createDatabase()
{
    InventoryFile::WorkingCopy prepared = InventoryFile::createNew();
    if (!prepared.file) {
        showCannotOpenDatabase();
        return false;
    }
    if (!openWorkingCopy(std::move(prepared.file)))
        return false;
    updateActions();
    return true;
}

// As createDatabase: the user's file is copied and checked first; a file that
// cannot be read or is not an inventory leaves the earlier file open.
bool MainWindow::openDatabase(const QString &path)
{
    InventoryFile::WorkingCopy prepared = InventoryFile::copyOf(path);
    switch (prepared.problem) {
    case InventoryFile::WorkingCopy::None:
        break;
    case InventoryFile::WorkingCopy::CannotCreate:
        showCannotOpenDatabase();
        return false;
    case InventoryFile::WorkingCopy::CannotRead:
    case InventoryFile::WorkingCopy::NotInventory:
        QMessageBox::warning(this, tr("Cannot open file"), prepared.error);
        return false;
    }
    if (!openWorkingCopy(std::move(prepared.file)))
        return false;
    // A file made by another tool may be in WAL mode, where committed changes
    // wait in a side file that a save (a copy of the one file) would miss.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    updateActions();
    return true;
}

bool MainWindow::writeFile(const QString &target)
{
    const InventoryFile::Result written = InventoryFile::writeFile(workFile->fileName(), target);
    if (!written) {
        QMessageBox::warning(this, tr("Cannot save file"),
                             tr("The file %1 could not be written.\n\n%2\n\nYour changes are still open; "
                                "save them again, or under another name.")
                                 .arg(QDir::toNativeSeparators(target), written.error()));
        return false;
    }
    curFile = target;
    return true;
}

void MainWindow::removeWorkFile()
{
    if (workFile) {
        workFile->remove();
        workFile.reset();
    }
}

bool MainWindow::copyWorkFile(const QString &target)
{
    return workFile && InventoryFile::copyFile(workFile->fileName(), target).ok();
}

bool MainWindow::closeFile()
{
    // Clearing the model resets the view, and the view forgets its column
    // widths: store them first, so the next New or Open finds them.
    writeColumnWidths();
    selectionModel->clear();
    model->clear();
    db.close();
    removeWorkFile();
    fileOpen = false;
    fileModified = false;
    updateActions();
    return true;
}

bool MainWindow::maybeSave()
{
    if (!fileOpen || !fileModified)
        return true;
    const QMessageBox::StandardButton answer =
        QMessageBox::warning(this, tr("The document has been modified"), tr("Do you want to save your changes?"),
                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    switch (answer) {
    case QMessageBox::Save: {
        const QString target = curFile.isEmpty() ? askSaveName() : curFile;
        // A failed write keeps the changes: the calling command must not close them.
        if (target.isEmpty() || !writeFile(target))
            return false;
        fileModified = false;
        return true;
    }
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

QString MainWindow::askSaveName()
{
    const QString chosen = QFileDialog::getSaveFileName(this, tr("Save File"), QStringLiteral("."), tr(fileFilter));
    if (chosen.isEmpty())
        return QString();
    const QString name = InventoryFile::withSuffix(chosen);
    // The dialog asked about the name as typed; the suffix may point at
    // another existing inventory, which must not be replaced unasked.
    if (name != chosen && QFileInfo::exists(name)) {
        const QMessageBox::StandardButton answer = QMessageBox::warning(
            this, tr("Save File"),
            tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(name)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return QString();
    }
    return name;
}

void MainWindow::setupModel()
{
    ItemModel::configure(model);
    QTableView *table = ui->tableView;
    table->setModel(model);
    // Sort by id in the header's current order without moving its indicator
    // (descending for a header never clicked: newest items first).
    model->sort(ItemFields::Id, table->horizontalHeader()->sortIndicatorOrder());
    selectionModel = table->selectionModel();
    connect(selectionModel, &QItemSelectionModel::currentChanged, this, &MainWindow::updateInfo,
            Qt::UniqueConnection);

    table->hideColumn(ItemFields::Id);
    for (int c = ItemFields::PurchasedCondition; c < ItemFields::ColumnCount; ++c)
        table->hideColumn(c);

    QSettings settings;
    for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c) {
        const QString n = QString::number(ItemFields::settingsIndex(c));
        const QString hiddenKey = QStringLiteral("tvisColumnHidden") + n;
        const QString widthKey = QStringLiteral("tvColumnWidth") + n;
        if (settings.contains(hiddenKey))
            table->setColumnHidden(c, settings.value(hiddenKey).toBool());
        if (settings.contains(widthKey)) {
            const int width = settings.value(widthKey).toInt();
            if (width != 0)
                table->setColumnWidth(c, width);
        }
    }
}

void MainWindow::newFile()
{
    if (!maybeSave())
        return;
    if (!createDatabase()) {
        updateActions();
        updateLocations();
        return;
    }
    setupModel();
    curFile.clear();
    fileOpen = true;
    fileModified = false;
    updateActions();
    updateLocations();
}

void MainWindow::openFile()
{
    if (!maybeSave())
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open File"), QStringLiteral("."), tr(fileFilter));
    if (path.isEmpty() || !openDatabase(path)) {
        updateActions();
        updateLocations();
        return;
    }
    curFile = path;
    setupModel();
    fileOpen = true;
    fileModified = false;
    updateActions();
    updateLocations();
}

void MainWindow::saveFile()
{
    if (!fileOpen) {
        QMessageBox::warning(this, tr("Error saving file !"), tr("You have to create a new file !"), QMessageBox::Ok);
        return;
    }
    const QString target = curFile.isEmpty() ? askSaveName() : curFile;
    if (target.isEmpty())
        return;
    if (writeFile(target))
        fileModified = false;
    updateActions();
}

void MainWindow::saveAsFile()
{
    const QString target = fileOpen ? askSaveName() : QString();
    if (!target.isEmpty() && writeFile(target))
        fileModified = false;
    updateActions();
}

void MainWindow::backup()
{
    // A fresh private copy per run; it goes when `copy` does.
    const BackupCopy copy = makeBackupCopyWhileWaiting(workFile ? workFile->fileName() : QString(), this);
    if (!copy.result()) {
        QMessageBox::warning(this, tr("Backup"), tr("Cannot make the backup copy.\n%1").arg(copy.result().error()));
        return;
    }
    BackupWizard wizard(copy.path(), nullptr);
    wizard.exec();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (fileOpen && fileModified && !maybeSave()) {
        event->ignore();
        return;
    }
    if (fileOpen)
        closeFile();
    writeSettings();
    event->accept();
}
