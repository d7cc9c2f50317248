#include "editors/detailsstore.h"

#include "app/itemmodel.h"
#include "common/itemfields.h"
#include "common/sql.h"

#include "common/logging.h"

#include <QCoreApplication>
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

Stored failure(const QString &error)
{
    return {Result::failure(error), 0};
}

Stored success(int id)
{
    return {Result::success(), id};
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

Stored submit(QSqlRelationalTableModel *model)
{
    if (model->submitAll())
        return success(0);
    const QString error = reasonOf(model->lastError(), "The item could not be written.");
    model->revertAll();
    return failure(error);
}

// A location picked from the list is taken by its id while it still exists;
// otherwise the name decides, as for a typed one.
Stored resolveLocation(QSqlRelationalTableModel *model, const ItemRecord &item)
{
    if (item.locationId > 0) {
        QSqlQuery query(model->database());
        const Result found = Sql::run(query, QStringLiteral("SELECT location FROM locations WHERE id = ?"),
                                      {item.locationId});
        if (!found)
            return {found, 0};
        if (query.next() && query.value(0).toString() == item.locationName) {
            refreshRelation(model);
            return success(item.locationId);
        }
    }
    return locationId(model, item.locationName);
}

// Columns 3 (description) to 33 (notes) hold plain texts.
void setTexts(QSqlRecord *record, const ItemRecord &item)
{
    record->setValue(itemNameField, item.texts.at(ItemFields::ItemName));
    for (int c = ItemFields::Description; c <= ItemFields::Notes; ++c)
        record->setValue(fieldName(c), item.texts.at(c));
}

} // namespace

Stored locationId(QSqlRelationalTableModel *model, const QString &name)
{
    // The current rows, in table order, compared exactly as text.
    QSqlQuery query(model->database());
    const Result read = Sql::run(query, QStringLiteral("SELECT id, location FROM locations"));
    if (!read)
        return {read, 0};
    while (query.next()) {
        if (query.value(1).toString() == name)
            return success(query.value(0).toInt());
    }
    if (query.lastError().isValid())
        return failure(reasonOf(query.lastError(), "The locations could not be read."));
    return addLocation(model, name);
}

Stored addLocation(QSqlRelationalTableModel *model, const QString &name)
{
    const int id = Sql::nextId(QStringLiteral("locations"), model->database());
    qCDebug(lcEditors, "new location id %d", id);
    if (id <= 0)
        return failure(tr("The next free location id could not be read."));

    const Result added = Sql::exec(QStringLiteral("INSERT INTO locations (id, location) VALUES (?, ?)"), {id, name},
                                   model->database());
    if (!added)
        return {added, 0};
    refreshRelation(model);
    return success(id);
}

Stored updateItem(QSqlRelationalTableModel *model, int row, const ItemRecord &item)
{
    const Stored resolved = resolveLocation(model, item);
    if (!resolved.ok())
        return resolved;

    const Picture &picture = item.picture;
    const int location = resolved.id;
    QSqlRecord record = model->record(row);
    record.remove(record.indexOf(locationField));
    // After a failed submit and revert the model hands out its rows with every
    // field marked as not generated, which would make a retry write nothing.
    for (int f = 0; f < record.count(); ++f)
        record.setGenerated(f, true);
    setTexts(&record, item);
    if (picture.changed) {
        const bool none = picture.cleared || picture.bytes.isEmpty();
        record.setValue(pictureField, none ? QVariant(0) : QVariant(picture.bytes));
    } else {
        // The model's rows do not carry the picture: the stored one stays.
        record.setGenerated(pictureField, false);
    }
    if (!model->setRecord(row, record) || !setLocation(model, row, location)) {
        const QString error = reasonOf(model->lastError(), "The item could not be written.");
        model->revertAll();
        return failure(error);
    }
    return submit(model);
}

Stored insertItem(QSqlRelationalTableModel *model, const ItemRecord &item)
{
    const Stored location = resolveLocation(model, item);
    if (!location.ok())
        return location;
    const Picture &picture = item.picture;
    const int id = Sql::nextId(QStringLiteral("items"), model->database());
    if (id <= 0)
        return failure(tr("The next free item id could not be read."));

    QSqlRecord record;
    record.append(QSqlField(fieldName(ItemFields::Id), QMetaType(QMetaType::Int)));
    record.append(QSqlField(itemNameField, QMetaType(QMetaType::QString)));
    for (int c = ItemFields::Description; c <= ItemFields::Notes; ++c)
        record.append(QSqlField(fieldName(c), QMetaType(QMetaType::QString)));
    record.setValue(fieldName(ItemFields::Id), id);
    setTexts(&record, item);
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
    Stored stored = submit(model);
    if (stored.ok())
        stored.id = id;
    return stored;
}

} // namespace DetailsStore
