#pragma once

#include "common/itemfields.h"
#include "common/result.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

class ItemTableModel;

// Writes what the item editor holds into the `items` and `locations` tables
// with bound SQL; after a write to `items` the model reads its rows again.
// Every function reports the database's reason on failure. The Inventory
// document calls these; nothing else writes.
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

// These run their statements on `db`, a connection to the open inventory,
// in the thread that opened it. Each sets `*addedLocation`, when given, to
// true when a typed location was new and has been added (also when the
// item's own write failed after it), and leaves it alone otherwise.

// The id of the location called exactly `name` (case-sensitive, untrimmed)
// among the current `locations` rows, adding it when there is none.
Expected<int> locationId(const QSqlDatabase &db, const QString &name, bool *addedLocation = nullptr);

// Writes the item with id `id`. Without a picture change the stored picture
// stays; a clear (or a picture that gave no bytes) stores the integer 0.
Result updateItem(const QSqlDatabase &db, const QVariant &id, const ItemRecord &item,
                  bool *addedLocation = nullptr);

// Adds a new item with the next free id, which it gives back. The picture
// column is left NULL unless a loaded picture gave bytes.
Expected<int> insertItem(const QSqlDatabase &db, const ItemRecord &item, bool *addedLocation = nullptr);

// Deletes the item with id `id`.
Result deleteItem(const QSqlDatabase &db, const QVariant &id);

// As above, into the model's inventory, after which the model reads its
// rows again. The statements run on a connection of their own to the
// model's file, on a thread of their own, while this thread's events go on
// without user input: SQLite takes a good part of a second to write a
// phone's picture. A database in memory is written here, as another
// connection would see another database.
Result updateItem(ItemTableModel *model, const QVariant &id, const ItemRecord &item, bool *addedLocation = nullptr);
Expected<int> insertItem(ItemTableModel *model, const ItemRecord &item, bool *addedLocation = nullptr);

} // namespace DetailsStore
