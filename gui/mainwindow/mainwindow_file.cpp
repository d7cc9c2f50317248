#include "gui/mainwindow/mainwindow.h"

#include "inventory/inventory.h"
#include "inventory/inventoryfile.h"
#include "gui/widgets/progressdialog.h"
#include "inventory/workfile.h"
#include "gui/backup/backupcopydialog.h"
#include "gui/backup/backupwizard.h"
#include "common/itemfields.h"
#include "common/settings.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QLocale>
#include <QSessionManager>
#include "inventory/itemmodel.h"
#include <algorithm>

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

// The driver is there (main checks); a failure here is the working copy's,
// and its reason names the cause.
bool MainWindow::createDatabase()
{
    orderNextRows();
    const Result created = inventory->create();
    if (!created) {
        QMessageBox::warning(this, tr("Cannot create file"),
                             tr("A new inventory cannot be made.\n\n%1").arg(created.error()));
        return false;
    }
    return true;
}

// The user's file was copied and checked first; a file that cannot be read or
// is not an inventory, or a damaged one the user does not want, leaves the
// earlier file open.
bool MainWindow::openDatabase(Inventory::Prepared prepared)
{
    if (prepared.copy && prepared.copy->file && !prepared.copy->damage.isEmpty()
        && !keepDamagedFile(prepared.copy->damage, tr("Cancel keeps the file open now.")))
        return false;
    const QString path = prepared.path;
    orderNextRows();
    const Result opened = inventory->open(path, std::move(prepared));
    if (opened) {
        // Save is off until the check answers; say why.
        if (inventory->isCheckPending())
            statusBar()->showMessage(tr("Checking %1 for damage...").arg(QDir::toNativeSeparators(path)));
        showLeftovers();
        return true;
    }
    QMessageBox::warning(this, tr("Cannot open file"), opened.error());
    return false;
}

// A large file is copied on a worker thread; the window keeps painting, and
// nothing may use the earlier file meanwhile (updateActions).
void MainWindow::startOpening(const QString &path)
{
    if (!inventory->prepareInBackground(path))
        return;
    const QString shown = tr("Opening %1...").arg(QDir::toNativeSeparators(path));
    statusBar()->showMessage(shown);
    openProgress = newProgressDialog(this, tr("Open File"), shown, tr("Cancel"), 100);
    connect(openProgress, &QProgressDialog::canceled, inventory.get(), &Inventory::cancelPreparing);
    connect(inventory.get(), &Inventory::preparingProgress, openProgress, &QProgressDialog::setValue);
    updateActions();
}

void MainWindow::endOpening()
{
    // Later: this may run inside the dialog's own setValue(), which goes on
    // using the dialog after its processEvents() returns.
    if (openProgress) {
        disconnect(inventory.get(), nullptr, openProgress, nullptr);
        openProgress->hide();
        openProgress->deleteLater();
        openProgress = nullptr;
    }
    statusBar()->clearMessage();
}

// The worker has ended: open what it made, as a small file opens at once.
void MainWindow::openPrepared()
{
    Inventory::Prepared prepared = inventory->takePrepared();
    endOpening();
    if (prepared.copy.kind() == Result::Cancelled) {
        statusBar()->showMessage(prepared.copy.error(), 5000);
        updateActions();
        return;
    }
    if (openDatabase(std::move(prepared)))
        setupModel();
    updateActions();
    updateLocationsAfterOpen();
}

// The rows were just read without a filter: the list's "- Show All -" pick
// would only read all of them again, which takes long in a large file.
void MainWindow::updateLocationsAfterOpen()
{
    if (!fileOpen() || !model->filter().isEmpty()) {
        updateLocations();
        return;
    }
    {
        const QSignalBlocker quiet(locationList);
        updateLocations();
    }
    updateActions();
}

bool MainWindow::keepDamagedFile(const QString &damage, const QString &cancelMeans)
{
    QMessageBox box(QMessageBox::Warning, tr("Damaged file"),
                    tr("%1\n\nDo you want to open what can be read? %2 Your file stays as it is unless you save "
                       "over it.")
                        .arg(damage, cancelMeans),
                    QMessageBox::Cancel, this);
    QPushButton *open = box.addButton(tr("Open"), QMessageBox::AcceptRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == open;
}

// The rows of a large file were shown before SQLite had checked it.
void MainWindow::laterCheckAnswered()
{
    statusBar()->clearMessage();
    const QString damage = inventory->damage();
    if (damage.isEmpty() || keepDamagedFile(damage, tr("Cancel closes it.")))
        return;
    // A copy left behind by an earlier run holds unsaved changes: it stays.
    inventory->closeKeepingChanges();
    updateLocations();
}

void MainWindow::showLeftovers()
{
    const QString opened = QDir::toNativeSeparators(curFile());
    for (const QString &leftover : inventory->leftovers())
        QMessageBox::information(this, tr("Leftover file"),
                                 tr("%1 was left beside the inventory by a save that did not finish.\n\n"
                                    "The inventory opened is %2 itself; the other file was not opened and "
                                    "is left as it is.")
                                     .arg(QDir::toNativeSeparators(leftover), opened));
}

bool MainWindow::writeFile(const QString &target)
{
    if (inventory->replacesDamagedFile(target)) {
        const QMessageBox::StandardButton answer = QMessageBox::warning(
            this, tr("Save File"),
            tr("%1 was damaged when it was opened. Saving replaces it with what could be read from it.\n"
               "Do you want to replace it?")
                .arg(QDir::toNativeSeparators(target)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    // The file is written on a worker; this thread paints meanwhile and takes
    // no input, so nothing can change the working copy before it is written.
    const QPointer<MainWindow> alive(this);
    const QPointer<QProgressDialog> progress =
        newProgressDialog(this, tr("Save File"), tr("Saving %1...").arg(QDir::toNativeSeparators(target)));
    const Result written = target == inventory->path() ? inventory->save() : inventory->saveAs(target);
    delete progress.data();
    if (!alive)
        return written.ok();
    if (!written)
        QMessageBox::warning(this, tr("Cannot save file"),
                             tr("The file %1 could not be written.\n\n%2\n\nYour changes are still open; "
                                "save them again, or under another name.")
                                 .arg(QDir::toNativeSeparators(target), written.error()));
    if (closeAfterSave && !closing) {
        // The window was asked to close while the file was written: now it may,
        // asking about changes as ever (a failed save keeps them).
        closeAfterSave = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    return written.ok();
}

void MainWindow::closeFile()
{
    inventory->close();
}

// Also when the document closes the earlier file for a New or Open.
void MainWindow::fileAboutToClose()
{
    // Clearing the model resets the view, and the view forgets its column
    // widths: store them first, so the next New or Open finds them.
    writeColumnWidths();
    selectionModel->clear();
    clearLocations(); // whatever opens next, if anything, lists its own
    statusBar()->clearMessage(); // a check of this file will not answer
}

bool MainWindow::maybeSave(bool *discarded)
{
    if (discarded)
        *discarded = false;
    if (!fileOpen() || !fileModified())
        return true;
    const QMessageBox::StandardButton answer =
        QMessageBox::warning(this, tr("The document has been modified"), tr("Do you want to save your changes?"),
                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    switch (answer) {
    case QMessageBox::Save: {
        const QString target = curFile().isEmpty() ? askSaveName() : curFile();
        // A failed write keeps the changes: the calling command must not close them.
        return !target.isEmpty() && writeFile(target);
    }
    case QMessageBox::Discard:
        if (discarded)
            *discarded = true;
        return true;
    default:
        return false;
    }
}

bool MainWindow::sessionMayEnd()
{
    bool discarded = false;
    const bool mayEnd = maybeSave(&discarded);
    discardedAtEnd.reset();
    if (discarded)
        discardedAtEnd = InventoryFile::changeCounterOf(inventory->workingCopyPath());
    return mayEnd;
}

void MainWindow::commitData(QSessionManager &manager)
{
    // Without leave to ask nothing is asked: if the session then ends the
    // program, the changes stay in the working copy for the next start.
    if (!manager.allowsInteraction())
        return;
    const bool mayEnd = sessionMayEnd();
    manager.release();
    if (!mayEnd)
        manager.cancel();
}

void MainWindow::endBySignal()
{
    // A save under way takes no input and ends soon; it leaves the file whole.
    if (inventory->isSaving()) {
        QTimer::singleShot(20, this, &MainWindow::endBySignal);
        return;
    }
    if (inventory->isPreparing()) {
        inventory->cancelPreparing();
        inventory->takePrepared();
        endOpening();
    }
    // Discarded at the session's end, and not changed since: dropped.
    const bool discarded = discardedAtEnd && fileOpen()
        && InventoryFile::changeCounterOf(inventory->workingCopyPath()) == discardedAtEnd;
    if (discarded)
        inventory->close();
    else
        inventory->closeKeepingChanges();
    writeSettings();
    emit endedBySignal();
}

void MainWindow::offerLeftCopies()
{
    std::vector<std::unique_ptr<WorkFile>> left = WorkFile::leftBehind();
    for (std::unique_ptr<WorkFile> &copy : left) {
        const QString name =
            copy->origin().isEmpty() ? tr("a new inventory") : QDir::toNativeSeparators(copy->origin());
        QMessageBox box(QMessageBox::Question, tr("Unsaved copy found"),
                        tr("An unsaved copy of %1 from %2 was found.")
                            .arg(name, QLocale().toString(copy->lastChanged(), QLocale::ShortFormat)),
                        QMessageBox::NoButton, this);
        box.setInformativeText(tr("Hoardwell ended before its changes were saved. Open shows the copy with its "
                                  "changes, not yet saved; Discard deletes it."));
        QPushButton *open = box.addButton(tr("Open"), QMessageBox::AcceptRole);
        QPushButton *discard = box.addButton(tr("Discard"), QMessageBox::DestructiveRole);
        box.setDefaultButton(open);
        box.exec();
        if (box.clickedButton() == discard)
            copy->remove();
        else if (box.clickedButton() == open && maybeSave())
            openLeftCopy(std::move(copy));
        // Otherwise it stays for the next start.
    }
}

bool MainWindow::openLeftCopy(std::unique_ptr<WorkFile> copy)
{
    Inventory::Prepared prepared = inventory->prepareLeftCopy(std::move(copy));
    if (!prepared.copy->damage.isEmpty()
        && !keepDamagedFile(prepared.copy->damage, tr("Cancel keeps the copy for the next start.")))
        return false;
    orderNextRows();
    const Result opened = inventory->openLeftCopy(std::move(prepared));
    if (!opened) {
        QMessageBox::warning(this, tr("Cannot open file"), opened.error());
        updateLocations();
        return false;
    }
    if (inventory->isCheckPending())
        statusBar()->showMessage(tr("Checking %1 for damage...").arg(QDir::toNativeSeparators(curFile())));
    setupModel();
    updateActions();
    updateLocationsAfterOpen();
    return true;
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

// The document has set the model up on the new file; the view follows it.
void MainWindow::orderNextRows()
{
    inventory->setFirstOrder(ItemFields::Id, ui->tableView->horizontalHeader()->sortIndicatorOrder());
}

void MainWindow::setupModel()
{
    QTableView *table = ui->tableView;
    table->setModel(model);
    // By id in the header's current order (descending for a header never
    // clicked: newest items first); the open read them so already.
    const Qt::SortOrder order = table->horizontalHeader()->sortIndicatorOrder();
    if (model->sortColumn() != ItemFields::Id || model->sortOrder() != order)
        model->sort(ItemFields::Id, order);
    selectionModel = table->selectionModel();
    connect(selectionModel, &QItemSelectionModel::currentChanged, this, &MainWindow::updateInfo,
            Qt::UniqueConnection);

    table->hideColumn(ItemFields::Id);
    for (int c = ItemFields::PurchasedCondition; c < ItemFields::ColumnCount; ++c)
        table->hideColumn(c);

    const Settings settings;
    for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c) {
        const int n = ItemFields::settingsIndex(c);
        if (const std::optional<bool> hidden = settings.value(WindowSettings::columnHidden, n))
            table->setColumnHidden(c, *hidden);
        const int width = settings.value(WindowSettings::columnWidth, n).value_or(0);
        if (width != 0)
            table->setColumnWidth(c, width);
        else // wide enough for its caption in bold, as the header draws it for a selected row
            table->setColumnWidth(c, std::max(table->columnWidth(c), table->horizontalHeader()->sectionSizeHint(c)));
    }
}

void MainWindow::newFile()
{
    if (!maybeSave())
        return;
    // The location list is reloaded also after a failure (which may have
    // closed the earlier file); the actions follow the document.
    if (createDatabase())
        setupModel();
    updateLocations();
}

void MainWindow::openFile()
{
    if (inventory->isPreparing() || !maybeSave()) // one open at a time
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open File"), QStringLiteral("."), tr(fileFilter));
    if (!path.isEmpty() && inventory->preparesInBackground(path)) {
        startOpening(path); // openPrepared() goes on
        return;
    }
    if (!path.isEmpty() && openDatabase(inventory->prepare(path)))
        setupModel();
    updateLocationsAfterOpen();
}

void MainWindow::saveFile()
{
    if (!fileOpen()) {
        QMessageBox::warning(this, tr("Error saving file !"), tr("You have to create a new file !"), QMessageBox::Ok);
        return;
    }
    const QString target = curFile().isEmpty() ? askSaveName() : curFile();
    if (!target.isEmpty())
        writeFile(target);
}

void MainWindow::saveAsFile()
{
    const QString target = fileOpen() ? askSaveName() : QString();
    if (!target.isEmpty())
        writeFile(target);
}

void MainWindow::backup()
{
    // A fresh private copy per run; it goes when `copy` does.
    const BackupCopy copy = makeBackupCopyWhileWaiting(inventory->workingCopyPath(), this);
    if (!copy.result()) {
        QMessageBox::warning(this, tr("Backup"), tr("Cannot make the backup copy.\n%1").arg(copy.result().error()));
        return;
    }
    BackupWizard wizard(copy.path(), nullptr);
    wizard.exec();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (inventory->isSaving()) {
        // Closing now would drop the document under the save: close once it is written.
        closeAfterSave = !closing;
        event->ignore();
        return;
    }
    const QScopedValueRollback<bool> inClose(closing, true);
    if (inventory->isPreparing()) {
        // The copy stops within a block; what it made goes, the earlier file stays.
        inventory->cancelPreparing();
        inventory->takePrepared();
        endOpening();
        updateActions();
    }
    if (fileOpen() && fileModified() && !maybeSave()) {
        event->ignore();
        return;
    }
    if (fileOpen())
        closeFile();
    writeSettings();
    event->accept();
}
