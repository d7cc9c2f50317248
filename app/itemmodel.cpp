/*
 * ItemTableModel rewrites the base class SELECT so the picture column is read as NULL, and after
 * each select counts the filtered rows with a COUNT over the same statement. The ItemModel
 * functions point a model at the items table, swap its filter and roll back when the new one is
 * refused, read one item's picture by id, and bring rows in on demand.
 */
#include "app/itemmodel.h"

#include "common/itemfields.h"
#include "common/sql.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRelation>
#include <QSqlRelationalTableModel>

ItemTableModel::ItemTableModel(QObject *parent, const QSqlDatabase &db)
    : QSqlRelationalTableModel(parent, db)
{
}

QString ItemTableModel::selectStatement() const
{
    const QString statement = QSqlRelationalTableModel::selectStatement();
    const QSqlDriver *driver = database().driver();
    const QString field =
        driver->escapeIdentifier(QLatin1String(ItemFields::field(ItemFields::Picture).name), QSqlDriver::FieldName);
    // Only in the column list, before FROM: a sort or filter keeps its own.
    const int from = statement.indexOf(QLatin1String(" FROM "));
    // Without " FROM " there is no column list to search, so the statement goes out unchanged.
    if (from < 0)
        return statement;
    // The base class names the table as given or escaped, depending on the Qt version.
    for (const QString &table : {tableName(), driver->escapeIdentifier(tableName(), QSqlDriver::TableName)}) {
        // The column appears as table, dot, escaped field (for example items."picture" with the
        // SQLite driver's quoting); both table forms are tried.
        const QString column = table + QLatin1Char('.') + field;
        // Searching backward from `from` keeps the match inside the column list, never in a WHERE
        // or ORDER BY clause.
        const int at = statement.lastIndexOf(column, from);
        if (at >= 0) {
            // "NULL AS" keeps the column's name and position, so column indices in records stay
            // the same.
            const QString placeholder = QStringLiteral("NULL AS ") + field;
            return statement.left(at) + placeholder + statement.mid(at + column.size());
        }
    }
    return statement;
}

bool ItemTableModel::select()
{
    m_total = 0;
    if (!QSqlRelationalTableModel::select())
        return false;
    QString statement = selectStatement();
    const QString order = orderByClause();
    // ORDER BY is removed from the subquery because the count does not depend on order.
    if (!order.isEmpty() && statement.endsWith(order))
        statement.chop(order.size());
    QSqlQuery count(database());
    if (Sql::run(count, QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(statement)) && count.next())
        m_total = count.value(0).toInt();
    else
        m_total = rowCount();
    return true;
}

namespace ItemModel {

Result configure(QSqlRelationalTableModel *model)
{
    model->setTable(QStringLiteral("items"));
    model->setRelation(ItemFields::LocationId,
                       QSqlRelation(QStringLiteral("locations"), QStringLiteral("id"), QStringLiteral("location")));
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    const bool selected = model->select();
    // The error is read right after select, before setHeaderData runs.
    const QString why = model->lastError().text();
    // Captions are set even when the read failed.
    for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c)
        model->setHeaderData(c, Qt::Horizontal,
                             QCoreApplication::translate("MainWindow", ItemFields::field(c).caption), Qt::EditRole);
    if (!selected)
        return Result::failure(QCoreApplication::translate("Inventory", "The items cannot be read: %1").arg(why));
    return Result::success();
}

Result applyFilter(QSqlTableModel *model, const QString &filter)
{
    const QString previous = model->filter();
    // setFilter re-reads at once only while the rows are in; after a refused
    // read it does not, so the read is asked for here.
    const bool populated = model->query().isActive();
    model->setFilter(filter);
    // When rows were in, setFilter has already re-read, so success is judged by an active query
    // with no error; otherwise select is called here.
    const bool read = populated ? model->query().isActive() && !model->lastError().isValid() : model->select();
    if (read)
        return Result::success();
    const QString why = model->lastError().text();
    model->setFilter(previous);
    // The previous filter is read again only when no rows are in; a still-active query keeps the
    // earlier rows.
    if (!model->query().isActive())
        model->select();
    return Result::failure(why);
}

QSqlRecord recordWithPicture(const QSqlTableModel *model, int row)
{
    QSqlRecord record = model->record(row);
    QSqlQuery query(model->database());
    const QVariant id = record.value(ItemFields::Id);
    // When the query fails or finds no row, the record keeps the model's NULL picture.
    if (Sql::run(query, QStringLiteral("SELECT picture FROM items WHERE id = ?"), {id}) && query.next())
        record.setValue(ItemFields::Picture, query.value(0));
    return record;
}

int totalRows(const QSqlTableModel *model)
{
    const auto *items = qobject_cast<const ItemTableModel *>(model);
    // rowCount also counts rows inserted in the model and not yet submitted, which the database
    // count lacks, so the larger of the two is used.
    return items ? qMax(items->totalRows(), model->rowCount()) : model->rowCount();
}

void fetchUpTo(QSqlTableModel *model, int row)
{
    // Each fetchMore brings one batch; the loop ends once `row` is present or canFetchMore reports
    // nothing left.
    while (row >= model->rowCount() && model->canFetchMore())
        model->fetchMore();
}

} // namespace ItemModel
