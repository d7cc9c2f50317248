/*
 * Builds and saves the private working copies the program edits. createNew makes a temporary
 * SQLite file and lays out fresh tables in it; copyOf reads the user's file into a temporary file
 * and checks its schema; writeFile puts a working copy back at a user path through copyFile.
 * Schema work goes through withConnection, which opens a connection under a name of its own and
 * removes it afterwards, so the program's default connection is left as it is. writeFile first
 * renames an existing target to its fallback name, then copies, then either gives the fallback its
 * name back on failure or removes it once the copy and the directory are synced.
 */
#include "app/inventoryfile.h"

#include "app/inventoryschema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace InventoryFile {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("InventoryFile", text);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    // isSymLink makes a dangling link count as present, because QFileInfo::exists follows the link
    // and reports false for a broken one; a link at the target or fallback name therefore still
    // blocks a rename onto that name.
    return info.exists() || info.isSymLink();
}

// Makes a rename or removal in `dir` durable; some file systems cannot, which
// is no reason to fail a save whose data is already on disk.
void syncDirectory(const QString &dir)
{
    // O_DIRECTORY makes the open fail on anything but a directory; a failed open skips the sync
    // without an error.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString lastSystemError()
{
    // Reads errno right after the failing call, before anything else can change it, and converts
    // the text from the local 8-bit encoding.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A plain rename within one directory; never a copy, never over a file.
bool renameNoReplace(const QString &from, const QString &to, QString *error)
{
    // std::rename replaces an existing destination on POSIX, so this check is what keeps the
    // rename from going over a file.
    if (exists(to)) {
        *error = tr("%1 already exists").arg(native(to));
        return false;
    }
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = lastSystemError();
        return false;
    }
    return true;
}

// Runs `work` on a connection of its own to `path`, so the program's default
// connection is untouched.
template <typename Work>
bool withConnection(const QString &path, QString *error, Work work)
{
    static int serial = 0;
    // The counter makes each connection name distinct (suffix 1 on the first call, 2 on the next),
    // so a connection is never added under a name already in use.
    const QString name = QStringLiteral("hoardwell-inventoryfile-%1").arg(++serial);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            *error = db.lastError().text();
        else
            ok = work(db, error);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

std::unique_ptr<QTemporaryFile> newTemporaryFile(QString *error)
{
    auto file = std::make_unique<QTemporaryFile>();
    // open() creates the file under a unique name; QTemporaryFile removes it when the object is
    // destroyed, unless the owner takes it over.
    if (!file->open()) {
        *error = file->errorString();
        return nullptr;
    }
    return file;
}

WorkingCopy problem(WorkingCopy::Problem kind, const QString &why)
{
    WorkingCopy copy;
    copy.problem = kind;
    copy.error = why;
    return copy;
}

} // namespace

QString withSuffix(const QString &name)
{
    const QString suffix = QStringLiteral(".hwd");
    // lastIndexOf returns -1 when the suffix is absent and 0 when it is the whole start, and both
    // get the suffix: "notes" becomes "notes.hwd", ".hwd" becomes ".hwd.hwd", while "a.hwd" and
    // "a.hwd.bak" are kept.
    return name.lastIndexOf(suffix) <= 0 ? name + suffix : name;
}

QString fallbackPath(const QString &target)
{
    return target + QStringLiteral(".hwdtmp");
}

WorkingCopy createNew()
{
    QString error;
    std::unique_ptr<QTemporaryFile> file = newTemporaryFile(&error);
    if (!file)
        return problem(WorkingCopy::CannotCreate, tr("Cannot create a working copy: %1").arg(error));
    const bool created = withConnection(file->fileName(), &error, [](QSqlDatabase &db, QString *why) {
        return InventorySchema::create(db, why);
    });
    if (!created)
        return problem(WorkingCopy::CannotCreate, tr("Cannot create the inventory tables: %1").arg(error));
    WorkingCopy copy;
    copy.file = std::move(file);
    return copy;
}

WorkingCopy copyOf(const QString &source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return problem(WorkingCopy::CannotRead, tr("Cannot read %1: %2").arg(native(source), in.errorString()));
    const QByteArray content = in.readAll();
    // readAll reports no failure by its return value, so the device's error state is checked.
    if (in.error() != QFileDevice::NoError)
        return problem(WorkingCopy::CannotRead, tr("Cannot read %1: %2").arg(native(source), in.errorString()));
    in.close();

    QString error;
    std::unique_ptr<QTemporaryFile> file = newTemporaryFile(&error);
    if (!file)
        return problem(WorkingCopy::CannotCreate, tr("Cannot create a working copy: %1").arg(error));
    // flush pushes QFile's buffer into the file, so the SQLite connection opened by name below
    // sees all of the bytes.
    if (file->write(content) != content.size() || !file->flush())
        return problem(WorkingCopy::CannotCreate, tr("Cannot write the working copy: %1").arg(file->errorString()));

    // A connection that cannot open also ends up here and is reported as NotInventory; the error
    // text from withConnection is not used.
    const bool inventory = withConnection(file->fileName(), &error, [](QSqlDatabase &db, QString *) {
        return InventorySchema::isInventory(db);
    });
    if (!inventory)
        return problem(WorkingCopy::NotInventory, tr("%1 is not a Hoardwell inventory.").arg(native(source)));

    WorkingCopy copy;
    copy.file = std::move(file);
    return copy;
}

Result copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Result::failure(tr("Cannot read the working copy: %1").arg(in.errorString()));
    QFile out(target);
    // NewOnly makes the open fail when the target already exists; Unbuffered sends each write
    // straight to the file.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return Result::failure(tr("Cannot create %1: %2").arg(native(target), out.errorString()));

    QString failure;
    // A 64 KiB (1 << 16 = 65536 bytes) buffer; the loop ends at end of file (a read of 0) or at
    // the first failure.
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    while (failure.isEmpty()) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            failure = tr("Cannot read the working copy: %1").arg(in.errorString());
        } else if (got == 0) {
            break;
        } else if (out.write(buffer.constData(), got) != got) {
            failure = tr("Cannot write %1: %2").arg(native(target), out.errorString());
        }
    }
    // fsync runs before close so the data is on stable storage before writeFile removes the
    // fallback.
    if (failure.isEmpty() && ::fsync(out.handle()) != 0)
        failure = tr("Cannot flush %1 to disk: %2").arg(native(target), lastSystemError());
    out.close();
    // close can still fail to write data out, which shows in error() afterwards.
    if (failure.isEmpty() && out.error() != QFileDevice::NoError)
        failure = tr("Cannot write %1: %2").arg(native(target), out.errorString());
    if (!failure.isEmpty()) {
        out.remove(); // we created it; a part-written file is worth nothing
        return Result::failure(failure);
    }
    return Result::success();
}

Result writeFile(const QString &workingCopy, const QString &target)
{
    const QString fallback = fallbackPath(target);
    const QString dir = QFileInfo(target).absolutePath();
    const bool targetExists = exists(target);

    // A fallback next to an existing target means an earlier save stopped between the rename and
    // the cleanup, so nothing is moved.
    if (targetExists && exists(fallback))
        return Result::failure(tr("%1 is still there from an earlier save that did not finish; it may be the "
                                  "only good copy of your inventory. Move or rename it, then save again.")
                                   .arg(native(fallback)));

    // The new file is created afresh; it keeps the old one's access rights
    // (an inventory the user made private stays private).
    const QFileDevice::Permissions mode = targetExists ? QFile::permissions(target) : QFileDevice::Permissions();

    QString error;
    if (targetExists && !renameNoReplace(target, fallback, &error))
        return Result::failure(tr("Cannot move %1 aside to %2: %3").arg(native(target), native(fallback), error));

    const Result copied = copyFile(workingCopy, target);
    if (!copied) {
        // With no earlier file nothing was renamed, and copyFile has already removed its partial
        // target.
        if (!targetExists)
            return copied;
        // If the fallback cannot take its name back it stays where it is, and the message tells
        // the user where the earlier file is.
        if (!renameNoReplace(fallback, target, &error))
            return Result::failure(copied.error() + QLatin1Char('\n')
                                   + tr("Your earlier file is kept as %1.").arg(native(fallback)));
        syncDirectory(dir);
        return copied;
    }

    // copyFile created the target with default rights; the rights read before the rename are put
    // back.
    if (targetExists)
        QFile::setPermissions(target, mode);
    syncDirectory(dir);
    // The fallback exists here only when there was an earlier target; removing it is followed by
    // its own directory sync.
    if (exists(fallback)) {
        QFile::remove(fallback);
        syncDirectory(dir);
    }
    return Result::success();
}

} // namespace InventoryFile
