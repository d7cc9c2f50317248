#include "inventory/inventoryfile.h"

#include "inventory/inventoryschema.h"
#include "common/logging.h"
#include "common/atomicfile.h"
#include "common/descriptor.h"
#include "common/sql.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InventoryFile {

namespace {

// Large enough to copy at disk speed, small enough to keep memory flat.
constexpr qint64 blockSize = 128 * 1024;

// SQLite's own answer to a file whose header is not a database's.
constexpr int sqliteNotADatabase = SQLITE_NOTADB;

QString tr(const char *text, const char *disambiguation = nullptr, int n = -1)
{
    return QCoreApplication::translate("InventoryFile", text, disambiguation, n);
}

using PosixFiles::encoded;
using PosixFiles::inWords;
using PosixFiles::native;

// The system's words for the last failed disk call SQLite made on `db` ("No
// space left on device", "File too large"), else SQLite's own `text`.
QString sqliteCause(const QSqlDatabase &db, const QString &text)
{
    sqlite3 *handle = db.isOpen() ? Sql::handle(db) : nullptr;
    if (!handle)
        return text;
    // SQLite keeps no errno for a full disk; its own code says it.
    const int error = sqlite3_errcode(handle) == SQLITE_FULL ? ENOSPC : sqlite3_system_errno(handle);
    return error ? inWords(error) : text;
}

// Where working copies are made, for the messages that name it.
QString temporaryFolder()
{
    return native(QDir::tempPath());
}

ssize_t readSome(int fd, char *data, qint64 size)
{
    ssize_t n;
    do {
        n = ::read(fd, data, size_t(size));
    } while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

Result copyBlocks(int in, int out, const Progress &progress)
{
    struct stat info;
    const qint64 total = progress && ::fstat(in, &info) == 0 ? qint64(info.st_size) : 0;
    qint64 done = 0;
    QByteArray buffer(blockSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = readSome(in, buffer.data(), buffer.size());
        if (got < 0)
            return Result::failure(Result::CannotRead, inWords(errno));
        if (got == 0)
            return Result::success();
        if (const int error = writeAll(out, buffer.constData(), got))
            return Result::failure(Result::CannotWrite, inWords(error));
        done += got;
        if (progress && !progress(done, total))
            return Result::failure(Result::Cancelled, tr("The copy was stopped."));
    }
}

namespace {

using PosixFiles::kindOf;

// Names the connections made below; one counter for every kind of work.
std::atomic<int> connectionSerial{0};

// Runs `work` on a connection of its own to `path`, so the program's default
// connection is untouched. Connections are made, used and removed here, so
// any thread may call it.
template <typename Work>
Result withConnection(const QString &path, Work work, const QString &options = QString())
{
    const QString name = QStringLiteral("hoardwell-inventoryfile-%1").arg(++connectionSerial);
    Result done;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        if (!db.open())
            done = Result::failure(db.lastError().databaseText());
        else
            done = work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

// The outcome of SQLite's check: empty when the file is sound, else SQLite's
// words. `notDatabase` tells a foreign file from a damaged inventory.
struct CheckOutcome {
    QString damage;
    bool notDatabase = false;
};

// SQLite's full check: pages, b-trees, and every index against its table
// (the quick check leaves index contents out, and a broken index shows rows
// wrongly or not at all). On a large file it takes seconds; `stop` ends it
// early, with an empty outcome.
CheckOutcome integrityCheck(const QSqlDatabase &db, const std::atomic<bool> *stop = nullptr)
{
    // SQLite lists up to this many faults; the first few name the damage.
    constexpr int shownFaults = 5;
    CheckOutcome outcome;
    sqlite3 *handle = stop ? Sql::handle(db) : nullptr;
    if (handle) {
        sqlite3_progress_handler(
            handle, 10000, [](void *flag) { return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool> *>(stop));
    }
    const auto unhook = qScopeGuard([handle] {
        if (handle)
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    });
    QSqlQuery query(db);
    const bool ran = query.exec(QStringLiteral("PRAGMA integrity_check"));
    if (stop && stop->load())
        return CheckOutcome();
    if (!ran) {
        outcome.damage = query.lastError().databaseText();
        outcome.notDatabase = query.lastError().nativeErrorCode().toInt() == sqliteNotADatabase;
        return outcome;
    }
    QStringList faults;
    int count = 0;
    while (query.next()) {
        const QString line = query.value(0).toString();
        if (line == QLatin1String("ok"))
            continue;
        if (++count <= shownFaults)
            faults << line;
    }
    if (query.lastError().isValid()) // the check itself stopped at the damage
        faults << query.lastError().databaseText();
    if (count > shownFaults)
        faults << tr("(and %n more)", nullptr, count - shownFaults);
    outcome.damage = faults.join(QLatin1Char('\n'));
    return outcome;
}

QString cannotCreateIn(const QString &why)
{
    return tr("Cannot create a working copy in the temporary folder %1: %2").arg(temporaryFolder(), why);
}

QString cannotWriteIn(const QString &why)
{
    return tr("Cannot write the working copy in the temporary folder %1: %2").arg(temporaryFolder(), why);
}

Result problem(Result::Kind kind, const QString &why)
{
    return Result::failure(kind, why);
}

// Copies the page content of `source` (read only, through SQLite, "-wal"
// included) into the empty database file at `target`, telling `progress` the
// pages copied so far. Fails of kind NotInventory for a file that is no
// database, CannotWrite (with the system's words) when `target` could not be
// written, Cancelled when `progress` said stop, else CannotRead.
Result backupInto(const QString &source, const QString &target, const Progress &progress)
{
    const Result copied = withConnection(
        source,
        [&](QSqlDatabase &from) {
            return withConnection(target, [&](QSqlDatabase &to) {
                sqlite3 *src = Sql::handle(from);
                sqlite3 *dst = Sql::handle(to);
                if (!src || !dst)
                    return Result::failure(tr("The SQLite driver gives no handle."));
                sqlite3_backup *backup = sqlite3_backup_init(dst, "main", src, "main");
                if (!backup)
                    return Result::failure(QString::fromUtf8(sqlite3_errmsg(dst)));
                int rc;
                int waits = 0;
                bool stopped = false;
                do {
                    rc = sqlite3_backup_step(backup, 1024);
                    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                        // another program is writing the file: wait a little
                        if (++waits > 200)
                            break;
                        QThread::msleep(10);
                    }
                    if ((rc == SQLITE_OK || rc == SQLITE_DONE) && progress) {
                        const int total = sqlite3_backup_pagecount(backup);
                        stopped = !progress(total - sqlite3_backup_remaining(backup), total);
                    }
                } while (!stopped && (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED));
                sqlite3_backup_finish(backup);
                if (stopped)
                    return Result::failure(Result::Cancelled, tr("The copy was stopped."));
                if (rc == SQLITE_DONE)
                    return Result::success();
                if (rc == SQLITE_NOTADB)
                    return Result::failure(Result::NotInventory, QString::fromUtf8(sqlite3_errstr(rc)));
                // A full or size-limited temporary folder is the copy's
                // fault, not the user's file's.
                const int cause = rc == SQLITE_FULL ? ENOSPC : sqlite3_system_errno(dst);
                if (cause && (rc == SQLITE_FULL || (rc & 0xff) == SQLITE_IOERR) && !sqlite3_system_errno(src))
                    return Result::failure(Result::CannotWrite, inWords(cause));
                return Result::failure(Result::CannotRead, QString::fromUtf8(sqlite3_errstr(rc)));
            });
        },
        QStringLiteral("QSQLITE_OPEN_READONLY"));
    // The source's own connection did not open.
    return copied || copied.kind() != Result::Failed ? copied : Result::failure(Result::CannotRead, copied.error());
}

// Opens `source` for reading only if it is a regular file; a pipe or a
// device is never opened (opening a pipe blocks until a writer comes).
Result openRegular(const QString &source, Descriptor *fd)
{
    struct stat info;
    if (::stat(encoded(source).constData(), &info) != 0)
        return problem(Result::CannotRead, tr("Cannot read %1: %2").arg(native(source), inWords(errno)));
    const QString refused = tr("%1 is %2, not an inventory file.");
    if (!S_ISREG(info.st_mode))
        return problem(Result::CannotRead, refused.arg(native(source), kindOf(info.st_mode)));
    // O_NONBLOCK: if the name became a pipe meanwhile, the open still returns.
    fd->reset(::open(encoded(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd->valid())
        return problem(Result::CannotRead, tr("Cannot read %1: %2").arg(native(source), inWords(errno)));
    if (::fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode))
        return problem(Result::CannotRead, refused.arg(native(source), kindOf(info.st_mode)));
    return Result::success();
}

bool hasWriteAheadLog(const QString &source)
{
    struct stat info;
    return ::stat(encoded(source + QStringLiteral("-wal")).constData(), &info) == 0 && S_ISREG(info.st_mode)
           && info.st_size > 0;
}

// Saves copy one file: a working copy left in WAL mode by another program
// would keep changes in a side file the save never copies. This runs before
// anything reads the copy: an open read keeps the mode from changing.
Result leaveWalMode(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    const bool ran = query.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    const bool left = ran && query.next()
        && query.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
    if (left)
        return Result::success();
    return Result::failure(tr("The file cannot be switched out of its journal mode, so changes to it "
                              "could not be saved safely.\n%1")
                               .arg(query.lastError().text()));
}

// The header's read and write versions: 2 means WAL mode.
bool inWalMode(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && (header.at(18) == 2 || header.at(19) == 2);
}


// Copies the working copy from `in` into `out`, a new file that becomes
// `target`, with the messages of a save.
Result copyWorkingCopy(int in, int out, const QString &target, const Progress &progress = {})
{
    const Result copied = copyBlocks(in, out, progress);
    switch (copied.kind()) {
    case Result::None:
        return copied;
    case Result::Cancelled:
        return Result::failure(Result::Cancelled,
                               tr("Saving %1 was cancelled; the file was left as it was.").arg(native(target)));
    case Result::CannotRead:
        return Result::failure(Result::CannotRead, tr("Cannot read the working copy: %1").arg(copied.error()));
    default:
        return Result::failure(Result::CannotWrite, tr("Cannot write %1: %2").arg(native(target), copied.error()));
    }
}

// SQLite's file change counter (header bytes 24 to 27), which every write
// transaction on a file outside WAL mode changes. Read without moving the
// descriptor's offset.
bool changeCounter(int fd, quint32 *counter)
{
    unsigned char bytes[4];
    ssize_t n;
    do {
        n = ::pread(fd, bytes, sizeof bytes, 24);
    } while (n < 0 && errno == EINTR);
    if (n != ssize_t(sizeof bytes))
        return false;
    *counter = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
    return true;
}

} // namespace

QString withSuffix(const QString &name)
{
    const QString suffix = QStringLiteral(".hwd");
    return name.lastIndexOf(suffix) <= 0 ? name + suffix : name;
}

QString fallbackPath(const QString &target)
{
    return target + QStringLiteral(".hwdtmp");
}

QString temporaryInfix()
{
    return QStringLiteral(".hwdsave-");
}

QStringList leftoversOf(const QString &path)
{
    const Expected<QString> target = AtomicFile::finalTarget(path);
    const QFileInfo info(target ? *target : path);
    const QString name = info.fileName();
    const QString fallback = fallbackPath(name);
    const QString temporary = name + temporaryInfix();
    QStringList found;
    const QFileInfoList entries =
        info.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString candidate = entry.fileName();
        if (candidate == fallback || (candidate.startsWith(temporary) && candidate.size() == temporary.size() + 6))
            found << entry.absoluteFilePath();
    }
    return found;
}

void ignoreFileSizeLimitSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

Expected<WorkingCopy> createNew()
{
    Expected<std::unique_ptr<WorkFile>> file = WorkFile::create();
    if (!file)
        return problem(Result::CannotWrite, cannotCreateIn(file.error()));
    const Result created = withConnection((*file)->fileName(), [](QSqlDatabase &db) {
        const Result made = InventorySchema::create(db);
        return made ? made : Result::failure(sqliteCause(db, made.error()));
    });
    if (!created)
        return problem(Result::CannotWrite, cannotWriteIn(created.error()));
    WorkingCopy copy;
    copy.file = std::move(*file);
    return copy;
}

Expected<WorkingCopy> copyOf(const QString &source, Check check, const Progress &progress)
{
    const QStringList leftovers = leftoversOf(source);
    Expected<WorkingCopy> copy = [&]() -> Expected<WorkingCopy> {
        Descriptor in;
        const Result opened = openRegular(source, &in);
        if (!opened)
            return opened;

        Expected<std::unique_ptr<WorkFile>> made = WorkFile::create();
        if (!made)
            return problem(Result::CannotWrite, cannotCreateIn(made.error()));
        std::unique_ptr<WorkFile> file = std::move(*made);

        // Rows committed by another SQLite program may still wait in the
        // "-wal" file; only SQLite itself can bring them along.
        const bool throughSqlite = hasWriteAheadLog(source);
        if (throughSqlite)
            in.reset();
        const Result copied = throughSqlite ? backupInto(source, file->fileName(), progress)
                                            : copyBlocks(in.get(), file->handle(), progress);
        switch (copied.kind()) {
        case Result::None:
            break;
        case Result::Cancelled:
            return cancelledCopy(source);
        case Result::CannotWrite:
            return problem(Result::CannotWrite, cannotWriteIn(copied.error()));
        case Result::NotInventory:
            return problem(Result::NotInventory, tr("%1 is not a Hoardwell inventory.").arg(native(source)));
        default:
            return problem(Result::CannotRead, tr("Cannot read %1: %2").arg(native(source), copied.error()));
        }

        CheckOutcome outcome;
        bool inventory = false;
        Result journal;
        const Result looked = withConnection(file->fileName(), [&](QSqlDatabase &db) {
            if (check == Check::Now)
                outcome = integrityCheck(db);
            inventory = outcome.damage.isEmpty() && InventorySchema::isInventory(db);
            if (!inventory && check == Check::Later)
                outcome = integrityCheck(db); // a foreign file, or damage hiding the tables?
            if (inventory || !outcome.damage.isEmpty())
                journal = leaveWalMode(db);
            return Result::success();
        });
        if (!looked)
            return problem(Result::CannotWrite, tr("Cannot open the working copy: %1").arg(looked.error()));
        if (outcome.notDatabase || (!inventory && outcome.damage.isEmpty()))
            return problem(Result::NotInventory, tr("%1 is not a Hoardwell inventory.").arg(native(source)));
        // Damage can stop the switch; only a copy still in WAL mode is a risk.
        if (!journal && inWalMode(file->fileName()))
            return problem(Result::CannotRead, journal.error());

        WorkingCopy ready;
        ready.file = std::move(file);
        if (!outcome.damage.isEmpty())
            ready.damage = damageReport(source, outcome.damage);
        return ready;
    }();
    if (copy)
        copy->leftovers = leftovers;
    return copy;
}

Result cancelledCopy(const QString &source)
{
    return problem(Result::Cancelled, tr("Opening %1 was cancelled.").arg(native(source)));
}

QString damageReport(const QString &source, const QString &found)
{
    return tr("%1 is damaged. SQLite reports:\n%2").arg(native(source), found);
}

Result checkWorkingCopy(const QString &path, const std::atomic<bool> *stop)
{
    CheckOutcome outcome;
    const Result checked = withConnection(path, [&](QSqlDatabase &db) {
        outcome = integrityCheck(db, stop);
        return Result::success();
    });
    if (!checked)
        return checked;
    return outcome.damage.isEmpty() ? Result::success() : Result::failure(outcome.damage);
}

Result writeFile(const QString &workingCopy, const QString &target, const Progress &progress)
{
    Descriptor in(::open(encoded(workingCopy).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return Result::failure(Result::CannotRead, tr("Cannot read the working copy: %1").arg(inWords(errno)));
    const auto write = [&](int out, const QString &) {
        // A write landing during the copy would leave it with pages from
        // before and after: such a copy never replaces the user's file.
        quint32 before = 0;
        const bool counted = changeCounter(in.get(), &before);
        const Result copied = copyWorkingCopy(in.get(), out, target, progress);
        quint32 after = 0;
        if (copied && counted && (!changeCounter(in.get(), &after) || after != before))
            return Result::failure(tr("The inventory was changed while it was being written to %1, so %1 was left "
                                      "as it was. Save again.")
                                       .arg(native(target)));
        return copied;
    };
    return AtomicFile::replace(target, write, temporaryInfix());
}

std::optional<quint32> changeCounterOf(const QString &path)
{
    Descriptor fd(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC));
    quint32 counter = 0;
    if (!fd.valid() || !changeCounter(fd.get(), &counter))
        return std::nullopt;
    return counter;
}

bool inTransaction(const QSqlDatabase &db)
{
    sqlite3 *handle = db.isOpen() ? Sql::handle(db) : nullptr;
    return handle && sqlite3_get_autocommit(handle) == 0;
}

} // namespace InventoryFile
