// The benchmark's floors: the least work that gives what a step of the
// program gives, done without the program, each timed from the inside.
// hoardwell_bench starts it once ("serve") and sends it each floor right
// after the program's own time, on the same files. A process that has
// worked a while, as the program's has, and a connection kept open per file,
// as the program keeps its own: SQLite's first statement in a new process
// costs tens of milliseconds more than the same statement later.
//
// Requests, one a line, fields split by tabs; each answer ends with "end"
// ("error TEXT" before it when the work failed):
//   sql FILE BYTES, then BYTES of statements   SQLite runs each statement
//        (read only) and reads every row: one line "MS ROWS" per statement
//   forget FILE                 closes the connection to FILE
//   copy SOURCE TARGET          a new file TARGET with SOURCE's bytes, nothing
//                               flushed: "MS"
//   save SOURCE TARGET          SOURCE's bytes to a new file beside TARGET,
//                               flushed, renamed over TARGET, the folder
//                               flushed: "MS"
//   flush                       writes every file's changed pages to disk
//                               (untimed: each copy then starts alike)
//   evict FILE                  drops FILE's pages from the page cache:
//                               "RESIDENT_PAGES TOTAL_PAGES" left afterwards
//
// Plain C++ and SQLite's own library (the one the program's driver uses),
// nothing of the program's code.

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <libgen.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The block size of cp's read and write loop, and of the program's copy.
constexpr size_t blockSize = 128 * 1024;

using Clock = std::chrono::steady_clock;

std::string msSince(Clock::time_point start)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return text;
}

// A failure, in words, for the answer's "error" line.
struct Failure {
    std::string what;
};

Failure errnoFailure(const std::string &what)
{
    return {what + ": " + std::strerror(errno)};
}

// Copies all of `in` to `out` in blocks; false with errno set on a failure.
bool copyAll(int in, int out)
{
    std::vector<char> buffer(blockSize);
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        const char *data = buffer.data();
        while (got > 0) {
            const ssize_t put = ::write(out, data, size_t(got));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            data += put;
            got -= put;
        }
    }
}

class Connections
{
public:
    ~Connections()
    {
        for (auto &open : byFile)
            sqlite3_close(open.second);
    }

    sqlite3 *of(const std::string &file)
    {
        auto found = byFile.find(file);
        if (found != byFile.end())
            return found->second;
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            const std::string why = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw Failure{"cannot open " + file + ": " + why};
        }
        // The program's connections have read the schema long before: so does this one, untimed.
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        byFile.emplace(file, db);
        return db;
    }

    void forget(const std::string &file)
    {
        auto found = byFile.find(file);
        if (found != byFile.end()) {
            sqlite3_close(found->second);
            byFile.erase(found);
        }
    }

private:
    std::map<std::string, sqlite3 *> byFile;
};

// Runs each statement of `script` on `db`, reading every column of every
// row as a reader does; one line "MS ROWS" per statement.
std::string runStatements(sqlite3 *db, const std::string &script)
{
    std::string answer;
    const char *next = script.c_str();
    while (*next) {
        const Clock::time_point start = Clock::now();
        sqlite3_stmt *statement = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(db, next, -1, &statement, &tail) != SQLITE_OK)
            throw Failure{std::string("cannot prepare: ") + sqlite3_errmsg(db)};
        next = tail;
        if (!statement) // only blanks or a comment were left
            continue;
        long long rows = 0;
        int stepped;
        while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0, n = sqlite3_column_count(statement); c < n; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_BLOB)
                    sqlite3_column_blob(statement, c);
                else
                    sqlite3_column_text(statement, c);
            }
        }
        sqlite3_finalize(statement);
        const std::string ms = msSince(start);
        if (stepped != SQLITE_DONE)
            throw Failure{std::string("cannot read: ") + sqlite3_errmsg(db)};
        answer += ms + ' ' + std::to_string(rows) + '\n';
    }
    return answer;
}

std::string copyFile(const std::string &source, const std::string &target)
{
    const Clock::time_point start = Clock::now();
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw errnoFailure(source);
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        throw errnoFailure(target);
    }
    const bool copied = copyAll(in, out);
    ::close(in);
    if (::close(out) != 0 || !copied)
        throw errnoFailure(target);
    return msSince(start) + '\n';
}

// The steps of an atomic save, and no more.
std::string saveFile(const std::string &source, const std::string &target)
{
    std::string folderBuffer(target);
    const std::string folder = ::dirname(folderBuffer.data());
    struct stat old;
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    const std::string temporary = target + ".floor";
    ::unlink(temporary.c_str()); // a run stopped half-way may have left it

    const Clock::time_point start = Clock::now();
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw errnoFailure(source);
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        ::close(in);
        throw errnoFailure(temporary);
    }
    const bool copied = copyAll(in, out);
    ::close(in);
    if (!copied || ::fsync(out) != 0 || ::close(out) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const Failure why = errnoFailure(temporary);
        ::unlink(temporary.c_str());
        throw why;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw errnoFailure(folder);
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    if (!synced)
        throw errnoFailure(folder);
    return msSince(start) + '\n';
}

std::string evict(const std::string &file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw errnoFailure(file);
    // Dirty pages cannot be dropped: they reach the disk first.
    ::fdatasync(fd);
    const int advised = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct stat info;
    const bool sized = ::fstat(fd, &info) == 0;
    if (advised != 0 || !sized) {
        errno = advised ? advised : errno;
        ::close(fd);
        throw errnoFailure(file);
    }
    if (info.st_size == 0) {
        ::close(fd);
        return "0 0\n";
    }
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t pages = (size_t(info.st_size) + page - 1) / page;
    void *mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        throw errnoFailure(file);
    std::vector<unsigned char> resident(pages);
    const bool known = ::mincore(mapped, size_t(info.st_size), resident.data()) == 0;
    ::munmap(mapped, size_t(info.st_size));
    if (!known)
        throw errnoFailure(file);
    size_t left = 0;
    for (unsigned char r : resident)
        left += r & 1;
    return std::to_string(left) + ' ' + std::to_string(pages) + '\n';
}

// Runs once what the floors run later (a file, a join, a sort, LIKE, a
// check), so their times are not those of a process's first statements.
void warmUp()
{
    char name[] = "/tmp/hoardwell-floor-warm-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return;
    ::close(fd);
    sqlite3 *db = nullptr;
    if (sqlite3_open(name, &db) == SQLITE_OK) {
        sqlite3_exec(db,
                     "CREATE TABLE t (id int PRIMARY KEY, a char(50), b int);"
                     "CREATE TABLE u (id int PRIMARY KEY, c char(50));"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
                     " INSERT INTO t SELECT i, printf('text %d', i), i % 40 FROM n;"
                     "INSERT INTO u SELECT b, 'place' FROM t GROUP BY b;",
                     nullptr, nullptr, nullptr);
        try {
            runStatements(db, "SELECT * FROM (SELECT t.id AS id, t.a AS a, u.c AS c FROM t LEFT JOIN u ON t.b = u.id)"
                              " WHERE a LIKE '%7%' ORDER BY a DESC, id ASC LIMIT 30;"
                              "SELECT id FROM t ORDER BY a;"
                              "SELECT DISTINCT a FROM t WHERE a <> '' LIMIT 1000;"
                              "SELECT * FROM t WHERE id IN (5, 6, 7);"
                              "PRAGMA quick_check;");
        } catch (const Failure &) {
        }
    }
    sqlite3_close(db);
    ::unlink(name);
}

std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> parts;
    std::istringstream in(line);
    std::string part;
    while (std::getline(in, part, '\t'))
        parts.push_back(part);
    return parts;
}

// One request; its answer without the closing "end".
std::string answer(const std::vector<std::string> &request, Connections &connections)
{
    const std::string &command = request.at(0);
    if (command == "sql" && request.size() == 3) {
        const size_t bytes = std::stoul(request.at(2));
        std::string script(bytes, '\0');
        if (!std::cin.read(&script[0], std::streamsize(bytes)))
            throw Failure{"the statements ended early"};
        return runStatements(connections.of(request.at(1)), script);
    }
    if (command == "forget" && request.size() == 2) {
        connections.forget(request.at(1));
        return {};
    }
    if (command == "copy" && request.size() == 3)
        return copyFile(request.at(1), request.at(2));
    if (command == "save" && request.size() == 3)
        return saveFile(request.at(1), request.at(2));
    if (command == "flush" && request.size() == 1) {
        ::sync();
        return {};
    }
    if (command == "evict" && request.size() == 2)
        return evict(request.at(1));
    throw Failure{"unknown request: " + command};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || std::strcmp(argv[1], "serve") != 0) {
        std::fprintf(stderr, "usage: hoardwell_floor serve (requests on standard input)\n");
        return 2;
    }
    warmUp();
    Connections connections;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        try {
            std::cout << answer(fields(line), connections);
        } catch (const Failure &failure) {
            std::cout << "error " << failure.what << '\n';
        } catch (const std::exception &e) {
            std::cout << "error " << e.what() << '\n';
        }
        std::cout << "end" << std::endl;
    }
    return 0;
}
