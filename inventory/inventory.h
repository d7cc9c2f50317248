#pragma once

#include "inventory/detailsstore.h"
#include "inventory/inventoryfile.h"
#include "inventory/locations.h"
#include "common/result.h"

#include <QFutureWatcher>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class ItemTableModel;
class WorkFile;

// The open inventory: the window's database connection, the private working
// copy it points at, the user's file that Save writes, and whether there are
// unsaved changes. Work off the window's thread opens its own connections to
// the same working copy. Windows, wizards and reports ask it for that state
// instead of keeping their own copies.
class Inventory : public QObject
{
    Q_OBJECT

public:
    explicit Inventory(QObject *parent = nullptr);
    ~Inventory() override;

    // A new, untitled inventory. The earlier one stays open when the new
    // working copy cannot be made. A failed open or create says of which kind
    // (see InventoryFile::WorkingCopy).
    Result create();
    // A working copy of the user's file at `path`; the file itself is only read.
    // A damaged file opens too (see damage()); callers that let the user
    // decide first use prepare() and open(path, prepared).
    Result open(const QString &path);
    // Copies and checks `path` without touching the open document. Files
    // above laterCheckThreshold() are checked only after they are opened.
    struct Prepared {
        Expected<InventoryFile::WorkingCopy> copy{InventoryFile::WorkingCopy()};
        bool checkLater = false; // copy.damage is empty: not checked yet
        QString path;            // the user's file it was made from
    };
    Prepared prepare(const QString &path) const;

    // Files larger than this many bytes are worth preparing on a worker
    // thread: their copy takes long enough to be seen.
    qint64 backgroundThreshold() const { return m_backgroundThreshold; }
    void setBackgroundThreshold(qint64 bytes) { m_backgroundThreshold = bytes; }
    bool preparesInBackground(const QString &path) const;
    // prepare(`path`) on a worker thread; the open document is untouched and
    // stays usable meanwhile. preparingProgress() reports the copy, prepared()
    // its end; then takePrepared() hands the outcome over. False, and nothing
    // started, while an earlier one has not been taken yet.
    bool prepareInBackground(const QString &path);
    // From prepareInBackground() until takePrepared().
    bool isPreparing() const { return m_preparing != nullptr; }
    // Stops the copy soon; prepared() still follows, with a Cancelled
    // outcome and no copy left on disk.
    void cancelPreparing();
    // Blocks until the worker has ended (soon after cancelPreparing()).
    void waitForPrepared();
    // The outcome after prepared(); a Cancelled one when there is none.
    Prepared takePrepared();
    // Opens a copy made by prepare(`path`), in place of the open document.
    Result open(const QString &path, Prepared prepared);
    // Writes the working copy over path(); fails for an untitled inventory.
    // The file is written on a worker thread while this thread's event loop
    // goes on without user input (see runOffThread); the call returns with
    // the verdict once it is written, as a save on this thread would.
    Result save();
    // Writes the working copy to `path`, which becomes path() on success.
    Result saveAs(const QString &path);
    // From the start of a save() or saveAs() until it returns.
    bool isSaving() const { return m_saving; }
    // Drops the working copy and its unsaved changes.
    void close();
    // Closes as the program ends without asking (a signal, the session's
    // end): a working copy with unsaved changes stays on disk, to be offered
    // back at the next start; an unchanged one goes.
    void closeKeepingChanges();

    // A working copy that a program which ended without saving left behind
    // (WorkFile::leftBehind()), checked as an opened file is (large ones
    // after they are opened). Its path is the user's file it was made from.
    Prepared prepareLeftCopy(std::unique_ptr<WorkFile> left) const;
    // Opens such a copy in place of the open document, as the unsaved
    // changes of its user's file (untitled if it had none). A copy that does
    // not open stays where it was.
    Result openLeftCopy(Prepared prepared);

    bool isOpen() const { return m_open; }
    bool isModified() const { return m_modified; }
    // The user's file; empty while untitled.
    QString path() const { return m_path; }
    QString workingCopyPath() const;

    // Files larger than this many bytes show their rows before SQLite's
    // check has run; the check then runs on a worker thread.
    qint64 laterCheckThreshold() const { return m_laterCheckThreshold; }
    void setLaterCheckThreshold(qint64 bytes) { m_laterCheckThreshold = bytes; }
    // The check of the open file has not answered yet; nothing may be saved.
    bool isCheckPending() const { return m_checkPending; }
    // What is known to be wrong with the opened file (empty: sound, or not
    // known yet), in words for the user.
    QString damage() const { return m_damage; }
    // Files beside the opened one left by saves that did not finish.
    QStringList leftovers() const { return m_leftovers; }
    // Writing to `target` would replace the damaged file this inventory was
    // read from with what could be read of it: the user must agree first.
    bool replacesDamagedFile(const QString &target) const;

    // For reads; every write goes through the operations below.
    QSqlDatabase database() const { return m_db; }
    // The item table model on the connection; it lives as long as the document.
    ItemTableModel *model() const { return m_model; }
    // The order the next file's rows are first read in, so that they are
    // read once, in the order they are shown.
    void setFirstOrder(int column, Qt::SortOrder order)
    {
        m_firstColumn = column;
        m_firstOrder = order;
    }

    // The changes to the open inventory. Each one that changed the data sets
    // the modified state, and one that changed the locations signals
    // locationsChanged; the table reads its rows again after a change of
    // items. A failure or a refusal changes neither, and says why (only a
    // new location added before its item's write failed stays, and counts).
    //
    // The item, with a phone's picture perhaps, is written on a connection
    // of its own off this thread while its events go on without user input
    // (see DetailsStore). A typed location that is new is added with it.
    // Gives the new item's id.
    Expected<int> addItem(const DetailsStore::ItemRecord &item);
    Result updateItem(const QVariant &id, const DetailsStore::ItemRecord &item);
    Result deleteItem(const QVariant &id);
    Expected<int> addLocation(const QString &name);
    Expected<int> renameLocation(int id, const QString &name);
    // Deletes location `id` and handles its items by `policy`, all or nothing.
    Result deleteLocation(int id, Locations::ItemPolicy policy, int targetId = -1);

    // Marks the inventory changed or not without touching its data (tests
    // stand in for a change so); the operations above and the saves do this
    // themselves.
    void setModified(bool modified);

signals:
    void modifiedChanged(bool modified);
    // The open state or the path changed.
    void fileChanged();
    void locationsChanged();
    // The model is about to be cleared: last chance to read the view's state.
    void aboutToClose();
    // The later check of the open file has answered; damage() holds its verdict.
    void checkFinished();
    // How far prepareInBackground() has got, 0 to 100.
    void preparingProgress(int percent);
    // prepareInBackground() has ended; takePrepared() has its outcome.
    void prepared();

private:
    Result openWorkingCopy(Expected<InventoryFile::WorkingCopy> prepared);
    void startLaterCheck();
    void laterCheckDone();
    // Tells a later check still running that nobody waits for it.
    void stopCheck();
    Result setUpModel();
    Result writeTo(const QString &target);
    // A change to the data went through; `locations` when it touched them.
    void changed(bool locations);
    void readItemsAgain();
    // Refuses a change while none can be made.
    Result refusal() const;
    void setState(bool open, const QString &path);

    QSqlDatabase m_db;
    ItemTableModel *m_model = nullptr;
    std::unique_ptr<WorkFile> m_workFile;
    QString m_path;
    bool m_open = false;
    bool m_modified = false;
    bool m_saving = false;
    // Changes with every working copy opened or closed, so a save that ends
    // after a close does not touch the document opened since.
    quint64 m_generation = 0;
    qint64 m_laterCheckThreshold = qint64(8) * 1024 * 1024;
    bool m_checkPending = false;
    QString m_damage;
    QStringList m_leftovers;
    // The user's file that damage() describes, until a save replaced it.
    QString m_damagedFile;
    QFutureWatcher<Result> *m_check = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stopCheck;
    qint64 m_backgroundThreshold = qint64(8) * 1024 * 1024;
    int m_firstColumn = -1;
    Qt::SortOrder m_firstOrder = Qt::AscendingOrder;
    // The background preparation in progress, until takePrepared().
    struct Preparing;
    std::unique_ptr<Preparing> m_preparing;
};
