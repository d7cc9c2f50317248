#include "common/sql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QDateTime>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace Sql {

void FinalizeStatement::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

namespace {

Result failure(const QString &reason)
{
    const QString text = reason.trimmed();
    return Result::failure(text.isEmpty() ? QStringLiteral("The database gave no reason.") : text);
}

Result failed(const QSqlQuery &query)
{
    return failure(query.lastError().text());
}

Result sqliteFailure(sqlite3 *db)
{
    return failure(QString::fromUtf8(sqlite3_errmsg(db)));
}

using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// One statement, prepared; a text with a second one is refused as Qt refuses it.
Result prepare(sqlite3 *db, const QString &text, Statement *prepared)
{
    if (!db)
        return Result::failure(QStringLiteral("The database is not an SQLite database."));
    const QByteArray utf8 = text.toUtf8();
    const char *tail = nullptr;
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement, &tail);
    prepared->reset(statement);
    if (rc != SQLITE_OK)
        return sqliteFailure(db);
    if (tail && !QByteArray(tail).trimmed().isEmpty())
        return Result::failure(QStringLiteral("Unable to execute multiple statements at a time"));
    if (!statement)
        return Result::failure(QStringLiteral("The statement is empty."));
    return Result::success();
}

// What Qt's driver binds as NULL: a null variant, or a null string, byte
// array, date or uuid, or an invalid date-time or time, inside one.
bool isNullValue(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime *>(value.constData())->isValid();
    case QMetaType::QDate:
        return static_cast<const QDate *>(value.constData())->isNull();
    case QMetaType::QTime:
        return !static_cast<const QTime *>(value.constData())->isValid();
    case QMetaType::QUuid:
        return static_cast<const QUuid *>(value.constData())->isNull();
    default:
        return false;
    }
}

int bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
}

// As Qt's driver binds a value.
int bind(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (isNullValue(value))
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QDateTime:
        return bindText(statement, index, value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return bindText(statement, index, value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    default:
        return bindText(statement, index, value.toString());
    }
}

// As Qt's driver gives a column's value (its default precision: a double).
// How a read takes text from SQLite.
enum class Text {
    AsQt,      // as Qt's driver: SQLite converts it to UTF-16
    AsciiFirst // a database in UTF-8: ASCII is widened by Qt, quicker and the same
};

bool isAscii(const char *bytes, int size)
{
    return std::all_of(bytes, bytes + size, [](char c) { return uchar(c) < 0x80; });
}

QVariant columnValue(sqlite3_stmt *statement, int column, Text text = Text::AsQt)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QVariant(QByteArray(bytes, sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        if (text == Text::AsciiFirst) {
            const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            const int size = sqlite3_column_bytes(statement, column);
            if (isAscii(bytes, size))
                return QVariant(QString::fromLatin1(bytes, size));
        }
        const auto *utf16 = static_cast<const QChar *>(sqlite3_column_text16(statement, column));
        return QVariant(QString(utf16, sqlite3_column_bytes16(statement, column) / int(sizeof(QChar))));
    }
    }
}

} // namespace

QString literal(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

Expected<int> nextId(const QString &table, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT MAX(id) FROM ") + table) || !query.next())
        return failed(query);
    return query.value(0).toInt() + 1;
}

Result run(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    // Nothing to bind: run the text as it is, without Qt's scan of a long
    // statement for placeholders.
    if (values.isEmpty())
        return query.exec(statement) ? Result::success() : failed(query);
    if (!query.prepare(statement))
        return failed(query);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return failed(query);
    return Result::success();
}

Result exec(const QString &statement, const QVariantList &values, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    return run(query, statement, values);
}

sqlite3 *handle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

namespace {

// Holds SQLite's progress handler for one read and stops the read once the
// deadline has expired.
class Stopwatch
{
public:
    Stopwatch(sqlite3 *db, const QDeadlineTimer &deadline) : m_db(db), m_deadline(deadline)
    {
        if (!m_deadline.isForever())
            sqlite3_progress_handler(m_db, progressSteps, &Stopwatch::onProgress, this);
    }
    ~Stopwatch()
    {
        if (!m_deadline.isForever())
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    Stopwatch(const Stopwatch &) = delete;
    Stopwatch &operator=(const Stopwatch &) = delete;

    bool stopped() const { return m_stopped; }

private:
    // Virtual machine steps between two looks at the clock: a few
    // microseconds of plain steps, fewer of slow ones.
    static constexpr int progressSteps = 100;

    static int onProgress(void *watch)
    {
        auto *self = static_cast<Stopwatch *>(watch);
        self->m_stopped = self->m_deadline.hasExpired();
        return self->m_stopped ? 1 : 0;
    }

    sqlite3 *m_db;
    QDeadlineTimer m_deadline;
    bool m_stopped = false;
};

} // namespace

Result readRows(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const RowHandler &row)
{
    return readRowsUntil(db, statement, values, row, QDeadlineTimer(QDeadlineTimer::Forever)).result;
}

namespace {

// Binds `values` to a prepared statement and hands `row` its rows.
Read readPrepared(sqlite3 *h, sqlite3_stmt *query, const QVariantList &values, const RowHandler &row,
                  const QDeadlineTimer &deadline, Text text = Text::AsQt)
{
    if (values.size() != sqlite3_bind_parameter_count(query))
        return {ReadEnd::Refused, Result::failure(QStringLiteral("Parameter count mismatch"))};
    for (int i = 0; i < values.size(); ++i) {
        if (bind(query, i + 1, values.at(i)) != SQLITE_OK)
            return {ReadEnd::Refused, sqliteFailure(h)};
    }
    const Stopwatch watch(h, deadline);
    const int columns = sqlite3_column_count(query);
    for (;;) {
        const int rc = sqlite3_step(query);
        if (rc == SQLITE_DONE)
            return {ReadEnd::Done, Result::success()};
        if (rc != SQLITE_ROW)
            return {watch.stopped() ? ReadEnd::TimeUp : ReadEnd::Failed, sqliteFailure(h)};
        QVector<QVariant> rowValues;
        rowValues.reserve(columns);
        for (int c = 0; c < columns; ++c)
            rowValues.append(columnValue(query, c, text));
        row(std::move(rowValues));
    }
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() > 0x7f;
}

// The index just past the quoted text that starts at `begin`, a doubled
// closing quote inside it kept; -1 when it does not close.
qsizetype pastQuoted(const QString &text, qsizetype begin, QChar close, QString *inside = nullptr)
{
    const bool doubles = close != QLatin1Char(']');
    for (qsizetype i = begin + 1; i < text.size(); ++i) {
        if (text.at(i) != close) {
            if (inside)
                inside->append(text.at(i));
            continue;
        }
        if (doubles && i + 1 < text.size() && text.at(i + 1) == close) {
            if (inside)
                inside->append(close);
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

} // namespace

Read readRowsUntil(const QSqlDatabase &db, const QString &statement, const QVariantList &values,
                   const RowHandler &row, const QDeadlineTimer &deadline)
{
    sqlite3 *h = handle(db);
    Statement prepared;
    const Result ready = prepare(h, statement, &prepared);
    if (!ready)
        return {ReadEnd::Refused, ready};
    return readPrepared(h, prepared.get(), values, row, deadline);
}

std::optional<Parameters> withParameters(const QString &statement)
{
    Parameters out;
    out.statement.reserve(statement.size());
    const qsizetype n = statement.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = statement.at(i);
        const QChar next = i + 1 < n ? statement.at(i + 1) : QChar();
        qsizetype end = i + 1;
        if (c == QLatin1Char('\'')) {
            // X'...' is a blob, left as it is.
            const bool blob = i > 0 && statement.at(i - 1).toLower() == QLatin1Char('x')
                && (i < 2 || !isWordCharacter(statement.at(i - 2)));
            // Empty, not null: a null string is bound as NULL.
            QString text(0, QChar());
            end = pastQuoted(statement, i, c, &text);
            // SQLite ends a statement's text at a NUL, and the text of a
            // statement and a bound value go their own ways with half a
            // surrogate pair: such a literal stays in the text.
            if (end < 0 || text.contains(QChar(0)) || !text.isValidUtf16())
                return std::nullopt;
            if (!blob) {
                out.values.append(text);
                out.statement += QLatin1Char('?') + QString::number(out.values.size());
                // "'a'AND" must not become "?1AND".
                if (end < n && isWordCharacter(statement.at(end)))
                    out.statement += QLatin1Char(' ');
                i = end;
                continue;
            }
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            end = pastQuoted(statement, i, c == QLatin1Char('[') ? QLatin1Char(']') : c);
            if (end < 0)
                return std::nullopt;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            end = statement.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            end = statement.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('?') || c == QLatin1Char(':') || c == QLatin1Char('@')
                   || (c == QLatin1Char('$') && (i == 0 || !isWordCharacter(statement.at(i - 1))))) {
            return std::nullopt; // parameters of its own
        }
        out.statement += QStringView(statement).mid(i, end - i);
        i = end;
    }
    return out;
}

PreparedReads::PreparedReads() = default;

PreparedReads::~PreparedReads() = default;

void PreparedReads::clear()
{
    m_statements.clear();
    m_handle = nullptr;
}

Result PreparedReads::readRows(const QSqlDatabase &db, const QString &statement, const QVariantList &values,
                               const RowHandler &row)
{
    return readRowsUntil(db, statement, values, row, QDeadlineTimer(QDeadlineTimer::Forever)).result;
}

Read PreparedReads::readRowsUntil(const QSqlDatabase &db, const QString &statement, const QVariantList &values,
                                  const RowHandler &row, const QDeadlineTimer &deadline)
{
    // As it stands, prepared for this read alone.
    const auto unkept = [&] { return Sql::readRowsUntil(db, statement, values, row, deadline); };
    sqlite3 *h = handle(db);
    if (!h)
        return unkept();
    if (h != m_handle) {
        clear();
        m_handle = h;
        // Plans that do not hang on the values bound: SQLite would otherwise
        // prepare a statement again each time a pattern of its LIKE is bound.
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_QPSG, 1, static_cast<int *>(nullptr));
        // Text read as UTF-8 from a database in UTF-16 would be converted twice.
        m_utf8 = false;
        const Result read = Sql::readRows(db, QStringLiteral("PRAGMA encoding"), {}, [this](QVector<QVariant> &&encoding) {
            m_utf8 = encoding.value(0).toString() == QLatin1String("UTF-8");
        });
        if (!read)
            m_utf8 = false;
    }
    std::optional<Parameters> parameters;
    if (values.isEmpty())
        parameters = withParameters(statement);
    const QString &text = parameters ? parameters->statement : statement;
    const QVariantList &bound = parameters ? parameters->values : values;

    auto kept = std::find_if(m_statements.begin(), m_statements.end(),
                             [&text](const auto &entry) { return entry.first == text; });
    // One still being read (a read from inside a read) is not taken twice.
    if (kept != m_statements.end() && sqlite3_stmt_busy(kept->second.get()))
        return unkept();
    if (kept == m_statements.end()) {
        Statement prepared;
        const Result ready = prepare(h, text, &prepared);
        if (!ready) {
            // Not every literal may be a parameter (a table named in quotes):
            // the statement is read as it stands.
            if (parameters && !parameters->values.isEmpty())
                return unkept();
            return {ReadEnd::Refused, ready};
        }
        m_statements.emplace(m_statements.begin(), text, std::move(prepared));
        // The oldest goes, unless a read from outside is still stepping it;
        // never the one just prepared.
        if (int(m_statements.size()) > maxStatements) {
            const auto idle = std::find_if(m_statements.rbegin(), std::prev(m_statements.rend()),
                                           [](const auto &entry) { return !sqlite3_stmt_busy(entry.second.get()); });
            if (idle != std::prev(m_statements.rend()))
                m_statements.erase(std::next(idle).base());
        }
    } else if (kept != m_statements.begin()) {
        std::rotate(m_statements.begin(), kept, kept + 1);
    }
    sqlite3_stmt *query = m_statements.front().second.get();
    // Reset and unbound after the read, whatever its end: a statement left
    // stepping holds the file.
    struct Reset {
        sqlite3_stmt *query;
        ~Reset()
        {
            sqlite3_reset(query);
            sqlite3_clear_bindings(query);
        }
    } reset{query};
    return readPrepared(h, query, bound, row, deadline, m_utf8 ? Text::AsciiFirst : Text::AsQt);
}

} // namespace Sql
