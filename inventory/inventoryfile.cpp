#include "inventory/inventoryfile.h"

#include "inventory/inventoryschema.h"
#include "common/logging.h"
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
#include <climits>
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

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The system's words for an errno value ("No space left on device", ...).
QString inWords(int error)
{
    return qt_error_string(error);
}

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

// Closes a descriptor on every way out of a scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and returns 0, or the errno of a failed close (some file
    // systems report a failed write only here).
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

// Makes a rename in `dir` durable; some file systems cannot, which is no
// reason to fail a save whose data is already on disk.
void syncDirectory(const QString &dir)
{
    Descriptor fd(::open(encoded(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid() && ::fsync(fd.get()) != 0)
        qCWarning(lcInventoryFile) << "cannot flush directory" << dir << inWords(errno);
}

// Writes all of `data`, going on after a short write so that the call that
// fails carries the real cause (a short write sets no errno).
int writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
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

CopyOutcome copyBlocks(int in, int out, const Progress &progress)
{
    CopyOutcome outcome;
    struct stat info;
    const qint64 total = progress && ::fstat(in, &info) == 0 ? qint64(info.st_size) : 0;
    qint64 done = 0;
    QByteArray buffer(blockSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = readSome(in, buffer.data(), buffer.size());
        if (got < 0)
            outcome.readError = errno;
        else if (got > 0)
            outcome.writeError = writeAll(out, buffer.constData(), got);
        done += qMax<ssize_t>(got, 0);
        if (got > 0 && outcome.ok() && progress && !progress(done, total))
            outcome.stopped = true;
        if (got <= 0 || !outcome.ok())
            return outcome;
    }
}

namespace {

// What kind of thing a non-regular file is, for the message that refuses it.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return tr("a folder");
    if (S_ISFIFO(mode))
        return tr("a named pipe");
    if (S_ISSOCK(mode))
        return tr("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr("a device");
    return tr("not a regular file");
}

// Names the connections made below; one counter for every kind of work.
std::atomic<int> connectionSerial{0};

// Runs `work` on a connection of its own to `path`, so the program's default
// connection is untouched. Connections are made, used and removed here, so
// any thread may call it.
template <typename Work>
bool withConnection(const QString &path, QString *error, Work work, const QString &options = QString())
{
    const QString name = QStringLiteral("hoardwell-inventoryfile-%1").arg(++connectionSerial);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        if (!db.open())
            *error = db.lastError().databaseText();
        else
            ok = work(db, error);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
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

WorkingCopy problem(WorkingCopy::Problem kind, const QString &why)
{
    WorkingCopy copy;
    copy.problem = kind;
    copy.error = why;
    return copy;
}

// Copies the page content of `source` (read only, through SQLite, "-wal"
// included) into the empty database file at `target`, telling `progress` the
// pages copied so far.
Result backupInto(const QString &source, const QString &target, bool *notDatabase, bool *targetFailed,
                  bool *stopped, const Progress &progress)
{
    QString error;
    bool copied = withConnection(
        source, &error,
        [&](QSqlDatabase &from, QString *why) {
            return withConnection(target, why, [&](QSqlDatabase &to, QString *reason) {
                sqlite3 *src = Sql::handle(from);
                sqlite3 *dst = Sql::handle(to);
                if (!src || !dst) {
                    *reason = tr("The SQLite driver gives no handle.");
                    return false;
                }
                sqlite3_backup *backup = sqlite3_backup_init(dst, "main", src, "main");
                if (!backup) {
                    *reason = QString::fromUtf8(sqlite3_errmsg(dst));
                    return false;
                }
                int rc;
                int waits = 0;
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
                        *stopped = !progress(total - sqlite3_backup_remaining(backup), total);
                    }
                } while (!*stopped && (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED));
                sqlite3_backup_finish(backup);
                if (*stopped)
                    return false;
                if (rc != SQLITE_DONE) {
                    *notDatabase = rc == SQLITE_NOTADB;
                    *reason = QString::fromUtf8(sqlite3_errstr(rc));
                    // A full or size-limited temporary folder is the copy's
                    // fault, not the user's file's.
                    const int cause = rc == SQLITE_FULL ? ENOSPC : sqlite3_system_errno(dst);
                    if (cause && (rc == SQLITE_FULL || (rc & 0xff) == SQLITE_IOERR) && !sqlite3_system_errno(src)) {
                        *targetFailed = true;
                        *reason = inWords(cause);
                    }
                    return false;
                }
                return true;
            });
        },
        QStringLiteral("QSQLITE_OPEN_READONLY"));
    return copied ? Result::success() : Result::failure(error);
}

// Opens `source` for reading only if it is a regular file; a pipe or a
// device is never opened (opening a pipe blocks until a writer comes).
WorkingCopy openRegular(const QString &source, Descriptor *fd)
{
    struct stat info;
    if (::stat(encoded(source).constData(), &info) != 0)
        return problem(WorkingCopy::CannotRead, tr("Cannot read %1: %2").arg(native(source), inWords(errno)));
    const QString refused = tr("%1 is %2, not an inventory file.");
    if (!S_ISREG(info.st_mode))
        return problem(WorkingCopy::CannotRead, refused.arg(native(source), kindOf(info.st_mode)));
    // O_NONBLOCK: if the name became a pipe meanwhile, the open still returns.
    fd->reset(::open(encoded(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd->valid())
        return problem(WorkingCopy::CannotRead, tr("Cannot read %1: %2").arg(native(source), inWords(errno)));
    if (::fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode))
        return problem(WorkingCopy::CannotRead, refused.arg(native(source), kindOf(info.st_mode)));
    return WorkingCopy();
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


// Creates the temporary file beside `target` with exactly `mode` (when the
// target exists) before a byte is written, so the data is never readable by
// more people than the file it replaces.
int createTemporary(const QString &target, const struct stat *old, QString *path, int *error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = target + temporaryInfix() + randomNameSuffix();
        const mode_t mode = old ? (old->st_mode & 0777) : 0666; // the umask trims a new file's
        const int fd = ::open(encoded(*path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        if (old) {
            // Keep the owner and group where we may (root saving a user's
            // file); the mode then follows, as chown clears some bits.
            if ((old->st_uid != geteuid() || old->st_gid != getegid()) && ::fchown(fd, old->st_uid, old->st_gid) != 0)
                qCInfo(lcInventoryFile) << "cannot keep owner of" << target << inWords(errno);
            if (::fchmod(fd, old->st_mode & 07777) != 0) {
                *error = errno;
                ::close(fd);
                ::unlink(encoded(*path).constData());
                return -1;
            }
        }
        return fd;
    }
    *error = EEXIST;
    return -1;
}

// Copies the working copy from `in` into `out` (a new file that becomes
// `target`), flushes it to stable storage and closes it.
Result copyAndFlush(int in, Descriptor *out, const QString &target, const Progress &progress = {})
{
    const CopyOutcome outcome = copyBlocks(in, out->get(), progress);
    if (outcome.stopped)
        return Result::failure(tr("Saving %1 was cancelled; the file was left as it was.").arg(native(target)));
    if (outcome.readError)
        return Result::failure(tr("Cannot read the working copy: %1").arg(inWords(outcome.readError)));
    int error = outcome.writeError;
    if (!error && ::fsync(out->get()) != 0)
        return Result::failure(tr("Cannot flush %1 to disk: %2").arg(native(target), inWords(errno)));
    if (const int closeError = out->close(); !error)
        error = closeError; // some file systems report a failed write only here
    if (error)
        return Result::failure(tr("Cannot write %1: %2").arg(native(target), inWords(error)));
    return Result::success();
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

QString finalTarget(const QString &path, int *error)
{
    // Linux follows at most this many links in one path.
    constexpr int maxLinks = 40;
    QByteArray current = encoded(QFileInfo(path).isAbsolute() ? path : QDir::currentPath() + QLatin1Char('/') + path);
    for (int links = 0; links <= maxLinks; ++links) {
        const qsizetype slash = current.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? current.left(slash) : QByteArray("/");
        const QByteArray name = current.mid(slash + 1);
        // The real folder, as the system resolves ".." in a link from there;
        // a missing one is for the caller to report.
        char real[PATH_MAX];
        if (!::realpath(folder.constData(), real))
            return QFile::decodeName(current);
        const QByteArray base = qstrcmp(real, "/") == 0 ? QByteArray() : QByteArray(real);
        const QByteArray full = base + '/' + name;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(full.constData(), target, sizeof target);
        if (length < 0 || length == ssize_t(sizeof target))
            return QFile::decodeName(full); // not a link (or not there yet): the end
        current = target[0] == '/' ? QByteArray(target, length) : base + '/' + QByteArray(target, length);
    }
    if (error)
        *error = ELOOP;
    return QString();
}

QStringList leftoversOf(const QString &path)
{
    const QString target = finalTarget(path);
    const QFileInfo info(target.isEmpty() ? path : target);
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

WorkingCopy createNew()
{
    QString error;
    std::unique_ptr<WorkFile> file = WorkFile::create(&error);
    if (!file)
        return problem(WorkingCopy::CannotCreate, cannotCreateIn(error));
    const bool created = withConnection(file->fileName(), &error, [](QSqlDatabase &db, QString *why) {
        const Result made = InventorySchema::create(db);
        *why = sqliteCause(db, made.error());
        return made.ok();
    });
    if (!created)
        return problem(WorkingCopy::CannotCreate, cannotWriteIn(error));
    WorkingCopy copy;
    copy.file = std::move(file);
    return copy;
}

WorkingCopy copyOf(const QString &source, Check check, const Progress &progress)
{
    const auto cancelled = [&] { return cancelledCopy(source); };
    const QStringList leftovers = leftoversOf(source);
    WorkingCopy copy = [&] {
        Descriptor in;
        WorkingCopy opened = openRegular(source, &in);
        if (opened.problem != WorkingCopy::None)
            return opened;

        QString error;
        std::unique_ptr<WorkFile> file = WorkFile::create(&error);
        if (!file)
            return problem(WorkingCopy::CannotCreate, cannotCreateIn(error));

        if (hasWriteAheadLog(source)) {
            // Rows committed by another SQLite program may still wait in the
            // "-wal" file; only SQLite itself can bring them along.
            in.reset();
            bool notDatabase = false;
            bool stopped = false;
            bool copyFailed = false;
            const Result backedUp =
                backupInto(source, file->fileName(), &notDatabase, &copyFailed, &stopped, progress);
            if (stopped)
                return cancelled();
            if (!backedUp && copyFailed)
                return problem(WorkingCopy::CannotCreate, cannotWriteIn(backedUp.error()));
            if (!backedUp) {
                if (notDatabase)
                    return problem(WorkingCopy::NotInventory,
                                   tr("%1 is not a Hoardwell inventory.").arg(native(source)));
                return problem(WorkingCopy::CannotRead,
                               tr("Cannot read %1: %2").arg(native(source), backedUp.error()));
            }
        } else {
            const CopyOutcome copied = copyBlocks(in.get(), file->handle(), progress);
            if (copied.stopped)
                return cancelled();
            if (copied.readError)
                return problem(WorkingCopy::CannotRead,
                               tr("Cannot read %1: %2").arg(native(source), inWords(copied.readError)));
            if (copied.writeError)
                return problem(WorkingCopy::CannotCreate, cannotWriteIn(inWords(copied.writeError)));
        }

        CheckOutcome outcome;
        bool inventory = false;
        Result journal;
        withConnection(file->fileName(), &error, [&](QSqlDatabase &db, QString *) {
            if (check == Check::Now)
                outcome = integrityCheck(db);
            inventory = outcome.damage.isEmpty() && InventorySchema::isInventory(db);
            if (!inventory && check == Check::Later)
                outcome = integrityCheck(db); // a foreign file, or damage hiding the tables?
            if (inventory || !outcome.damage.isEmpty())
                journal = leaveWalMode(db);
            return true;
        });
        if (outcome.notDatabase || (!inventory && outcome.damage.isEmpty()))
            return problem(WorkingCopy::NotInventory, tr("%1 is not a Hoardwell inventory.").arg(native(source)));
        // Damage can stop the switch; only a copy still in WAL mode is a risk.
        if (!journal && inWalMode(file->fileName()))
            return problem(WorkingCopy::CannotRead, journal.error());

        WorkingCopy made;
        made.file = std::move(file);
        if (!outcome.damage.isEmpty())
            made.damage = damageReport(source, outcome.damage);
        return made;
    }();
    copy.leftovers = leftovers;
    return copy;
}

WorkingCopy cancelledCopy(const QString &source)
{
    return problem(WorkingCopy::Cancelled, tr("Opening %1 was cancelled.").arg(native(source)));
}

QString damageReport(const QString &source, const QString &found)
{
    return tr("%1 is damaged. SQLite reports:\n%2").arg(native(source), found);
}

Result checkWorkingCopy(const QString &path, const std::atomic<bool> *stop)
{
    QString error;
    CheckOutcome outcome;
    if (!withConnection(path, &error, [&](QSqlDatabase &db, QString *) {
            outcome = integrityCheck(db, stop);
            return true;
        }))
        return Result::failure(error);
    return outcome.damage.isEmpty() ? Result::success() : Result::failure(outcome.damage);
}

Result writeFile(const QString &workingCopy, const QString &target, const Progress &progress)
{
    // Saving through symbolic links writes the file the last one points to
    // and keeps every link.
    int loop = 0;
    const QString path = finalTarget(target, &loop);
    if (path.isEmpty())
        return Result::failure(tr("Cannot write %1: %2").arg(native(target), inWords(loop)));
    const QString dir = QFileInfo(path).absolutePath();

    struct stat old;
    const bool exists = ::stat(encoded(path).constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return Result::failure(tr("Cannot write %1: it is %2.").arg(native(target), kindOf(old.st_mode)));
    if (exists && ::access(encoded(path).constData(), W_OK) != 0)
        return Result::failure(tr("Cannot write %1: %2").arg(native(target), inWords(errno)));

    Descriptor in(::open(encoded(workingCopy).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return Result::failure(tr("Cannot read the working copy: %1").arg(inWords(errno)));

    QString temporary;
    int error = 0;
    Descriptor out(createTemporary(path, exists ? &old : nullptr, &temporary, &error));
    if (!out.valid())
        return Result::failure(tr("Cannot create a new file in %1: %2").arg(native(dir), inWords(error)));

    // A write landing during the copy would leave it with pages from before
    // and after: such a copy never replaces the user's file.
    quint32 before = 0;
    const bool counted = changeCounter(in.get(), &before);
    Result result = copyAndFlush(in.get(), &out, target, progress);
    quint32 after = 0;
    if (result && counted && (!changeCounter(in.get(), &after) || after != before))
        result = Result::failure(tr("The inventory was changed while it was being written to %1, so %1 was left "
                                    "as it was. Save again.")
                                     .arg(native(target)));
    if (result && ::rename(encoded(temporary).constData(), encoded(path).constData()) != 0)
        result = Result::failure(tr("Cannot replace %1: %2").arg(native(target), inWords(errno)));
    if (!result) {
        ::unlink(encoded(temporary).constData());
        return result;
    }
    syncDirectory(dir);
    return Result::success();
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
