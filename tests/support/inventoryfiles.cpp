/*
 * Builds, damages and inspects SQLite inventory files for tests. Files are made through Qt's
 * SQLite driver on throwaway connections. They are damaged by editing raw pages read with readFile
 * and written back with writeFile, and judged by contentHash, integrityCheck and snapshot.
 * runInChild and collectChild run work in a forked process, optionally as an unprivileged user or
 * under a file size limit, and pass its text back through a pipe. SmallFileSystem mounts a tmpfs
 * of a chosen size that tests can fill or make read-only.
 */
#include "support/inventoryfiles.h"

#include "inventory/inventoryschema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// Names the connections made below; one counter for every kind of work.
std::atomic<int> connectionSerial{0};

// Runs `work` on a connection of its own to `path`.
template <typename Work>
void withDatabase(const QString &path, const QString &options, Work work)
{
    // The atomic counter gives each call a connection name of its own, so two calls never share
    // one.
    const QString name = QStringLiteral("support-inventoryfiles-%1").arg(++connectionSerial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}

bool makeInventoryFile(const QString &path, int items, int notesBytes, QString *why)
{
    bool ok = false;
    // All the inserts run in one transaction, committed once at the end.
    withDatabase(path, QString(), [&](QSqlDatabase &db) {
        if (!db.open() || !InventorySchema::create(db) || !db.transaction()) {
            *why = db.lastError().text();
            return;
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, notes) VALUES (?, ?, 1, ?)"));
        for (int id = 1; id <= items; ++id) {
            q.addBindValue(id);
            q.addBindValue(QStringLiteral("Item %1").arg(id));
            // Each note is notesBytes copies of one ASCII letter picked by id % 26: id 1 gives 'b'
            // and id 26 gives 'a'. Being ASCII, the note is also notesBytes bytes in UTF-8.
            q.addBindValue(QString(notesBytes, QLatin1Char('a' + id % 26)));
            if (!q.exec()) {
                *why = q.lastQuery() + QStringLiteral(": ") + q.lastError().text();
                return;
            }
        }
        ok = db.commit();
        if (!ok)
            *why = db.lastError().text();
    });
    return ok;
}

bool makeSparseFile(const QString &path, const QByteArray &head, qint64 size, QString *why)
{
    QFile file(path);
    // resize extends the file past head to size, and the rest reads as zeros; on file systems that
    // support it, this makes a sparse file.
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || !file.resize(size)) {
        *why = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool makeOpenFixtures(const QString &dir, int items, int notesBytes, OpenFixtures *files, QString *why)
{
    files->temp = QDir(dir).filePath(QStringLiteral("tmp"));
    if (!QDir().mkpath(files->temp)) {
        *why = QStringLiteral("cannot make ") + files->temp;
        return false;
    }
    // TMPDIR points into the fixture folder, so temporary files placed by that variable land
    // inside dir.
    qputenv("TMPDIR", QFile::encodeName(files->temp));
    files->large = QDir(dir).filePath(QStringLiteral("large.hwd"));
    files->earlier = QDir(dir).filePath(QStringLiteral("earlier.hwd"));
    files->sparse = QDir(dir).filePath(QStringLiteral("sparse.hwd"));
    // The && chain stops at the first failure, so why names that step. The sparse file is 2 GiB (2
    // << 30) and starts with the first 4096 bytes of the large file.
    return makeInventoryFile(files->large, items, notesBytes, why) && makeInventoryFile(files->earlier, 3, 10, why)
           && makeSparseFile(files->sparse, readFile(files->large).left(4096), qint64(2) << 30, why);
}

QStringList workingCopyFiles(const QString &copy)
{
    const QString name = QFileInfo(copy).fileName();
    return {name, name + QStringLiteral(".origin")};
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

namespace {

int pageSizeOf(const QByteArray &bytes)
{
    // Bytes 16 and 17 of the SQLite header hold the page size in big-endian order: 0x10 0x00 is
    // 4096, and 1 stands for 65536, which does not fit in 16 bits.
    const int size = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    return size == 1 ? 65536 : size;
}

// An SQLite varint at `at`; `length` gets its size in bytes.
qint64 varint(const QByteArray &bytes, qint64 at, int *length)
{
    // The first 8 bytes give 7 bits each for as long as the high bit is set, and a ninth byte
    // gives all 8 of its bits. Example: 0x81 0x00 reads as 128 with a length of 2.
    qint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        const uchar byte = uchar(bytes[at + i]);
        if (i == 8) {
            value = (value << 8) | byte;
            *length = 9;
            return value;
        }
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) {
            *length = i + 1;
            return value;
        }
    }
    return value;
}

// Bytes an integer of this record serial type takes (0 for other types).
int integerSize(qint64 serialType)
{
    // Serial types 1 to 6 are integers of 1, 2, 3, 4, 6 and 8 bytes; index 0 is never used.
    static const int sizes[] = {0, 1, 2, 3, 4, 6, 8};
    return serialType >= 1 && serialType <= 6 ? sizes[serialType] : 0;
}

} // namespace

bool zeroPage(const QString &path, int page, QString *why)
{
    QByteArray bytes = readFile(path);
    if (bytes.size() < 100) {
        *why = path + QStringLiteral(" is too short for an SQLite file");
        return false;
    }
    const qint64 size = pageSizeOf(bytes);
    // Pages are numbered from 1, and the page must lie wholly inside the file.
    if (page < 1 || page * size > bytes.size()) {
        *why = QStringLiteral("%1 has no page %2").arg(path).arg(page);
        return false;
    }
    // Example: page 3 with 4096-byte pages zeroes bytes 8192 to 12287.
    std::fill(bytes.begin() + (page - 1) * size, bytes.begin() + page * size, '\0');
    if (!writeFile(path, bytes)) {
        *why = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

bool zeroMiddlePage(const QString &path, QString *why)
{
    const QByteArray bytes = readFile(path);
    if (bytes.size() < 100) {
        *why = path + QStringLiteral(" is too short for an SQLite file");
        return false;
    }
    // middle is half the page count and must be at least 2, so the page zeroed is never page 1 or
    // 2. Example: 10 pages give middle 5, and page 6 is zeroed.
    const qint64 middle = bytes.size() / pageSizeOf(bytes) / 2;
    if (middle < 2) {
        *why = QStringLiteral("%1 has too few pages to damage one in the middle").arg(path);
        return false;
    }
    return zeroPage(path, int(middle + 1), why);
}

int rootPage(const QString &path, const QString &name, QString *why)
{
    int page = 0;
    // The file is opened read-only, so looking up the page changes nothing in it.
    withDatabase(path, QStringLiteral("QSQLITE_OPEN_READONLY"), [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!db.open() || !q.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"))) {
            *why = db.lastError().text() + q.lastError().text();
            return;
        }
        q.addBindValue(name);
        // page stays 0 when no object has that name.
        if (q.exec() && q.next())
            page = q.value(0).toInt();
        else
            *why = QStringLiteral("%1 has no %2 %3").arg(path, name, q.lastError().text());
    });
    return page;
}

bool spoilIndexEntry(const QString &path, QString *why)
{
    const int root = rootPage(path, QStringLiteral("sqlite_autoindex_items_1"), why);
    QByteArray bytes = readFile(path);
    // A root below 2 is either missing (rootPage gave 0) or page 1, whose b-tree header starts
    // after the 100-byte file header; the offsets below take the header from the start of the
    // page.
    if (root < 2 || bytes.size() < 100)
        return false;
    const qint64 page = qint64(root - 1) * pageSizeOf(bytes);
    // A single leaf page (type 10) holds the whole index of a small file.
    if (uchar(bytes[page]) != 10) {
        *why = QStringLiteral("the index of %1 is not a single leaf page").arg(path);
        return false;
    }
    // Bytes 3 and 4 of a b-tree page header hold the number of cells.
    const int cells = (uchar(bytes[page + 3]) << 8) | uchar(bytes[page + 4]);
    if (cells < 2) {
        *why = QStringLiteral("the index of %1 has too few entries").arg(path);
        return false;
    }
    // The last entry, (largest id, its rowid): only its rowid changes, so the
    // keys stay in order and the page stays well formed.
    const qint64 pointer = page + 8 + 2 * (cells - 1);
    qint64 at = page + ((uchar(bytes[pointer]) << 8) | uchar(bytes[pointer + 1]));
    int length = 0;
    // The payload size is skipped, and the record header starts right after it.
    varint(bytes, at, &length); // payload size
    at += length;
    const qint64 header = at;
    // The header size counts from the header's own first byte, so header + headerSize is where the
    // values begin.
    const qint64 headerSize = varint(bytes, at, &length);
    at += length;
    const qint64 idType = varint(bytes, at, &length);
    at += length;
    const qint64 rowidType = varint(bytes, at, &length);
    const int rowidSize = integerSize(rowidType);
    // Only entries whose id and rowid are stored as integers of 1 to 8 bytes are handled.
    if (integerSize(idType) == 0 || rowidSize == 0) {
        *why = QStringLiteral("unexpected index entry in %1").arg(path);
        return false;
    }
    // The rowid value follows the id value.
    const qint64 rowid = header + headerSize + integerSize(idType);
    // Rowid 0 belongs to no row: the entry now points nowhere.
    std::fill(bytes.begin() + rowid, bytes.begin() + rowid + rowidSize, '\0');
    if (!writeFile(path, bytes)) {
        *why = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

QByteArray contentHash(const QString &path, QString *why)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool ok = true;
    withDatabase(path, QStringLiteral("QSQLITE_OPEN_READONLY"), [&](QSqlDatabase &db) {
        if (!db.open()) {
            ok = false;
            if (why)
                *why = db.lastError().text();
            return;
        }
        // Both tables are read in a fixed order, so the hash depends on the content and not on how
        // rows are stored.
        for (const char *statement : {"SELECT * FROM items ORDER BY id", "SELECT * FROM locations ORDER BY id"}) {
            QSqlQuery q(db);
            if (!q.exec(QLatin1String(statement))) {
                ok = false;
                if (why)
                    *why = QLatin1String(statement) + QStringLiteral(": ") + q.lastError().text();
                return;
            }
            while (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    hash.addData(q.value(i).toString().toUtf8() + '\x1f');
            if (q.lastError().isValid()) {
                ok = false;
                if (why)
                    *why = QLatin1String(statement) + QStringLiteral(": ") + q.lastError().text();
                return;
            }
            hash.addData("\x1e");
        }
    });
    // On failure, the result is empty; why may be null, and it is set only when given.
    return ok ? hash.result() : QByteArray();
}

QString integrityCheck(const QString &path)
{
    QString answer;
    withDatabase(path, QStringLiteral("QSQLITE_OPEN_READONLY"), [&](QSqlDatabase &db) {
        if (!db.open()) {
            answer = db.lastError().text();
            return;
        }
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
            answer = q.lastError().text();
            return;
        }
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString();
        answer = lines.join(QLatin1Char('\n'));
    });
    return answer;
}

ChildOutcome runInChild(const std::function<QString()> &work, bool unprivileged, long fileSizeLimit)
{
    ChildOutcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.why = QStringLiteral("pipe() failed");
        return outcome;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        outcome.why = QStringLiteral("fork() failed");
        return outcome;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Supplementary groups are dropped first, then the group before the user, since after
        // setuid the process can no longer change its group; any failure ends the child with
        // status 3.
        if (unprivileged && geteuid() == 0
            && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        if (fileSizeLimit > 0) {
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
            // child.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const QByteArray message = work().toUtf8();
        // A short write ends the child with status 4; _exit skips the atexit handlers and static
        // destructors of the forked copy.
        if (::write(fds[1], message.constData(), message.size()) != message.size())
            _exit(4);
        _exit(0);
    }
    ::close(fds[1]);
    QByteArray message;
    const int status = collectChild(pid, fds[0], &message);
    // ran is true only after a normal exit with status 0; report is filled either way.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        outcome.why = QStringLiteral("child ended with status %1").arg(status);
    else
        outcome.ran = true;
    outcome.report = QString::fromUtf8(message);
    return outcome;
}

int collectChild(int pid, int fd, QByteArray *output)
{
    char buffer[1024];
    ssize_t n;
    // The pipe is read to end of file before waitpid, so a child writing more than the pipe holds
    // cannot block forever; EINTR is retried.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            output->append(buffer, n);
    ::close(fd);
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

QString snapshot(const QString &dir, const QString &except)
{
    QStringList lines;
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        QString line = entry.fileName();
        // Files get their size and the first 16 hex digits of their SHA-256. Directories, and
        // files whose names end with except, appear by name only; an empty except leaves out no
        // file.
        if (entry.isFile() && (except.isEmpty() || !line.endsWith(except))) {
            line += QStringLiteral(" %1 %2").arg(entry.size()).arg(QString::fromLatin1(
                QCryptographicHash::hash(readFile(entry.filePath()), QCryptographicHash::Sha256).toHex().left(16)));
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// Runs a command the tests need (mount, umount); says why it failed.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The run fails on a timeout of 30 s, on a crash or on a nonzero exit code.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
               + QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
    return QString();
}

} // namespace

bool isRoot()
{
    return ::geteuid() == 0;
}

SmallFileSystem::SmallFileSystem(const QString &dir, const QString &size) : m_dir(dir)
{
    // mode=0777 lets an unprivileged child write into the mount; an empty m_error means the mount
    // succeeded.
    m_error = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                            QStringLiteral("size=%1,mode=0777").arg(size), QStringLiteral("tmpfs"), dir});
}

SmallFileSystem::~SmallFileSystem()
{
    // Only a file system this object mounted is unmounted; -l detaches it even while it is busy.
    if (m_error.isEmpty())
        run(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir});
}

QString SmallFileSystem::makeReadOnly()
{
    // The mount is remounted read-only in place, and the files on it stay.
    return run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_dir});
}

QString SmallFileSystem::fill()
{
    const QByteArray name = QFile::encodeName(m_dir + QStringLiteral("/filler"));
    // O_CLOEXEC keeps the descriptor out of any program started meanwhile.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("cannot create %1: %2").arg(QFile::decodeName(name), qt_error_string(errno));
    const QByteArray block(4096, 'f');
    int error = 0;
    // Whole pages first, then single bytes until not one more fits.
    for (qsizetype size : {block.size(), qsizetype(1)}) {
        for (;;) {
            if (::write(fd, block.constData(), size_t(size)) < 0) {
                error = errno;
                break;
            }
        }
    }
    ::close(fd);
    // Only ENOSPC counts as a full disk; any other error is reported.
    return error == ENOSPC ? QString() : QStringLiteral("filling %1 ended with: %2").arg(m_dir, qt_error_string(error));
}

} // namespace TestSupport
