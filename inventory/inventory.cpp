#include "inventory/inventory.h"

#include "inventory/itemmodel.h"
#include "common/atomicfile.h"
#include "common/logging.h"
#include "common/offthread.h"

#include <QFileInfo>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QtConcurrent>

#include <atomic>

namespace {

// The same file on disk, whatever links lead to it.
bool sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const Expected<QString> first = AtomicFile::finalTarget(a);
    return first && *first == AtomicFile::finalTarget(b).value();
}

// Files above `laterCheck` bytes are only checked to be an inventory here.
Inventory::Prepared prepareFile(const QString &path, qint64 laterCheck, const InventoryFile::Progress &progress = {})
{
    // A missing or odd file is refused by copyOf itself, whatever its size.
    const QFileInfo info(path);
    Inventory::Prepared prepared;
    prepared.path = path;
    prepared.checkLater = info.isFile() && info.size() > laterCheck;
    prepared.copy = InventoryFile::copyOf(
        path, prepared.checkLater ? InventoryFile::Check::Later : InventoryFile::Check::Now, progress);
    return prepared;
}

} // namespace

struct Inventory::Preparing {
    QString path;
    // Shared with the worker, which may outlive a cancel by a block or two.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // A child of the document; deleted later, as it may be the one signalling.
    QPointer<QFutureWatcher<std::shared_ptr<Prepared>>> watcher;
};

Inventory::Inventory(QObject *parent)
    : QObject(parent)
    , m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE")))
{
    m_model = new ItemTableModel(this, m_db);
}

Inventory::~Inventory()
{
    // The worker must not outlive the document whose thread gets its copy.
    stopCheck();
    cancelPreparing();
    waitForPrepared();
    // The model holds a handle on the default connection; drop it before the
    // connection goes, so a later document can open its own.
    delete m_model;
    m_model = nullptr;
    m_db.close();
    m_db = QSqlDatabase();
    m_workFile.reset();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

QString Inventory::workingCopyPath() const
{
    return m_workFile ? m_workFile->fileName() : QString();
}

// The new working copy is made (tables included) before the earlier file is
// closed, so a failure leaves the earlier file open as it was.
Result Inventory::create()
{
    Result opened = openWorkingCopy(InventoryFile::createNew());
    if (opened)
        opened = setUpModel();
    if (opened)
        setState(true, QString());
    return opened;
}

Result Inventory::open(const QString &path)
{
    return open(path, prepare(path));
}

Inventory::Prepared Inventory::prepare(const QString &path) const
{
    return prepareFile(path, m_laterCheckThreshold);
}

bool Inventory::preparesInBackground(const QString &path) const
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > m_backgroundThreshold;
}

bool Inventory::prepareInBackground(const QString &path)
{
    if (m_preparing)
        return false;
    using Watcher = QFutureWatcher<std::shared_ptr<Prepared>>;
    m_preparing = std::make_unique<Preparing>();
    m_preparing->path = path;
    Watcher *watcher = new Watcher(this);
    m_preparing->watcher = watcher;
    connect(watcher, &Watcher::progressValueChanged, this, &Inventory::preparingProgress);
    connect(watcher, &Watcher::finished, this, &Inventory::prepared);
    qCDebug(lcInventory) << "copying" << path << "in the background";
    const qint64 laterCheck = m_laterCheckThreshold;
    const std::shared_ptr<std::atomic<bool>> cancelled = m_preparing->cancelled;
    const auto work = [path, laterCheck, cancelled](QPromise<std::shared_ptr<Prepared>> &promise) {
        promise.setProgressRange(0, 100);
        int shown = -1;
        auto prepared = std::make_shared<Prepared>(prepareFile(path, laterCheck, [&](qint64 done, qint64 total) {
            const int percent = total > 0 ? int(qBound<qint64>(qint64(0), done * 100 / total, qint64(100))) : 0;
            if (percent != shown)
                promise.setProgressValue(shown = percent);
            return !cancelled->load();
        }));
        promise.addResult(std::move(prepared));
    };
    watcher->setFuture(QtConcurrent::run(work));
    return true;
}

void Inventory::cancelPreparing()
{
    if (m_preparing)
        *m_preparing->cancelled = true;
}

void Inventory::waitForPrepared()
{
    if (m_preparing && m_preparing->watcher)
        m_preparing->watcher->waitForFinished();
}

Inventory::Prepared Inventory::takePrepared()
{
    Prepared taken;
    if (!m_preparing)
        return taken;
    const std::unique_ptr<Preparing> preparing = std::move(m_preparing);
    taken.path = preparing->path;
    if (auto *watcher = preparing->watcher.data()) {
        watcher->disconnect(this); // a finished() still queued finds nothing to hand over
        watcher->waitForFinished();
        const QFuture<std::shared_ptr<Prepared>> future = watcher->future();
        if (future.resultCount() > 0 && future.result())
            taken = std::move(*future.result());
        watcher->deleteLater();
    }
    // The user's Cancel wins over a copy that finished meanwhile; the copy goes.
    if (taken.copy && (!taken.copy->file || *preparing->cancelled))
        taken.copy = InventoryFile::cancelledCopy(preparing->path);
    return taken;
}

Result Inventory::open(const QString &path, Prepared prepared)
{
    const QString damage = prepared.copy->damage;
    const QStringList leftovers = prepared.copy->leftovers;
    Result opened = openWorkingCopy(std::move(prepared.copy));
    if (opened)
        opened = setUpModel();
    if (!opened)
        return opened;
    m_damage = damage;
    m_damagedFile = damage.isEmpty() ? QString() : path;
    m_leftovers = leftovers;
    if (prepared.checkLater)
        startLaterCheck();
    setState(true, path);
    return opened;
}

// The rows are shown already; Save waits for the verdict.
void Inventory::startLaterCheck()
{
    if (!m_check) {
        m_check = new QFutureWatcher<Result>(this);
        connect(m_check, &QFutureWatcher<Result>::finished, this, &Inventory::laterCheckDone);
    }
    m_checkPending = true;
    const QString copy = workingCopyPath();
    qCDebug(lcInventory) << "checking" << copy << "in the background";
    // Shared with the worker, which a close stops within moments (the full
    // check of a large file takes seconds, and quitting would wait for it).
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stopCheck = stop;
    m_check->setFuture(QtConcurrent::run([copy, stop] { return InventoryFile::checkWorkingCopy(copy, stop.get()); }));
}

void Inventory::laterCheckDone()
{
    // A check of a file closed meanwhile, or one replaced by a newer check.
    if (!m_checkPending || !m_check->isFinished())
        return;
    const Result checked = m_check->result();
    m_checkPending = false;
    if (!checked) {
        m_damage = InventoryFile::damageReport(m_path, checked.error());
        m_damagedFile = m_path;
    }
    qCDebug(lcInventory) << "check of" << m_path << (checked ? "found no damage" : qPrintable(checked.error()));
    emit checkFinished();
    emit fileChanged();
}

void Inventory::stopCheck()
{
    if (m_stopCheck)
        *m_stopCheck = true;
    m_stopCheck.reset();
}

bool Inventory::replacesDamagedFile(const QString &target) const
{
    return sameFile(target, m_damagedFile);
}

Result Inventory::openWorkingCopy(Expected<InventoryFile::WorkingCopy> prepared)
{
    if (!prepared)
        return prepared.result();
    if (!prepared->file)
        return Result::failure(Result::CannotWrite, tr("No working copy was made."));
    if (m_open)
        close();
    ++m_generation;
    m_workFile = std::move(prepared->file);
    m_db.setDatabaseName(m_workFile->fileName());
    if (!m_db.open()) {
        const QString why = m_db.lastError().text();
        m_workFile.reset(); // a copy left behind by another run stays
        return Result::failure(Result::CannotWrite, tr("Cannot open the working copy: %1").arg(why));
    }
    // The working copy is private and dropped after a crash; only a save makes
    // data durable, and it syncs the file it writes. Syncing here would make the
    // first change after opening a large file wait for the whole fresh copy to
    // reach the disk.
    QSqlQuery(m_db).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    qCDebug(lcInventory) << "working copy" << m_workFile->fileName();
    return Result::success();
}

Result Inventory::setUpModel()
{
    m_model->setSort(m_firstColumn, m_firstOrder);
    const Result configured = ItemModel::configure(m_model);
    if (configured)
        return configured;
    close();
    return Result::failure(Result::NotInventory, configured.error());
}

Result Inventory::save()
{
    if (!m_open || m_path.isEmpty())
        return Result::failure(tr("The inventory has no file name yet."));
    return writeTo(m_path);
}

Result Inventory::saveAs(const QString &path)
{
    if (!m_open)
        return Result::failure(tr("No inventory is open."));
    const quint64 generation = m_generation;
    const QPointer<Inventory> alive(this);
    const Result written = writeTo(path);
    if (written && alive && generation == m_generation)
        setState(true, path);
    return written;
}

Result Inventory::writeTo(const QString &target)
{
    if (m_checkPending)
        return Result::failure(tr("The file is still being checked for damage. Save again when the check "
                                  "has finished."));
    if (m_saving)
        return Result::failure(tr("The inventory is being saved already."));
    // Only a connection with no change under way has all of it in the file.
    if (InventoryFile::inTransaction(m_db))
        return Result::failure(tr("A change to the inventory has not finished yet. Save again when it has "
                                  "finished."));
    const QString source = m_workFile->fileName();
    const quint64 generation = m_generation;
    const QPointer<Inventory> alive(this);
    Result written;
    m_saving = true;
    // The worker touches only these locals: it may outlive the document by
    // the rest of its copy, which then still completes.
    runOffThread([&] { written = InventoryFile::writeFile(source, target); });
    qCDebug(lcInventory) << "save to" << target << (written ? "done" : qPrintable(written.error()));
    if (!alive)
        return written;
    m_saving = false;
    // Closed meanwhile: the file is written, but what is open now is another document.
    if (generation != m_generation)
        return written;
    if (written) {
        if (sameFile(target, m_damagedFile))
            m_damagedFile.clear(); // what could be read has replaced it
        setModified(false);
    }
    return written;
}

void Inventory::close()
{
    if (!m_open && !m_workFile)
        return;
    ++m_generation;
    emit aboutToClose();
    m_model->clear();
    m_db.close();
    m_workFile.reset(); // gone, unless kept for the next start
    m_checkPending = false;
    stopCheck();
    m_damage.clear();
    m_damagedFile.clear();
    m_leftovers.clear();
    setModified(false);
    setState(false, QString());
}

void Inventory::closeKeepingChanges()
{
    if (m_workFile && m_open && m_modified)
        m_workFile->setKept(true);
    close();
}

Inventory::Prepared Inventory::prepareLeftCopy(std::unique_ptr<WorkFile> left) const
{
    Prepared prepared;
    prepared.path = left->origin();
    prepared.checkLater = left->size() > m_laterCheckThreshold;
    if (!prepared.checkLater) {
        // A program that lost its power mid-write may have left it damaged.
        const Result checked = InventoryFile::checkWorkingCopy(left->fileName());
        if (!checked)
            prepared.copy->damage = InventoryFile::damageReport(left->fileName(), checked.error());
    }
    prepared.copy->file = std::move(left);
    return prepared;
}

Result Inventory::openLeftCopy(Prepared prepared)
{
    const QString origin = prepared.path;
    const Result opened = open(origin, std::move(prepared));
    if (!opened)
        return opened;
    m_workFile->setKept(false); // the document's now, as any working copy
    setModified(true);
    return opened;
}

void Inventory::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

Result Inventory::refusal() const
{
    if (!m_open)
        return Result::failure(tr("No inventory is open."));
    // The file being written must hold what the user saved, nothing later.
    if (m_saving)
        return Result::failure(tr("The inventory is being saved. Try again when it has been saved."));
    return Result::success();
}

void Inventory::changed(bool locations)
{
    setModified(true);
    if (locations)
        emit locationsChanged();
}

// The change is made whatever the table's read says: a failed read is no
// failed change.
void Inventory::readItemsAgain()
{
    const Result selected = m_model->select();
    if (!selected)
        qCWarning(lcInventory) << "the table cannot read the items again:" << selected.error();
}

Expected<int> Inventory::addItem(const DetailsStore::ItemRecord &item)
{
    if (const Result refused = refusal(); !refused)
        return refused;
    bool addedLocation = false;
    const Expected<int> stored = DetailsStore::insertItem(m_model, item, &addedLocation);
    if (stored.ok() || addedLocation)
        changed(addedLocation);
    return stored;
}

Result Inventory::updateItem(const QVariant &id, const DetailsStore::ItemRecord &item)
{
    if (const Result refused = refusal(); !refused)
        return refused;
    bool addedLocation = false;
    const Result stored = DetailsStore::updateItem(m_model, id, item, &addedLocation);
    if (stored.ok() || addedLocation)
        changed(addedLocation);
    return stored;
}

Result Inventory::deleteItem(const QVariant &id)
{
    if (const Result refused = refusal(); !refused)
        return refused;
    const Result deleted = DetailsStore::deleteItem(m_db, id);
    if (!deleted)
        return deleted;
    readItemsAgain();
    changed(false);
    return deleted;
}

Expected<int> Inventory::addLocation(const QString &name)
{
    if (const Result refused = refusal(); !refused)
        return refused;
    const Expected<int> added = Locations::add(m_db, name);
    if (added.ok())
        changed(true);
    return added;
}

Expected<int> Inventory::renameLocation(int id, const QString &name)
{
    if (const Result refused = refusal(); !refused)
        return refused;
    const Expected<int> renamed = Locations::rename(m_db, id, name);
    if (renamed.ok()) {
        readItemsAgain(); // the table shows the names
        changed(true);
    }
    return renamed;
}

Result Inventory::deleteLocation(int id, Locations::ItemPolicy policy, int targetId)
{
    if (const Result refused = refusal(); !refused)
        return refused;
    const Result removed = Locations::remove(m_db, id, policy, targetId);
    if (!removed)
        return removed;
    readItemsAgain();
    changed(true);
    return removed;
}

void Inventory::setState(bool open, const QString &path)
{
    m_open = open;
    m_path = path;
    // The next start names the file a copy left behind belongs to.
    if (m_workFile && open)
        m_workFile->setOrigin(path);
    emit fileChanged();
}
