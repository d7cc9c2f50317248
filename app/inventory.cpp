#include "app/inventory.h"

#include "app/itemmodel.h"
#include "common/logging.h"
#include "common/sql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRelationalTableModel>
#include <QTemporaryFile>

namespace {

void setProblem(Inventory::Problem *out, Inventory::Problem problem)
{
    if (out)
        *out = problem;
}

} // namespace

Inventory::Inventory(QObject *parent)
    : QObject(parent)
    , m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE")))
{
    m_model = new ItemTableModel(this, m_db);
}

Inventory::~Inventory()
{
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
Result Inventory::create(Problem *problem)
{
    Result opened = openWorkingCopy(InventoryFile::createNew(), problem);
    if (opened)
        opened = setUpModel(problem);
    if (opened)
        setState(true, QString());
    return opened;
}

Result Inventory::open(const QString &path, Problem *problem)
{
    Result opened = openWorkingCopy(InventoryFile::copyOf(path), problem);
    if (opened)
        opened = leaveWalMode(problem);
    if (opened)
        opened = setUpModel(problem);
    if (opened)
        setState(true, path);
    return opened;
}

Result Inventory::openWorkingCopy(InventoryFile::WorkingCopy prepared, Problem *problem)
{
    setProblem(problem, prepared.problem);
    if (!prepared.file)
        return Result::failure(prepared.error);
    if (m_open)
        close();
    m_workFile = std::move(prepared.file);
    m_db.setDatabaseName(m_workFile->fileName());
    if (!m_db.open()) {
        const QString why = m_db.lastError().text();
        m_workFile->remove();
        m_workFile.reset();
        setProblem(problem, Problem::CannotCreate);
        return Result::failure(tr("Cannot open the working copy: %1").arg(why));
    }
    qCDebug(lcInventory) << "working copy" << m_workFile->fileName();
    return Result::success();
}

// A file made by another tool may be in WAL mode, where committed changes
// wait in a side file that a save (a copy of the one file) would miss. This
// runs before the model reads: an open read would keep the mode from changing.
Result Inventory::leaveWalMode(Problem *problem)
{
    QSqlQuery query(m_db);
    const Result journal = Sql::run(query, QStringLiteral("PRAGMA journal_mode=DELETE"));
    const bool left = journal && query.next()
        && query.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
    query.finish();
    if (left)
        return Result::success();
    close();
    setProblem(problem, Problem::CannotRead);
    return Result::failure(tr("The file cannot be switched out of its journal mode, so changes to it "
                              "could not be saved safely.\n%1")
                               .arg(journal.error()));
}

Result Inventory::setUpModel(Problem *problem)
{
    const Result configured = ItemModel::configure(m_model);
    if (!configured) {
        close();
        setProblem(problem, Problem::NotInventory);
    }
    return configured;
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
    const Result written = writeTo(path);
    if (written)
        setState(true, path);
    return written;
}

Result Inventory::writeTo(const QString &target)
{
    const Result written = InventoryFile::writeFile(m_workFile->fileName(), target);
    qCDebug(lcInventory) << "save to" << target << (written ? "done" : qPrintable(written.error()));
    if (written)
        setModified(false);
    return written;
}

void Inventory::close()
{
    if (!m_open && !m_workFile)
        return;
    emit aboutToClose();
    m_model->clear();
    m_db.close();
    if (m_workFile) {
        m_workFile->remove();
        m_workFile.reset();
    }
    setModified(false);
    setState(false, QString());
}

Result Inventory::copyTo(const QString &target) const
{
    if (!m_workFile)
        return Result::failure(tr("No inventory is open."));
    return InventoryFile::copyFile(m_workFile->fileName(), target);
}

void Inventory::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void Inventory::markLocationsChanged()
{
    setModified(true);
    emit locationsChanged();
}

void Inventory::setState(bool open, const QString &path)
{
    m_open = open;
    m_path = path;
    emit fileChanged();
}
