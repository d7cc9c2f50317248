#include "editors/detailsstore.h"

#include "app/itemmodel.h"
#include "common/itemfields.h"
#include "common/sql.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>

namespace DetailsStore {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Details", text);
}

Result failure(const QString &error)
{
    Result result;
    result.error = error;
    return result;
}

Result success(int id)
{
    Result result;
    result.ok = true;
    result.id = id;
    return result;
}

QString reasonOf(const QSqlError &error, const char *fallback)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? tr(fallback) : text;
}

// The model's location relation keeps the ids it has read in a dictionary
// and quietly refuses, in setData(), an id that is missing there (a location
// written since, or one past its first batch of rows). The id is checked
// against the current `locations` rows instead, so it goes in through the
// plain table model's setData().
bool setLocation(QSqlRelationalTableModel *model, int row, int id)
{
    return model->QSqlTableModel::setData(model->index(row, ItemFields::LocationId), id, Qt::EditRole);
}

// Keeps the relation's own rows current for views that offer them.
void refreshRelation(QSqlRelationalTableModel *model)
{
    if (QSqlTableModel *locations = model->relationModel(ItemFields::LocationId))
        locations->select();
}

QString fieldName(int column)
{
    return QString::fromLatin1(ItemFields::field(column).name);
}

const QString itemNameField = QStringLiteral("itemname");
const QString locationField = QString::fromLatin1(ItemModel::locationField());
const QString pictureField = QStringLiteral("picture");

Result submit(QSqlRelationalTableModel *model)
{
    if (model->submitAll())
        return success(0);
    const QString error = reasonOf(model->lastError(), "The item could not be written.");
    model->revertAll();
    return failure(error);
}

bool validTexts(const QStringList &texts, Result *result)
{
    if (texts.size() == textCount)
        return true;
    *result = failure(tr("The item is incomplete."));
    return false;
}

} // namespace

Result locationId(QSqlRelationalTableModel *model, const QString &name)
{
    // The current rows, in table order, compared exactly as text.
    QSqlQuery query(model->database());
    if (!query.exec(QStringLiteral("SELECT id, location FROM locations")))
        return failure(reasonOf(query.lastError(), "The locations could not be read."));
    while (query.next()) {
        if (query.value(1).toString() == name)
            return success(query.value(0).toInt());
    }
    if (query.lastError().isValid())
        return failure(reasonOf(query.lastError(), "The locations could not be read."));
    return addLocation(model, name);
}

Result addLocation(QSqlRelationalTableModel *model, const QString &name)
{
    const int id = Sql::nextId(QStringLiteral("locations"), model->database());
    qDebug("new location id %d", id);
    if (id <= 0)
        return failure(tr("The next free location id could not be read."));

    QSqlQuery query(model->database());
    query.prepare(QStringLiteral("INSERT INTO locations (id, location) VALUES (?, ?)"));
    query.addBindValue(id);
    query.addBindValue(name);
    if (!query.exec())
        return failure(reasonOf(query.lastError(), "The location could not be added."));
    refreshRelation(model);
    return success(id);
}

Result updateItem(QSqlRelationalTableModel *model, int row, const QStringList &texts, const Picture &picture)
{
    Result result;
    if (!validTexts(texts, &result))
        return result;
    result = locationId(model, texts.at(ItemFields::LocationId - 1));
    if (!result.ok)
        return result;

    const int location = result.id;
    QSqlRecord record = model->record(row);
    record.remove(record.indexOf(locationField));
    // After a failed submit and revert the model hands out its rows with every
    // field marked as not generated, which would make a retry write nothing.
    for (int f = 0; f < record.count(); ++f)
        record.setGenerated(f, true);
    record.setValue(itemNameField, texts.at(ItemFields::ItemName - 1));
    for (int c = ItemFields::Description; c <= ItemFields::Notes; ++c)
        record.setValue(fieldName(c), texts.at(c - 1));
    if (picture.changed) {
        const bool none = picture.cleared || picture.bytes.isEmpty();
        record.setValue(pictureField, none ? QVariant(0) : QVariant(picture.bytes));
    }
    if (!model->setRecord(row, record) || !setLocation(model, row, location)) {
        const QString error = reasonOf(model->lastError(), "The item could not be written.");
        model->revertAll();
        return failure(error);
    }
    return submit(model);
}

Result insertItem(QSqlRelationalTableModel *model, const QStringList &texts, const Picture &picture)
{
    Result result;
    if (!validTexts(texts, &result))
        return result;
    const Result location = locationId(model, texts.at(ItemFields::LocationId - 1));
    if (!location.ok)
        return location;
    const int id = Sql::nextId(QStringLiteral("items"), model->database());
    if (id <= 0)
        return failure(tr("The next free item id could not be read."));

    QSqlRecord record;
    record.append(QSqlField(fieldName(ItemFields::Id), QMetaType(QMetaType::Int)));
    record.append(QSqlField(itemNameField, QMetaType(QMetaType::QString)));
    for (int c = ItemFields::Description; c <= ItemFields::Notes; ++c)
        record.append(QSqlField(fieldName(c), QMetaType(QMetaType::QString)));
    record.setValue(fieldName(ItemFields::Id), id);
    record.setValue(itemNameField, texts.at(ItemFields::ItemName - 1));
    for (int c = ItemFields::Description; c <= ItemFields::Notes; ++c)
        record.setValue(fieldName(c), texts.at(c - 1));
    if (picture.changed && !picture.cleared && !picture.bytes.isEmpty()) {
        record.append(QSqlField(pictureField, QMetaType(QMetaType::QByteArray)));
        record.setValue(pictureField, picture.bytes);
    }

    // The location goes in after the record (see setLocation); the new row is the last.
    if (!model->insertRecord(-1, record) || !setLocation(model, model->rowCount() - 1, location.id)) {
        const QString error = reasonOf(model->lastError(), "The item could not be written.");
        model->revertAll();
        return failure(error);
    }
    result = submit(model);
    if (result.ok)
        result.id = id;
    return result;
}

} // namespace DetailsStore
