#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Real inventory files on disk for the file-operation tests, and a way to run
// an operation in a child process under conditions the test process must not
// take on itself (another user, a file-size limit).
namespace TestSupport {

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &data);

// Creates an inventory at `path` with items 1..`items`, each with notes of
// `notesBytes` characters (so the file spans many pages). Returns false and
// says why on failure.
bool makeInventoryFile(const QString &path, int items, int notesBytes, QString *why);

// Zeroes the page in the middle of the SQLite file at `path` (well inside the
// items table of a file of many pages), so that SQLite's check finds damage
// while the schema and the first rows still read.
bool zeroMiddlePage(const QString &path, QString *why);

// Zeroes page `page` (numbered from 1) of the SQLite file at `path`.
bool zeroPage(const QString &path, int page, QString *why);

// The first page of the table or index `name` in the SQLite file at `path`;
// 0 (and why) when there is none.
int rootPage(const QString &path, const QString &name, QString *why);

// Points the last entry of the items' key index of a small inventory (whose
// index fits one page) at a row that does not exist. The table itself and
// every page stay well formed: only a check of the index's contents against
// the table finds it.
bool spoilIndexEntry(const QString &path, QString *why);

// A hash over every row of both tables, read through SQLite (so it tells
// whether a file reads back whole, whatever its page layout).
QByteArray contentHash(const QString &path, QString *why = nullptr);

// "ok", or SQLite's words from PRAGMA integrity_check (or the failed open).
QString integrityCheck(const QString &path);

// What a child process reported: its text, or why it did not report.
struct ChildOutcome {
    bool ran = false;   // the child ended normally and reported
    QString report;     // what `work` returned
    QString why;        // when !ran
};

// Runs `work` in a forked child, optionally as the unprivileged user 65534
// (when this process is root) and under a file-size limit in bytes (0: none;
// SIGXFSZ is ignored as the program does), and returns its text.
ChildOutcome runInChild(const std::function<QString()> &work, bool unprivileged, long fileSizeLimit = 0);

// Reads everything a child writes into `fd` until it closes it, closes `fd`,
// waits for the child and returns its wait status.
int collectChild(int pid, int fd, QByteArray *output);

// The files of the tests of opening, under `dir`: a private temporary folder
// (TMPDIR names it from now on, so working copies land there), a large
// inventory of `items` items with notes of `notesBytes`, a small one of 3
// items, and a 2 GB file of nearly all hole that starts like the large one.
struct OpenFixtures {
    QString temp, large, earlier, sparse;
};
bool makeOpenFixtures(const QString &dir, int items, int notesBytes, OpenFixtures *files, QString *why);

// A file of `size` bytes that holds `head` and then nothing but a hole: it
// costs no disk space, yet a copy has to read all of it.
bool makeSparseFile(const QString &path, const QByteArray &head, qint64 size, QString *why);

// The names of the files a working copy at `copy` has in the temporary
// folder (the copy and its side file), sorted as filesIn() sorts them.
QStringList workingCopyFiles(const QString &copy);

// The names of the files in `dir` (hidden ones too), sorted.
QStringList filesIn(const QString &dir);

// A directory listing (names, sizes and content hashes, except names ending
// in `except`) to show that an operation wrote nothing.
QString snapshot(const QString &dir, const QString &except = QString());

// The test runs as root (it may mount file systems and read anything).
bool isRoot();

// A small tmpfs mounted on the existing folder `dir` while it lives (root
// only: error() says why it is not there). Unmounted lazily at the end.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &dir, const QString &size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    // Empty when mounted, else the mount command's words.
    const QString &error() const { return m_error; }
    // Remounts it read-only; empty, or why not.
    QString makeReadOnly();
    // Takes every byte left with one file, so nothing more can be written;
    // empty, or why not.
    QString fill();

private:
    QString m_dir;
    QString m_error;
};

} // namespace TestSupport
