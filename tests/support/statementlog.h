#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace TestSupport {

// Records, while it lives, every statement SQLite runs on a connection and
// how many result rows each one handed out: proof of what a piece of code
// read, without timing it.
class StatementLog
{
public:
    explicit StatementLog(const QSqlDatabase &db = QSqlDatabase::database());
    ~StatementLog();
    StatementLog(const StatementLog &) = delete;
    StatementLog &operator=(const StatementLog &) = delete;

    // False when the connection is no SQLite one; nothing is recorded then.
    bool isActive() const { return handle != nullptr; }

    // The statements run, in order, as written (before values were bound).
    const QStringList &statements() const { return run; }
    // The rows handed out by every statement, and by those containing `part`.
    int rowsRead() const;
    int rowsRead(const QString &part) const;
    // The statements, one a line with their rows, for a failure message.
    QString report() const;
    void clear();

private:
    static int traced(unsigned kind, void *log, void *statement, void *text);

    sqlite3 *handle = nullptr;
    QStringList run;
    QHash<QString, int> rows;
};

} // namespace TestSupport
