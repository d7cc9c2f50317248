#pragma once

#include "common/itemfields.h"
#include "common/result.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class ItemTableModel;

// Writes what the item editor holds into the `items` and `locations` tables
// with bound SQL on the model's connection; after a write to `items` the
// model reads its rows again. Every function reports the database's reason
// on failure.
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
// among the current `locations` rows, adding it when there is none.
Stored locationId(ItemTableModel *model, const QString &name);

// Adds a location with the next free id and returns that id.
Stored addLocation(ItemTableModel *model, const QString &name);

// Writes the item with id `id`. Without a picture change the stored picture
// stays; a clear (or a picture that gave no bytes) stores the integer 0.
Stored updateItem(ItemTableModel *model, const QVariant &id, const ItemRecord &item);

// Adds a new item with the next free id. The picture column is
// left NULL unless a loaded picture gave bytes. `id` of the result is the new id.
Stored insertItem(ItemTableModel *model, const ItemRecord &item);

} // namespace DetailsStore
