/*
 * Reads and writes the SQLite database through Qt's SQL classes, and reads rows straight from
 * SQLite's C handle when speed matters. run and exec go through a QSqlQuery. readRows and check
 * first take the raw handle from the Qt connection, then prepare exactly one statement, held by a
 * unique_ptr that finalizes it. readRows binds values and converts each column as Qt's SQLite
 * driver would, so callers get the same QVariant types either way. Each failure becomes a Result
 * that carries the driver's message, or a fixed sentence when that message is blank.
 */
#include "common/sql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QDateTime>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

namespace Sql {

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

// sqlite3_errmsg reports the latest failure on this connection, so it has to be read before any
// other call on db.
Result sqliteFailure(sqlite3 *db)
{
    return failure(QString::fromUtf8(sqlite3_errmsg(db)));
}

struct FinalizeStatement {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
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
    // Ownership is taken before any check, so a statement refused for its tail is still finalized
    // when `prepared` goes.
    prepared->reset(statement);
    if (rc != SQLITE_OK)
        return sqliteFailure(db);
    // `tail` points just past the first statement, its semicolon included. "SELECT 1; " leaves
    // only a space and passes, while "SELECT 1; SELECT 2" leaves a second statement and fails.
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
    // The checks look inside the variant at the stored object. A QString() held in a non-null
    // variant still binds as NULL, while an empty but non-null string binds as ''.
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
    // The length is in bytes, two per QChar. SQLITE_TRANSIENT makes SQLite copy the text, since
    // the string may go before the statement is stepped.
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
    // Booleans and every integer width go in as 64-bit integers, so true is stored as 1.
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
QVariant columnValue(sqlite3_stmt *statement, int column)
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
        // A NULL column becomes a null variant of type QString: isNull() is true and toString()
        // gives an empty string.
        return QVariant(QMetaType::fromType<QString>());
    default: {
        const auto *utf16 = static_cast<const QChar *>(sqlite3_column_text16(statement, column));
        return QVariant(QString(utf16, sqlite3_column_bytes16(statement, column) / int(sizeof(QChar))));
    }
    }
}

} // namespace

QString literal(const QString &text)
{
    // O'Brien becomes 'O''Brien', and an empty text becomes ''.
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

Expected<int> nextId(const QString &table, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    // The table name is joined to the text because a name cannot be bound. MAX over no rows still
    // gives one row, holding NULL, so next() succeeds.
    if (!query.exec(QStringLiteral("SELECT MAX(id) FROM ") + table) || !query.next())
        return failed(query);
    // A NULL maximum converts to 0, so an empty table gives 1. Ids 1, 2 and 7 give 8.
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
    // The driver's handle is a QVariant holding a pointer. Only the type name sqlite3* marks it as
    // SQLite's, so another driver's handle is never cast.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

namespace {

// Binds `values` to a prepared statement and hands `row` its rows.
Result readPrepared(sqlite3 *h, sqlite3_stmt *query, const QVariantList &values, const RowHandler &row)
{
    if (values.size() != sqlite3_bind_parameter_count(query))
        return Result::failure(QStringLiteral("Parameter count mismatch"));
    for (int i = 0; i < values.size(); ++i) {
        if (bind(query, i + 1, values.at(i)) != SQLITE_OK)
            return sqliteFailure(h);
    }
    const int columns = sqlite3_column_count(query);
    // Each step gives a row, SQLITE_DONE at the end, or an error that ends the read with SQLite's
    // message. Rows handed over before an error stay handed over.
    for (;;) {
        const int rc = sqlite3_step(query);
        if (rc == SQLITE_DONE)
            return Result::success();
        if (rc != SQLITE_ROW)
            return sqliteFailure(h);
        QVector<QVariant> rowValues;
        rowValues.reserve(columns);
        for (int c = 0; c < columns; ++c)
            rowValues.append(columnValue(query, c));
        row(std::move(rowValues));
    }
}

} // namespace

Result readRows(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const RowHandler &row)
{
    sqlite3 *h = handle(db);
    Statement prepared;
    const Result ready = prepare(h, statement, &prepared);
    if (!ready)
        return ready;
    return readPrepared(h, prepared.get(), values, row);
}

Result check(const QSqlDatabase &db, const QString &statement)
{
    Statement prepared;
    // The statement is compiled and finalized when `prepared` goes, without being stepped, so
    // nothing in the database changes.
    return prepare(handle(db), statement, &prepared);
}

} // namespace Sql
