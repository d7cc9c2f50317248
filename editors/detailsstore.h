#pragma once

#include "common/itemfields.h"
#include "common/result.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class QSqlRelationalTableModel;

// Writes what the item editor holds into the item table model and the
// `locations` table. Every function reports the database's reason on failure
// and leaves the item model without pending changes.
namespace DetailsStore {

// What happened to the picture since the editor opened; the last action wins.
struct Picture {
    bool changed = false;
    bool cleared = false;
    QByteArray bytes; // PNG bytes of a loaded picture, empty otherwise
};

// The item as the editor holds it.
struct ItemRecord {
    ItemRecord() : texts(ItemFields::ColumnCount) {}

    // The text of each item column by column number; `Id`, `LocationId` and
    // `Picture` are not read from here.
    QVector<QString> texts;
    // The location picked from the list, or -1 to go by `locationName`
    // (typed, perhaps new).
    int locationId = -1;
    QString locationName;
    Picture picture;
};

// A finished write, or why it failed; `id` is the location id or the new item id.
struct Stored {
    Result result;
    int id = 0;
    bool ok() const { return result.ok(); }
};

// The id of the location called exactly `name` (case-sensitive, untrimmed)
// among the current `locations` rows, adding it when there is none. Re-reads
// the model's location relation first, so rows that other dialogs wrote are
// found and accepted by the model.
Stored locationId(QSqlRelationalTableModel *model, const QString &name);

// Adds a location with the next free id and returns that id.
Stored addLocation(QSqlRelationalTableModel *model, const QString &name);

// Writes the record over model row `row` and submits. Without a picture
// change the stored picture stays; a clear (or a picture that gave no bytes)
// stores the integer 0.
Stored updateItem(QSqlRelationalTableModel *model, int row, const ItemRecord &item);

// Appends a new item with the next free id and submits. The picture column is
// left NULL unless a loaded picture gave bytes. `id` of the result is the new id.
Stored insertItem(QSqlRelationalTableModel *model, const ItemRecord &item);

} // namespace DetailsStore
