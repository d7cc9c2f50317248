#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSqlRelationalTableModel;

// Writes what the item editor holds into the item table model and the
// `locations` table. Every function reports the database's reason on failure
// and leaves the item model without pending changes.
namespace DetailsStore {

struct Result {
    bool ok = false;
    int id = 0;      // the location id or the new item id
    QString error;   // the reason when !ok
};

// What happened to the picture since the editor opened; the last action wins.
struct Picture {
    bool changed = false;
    bool cleared = false;
    QByteArray bytes; // PNG bytes of a loaded picture, empty otherwise
};

// The texts of item columns 1 to 33 in column order: the item name, the
// location's name (not its id), then description .. notes.
constexpr int textCount = 33;

// The id of the location called exactly `name` (case-sensitive, untrimmed)
// among the current `locations` rows, adding it when there is none. Re-reads
// the model's location relation first, so rows that other dialogs wrote are
// found and accepted by the model.
Result locationId(QSqlRelationalTableModel *model, const QString &name);

// Adds a location with the next free id and returns that id.
Result addLocation(QSqlRelationalTableModel *model, const QString &name);

// Writes the texts over model row `row` and submits. Without a picture
// change the stored picture stays; a clear (or a picture that gave no bytes)
// stores the integer 0.
Result updateItem(QSqlRelationalTableModel *model, int row, const QStringList &texts, const Picture &picture);

// Appends a new item with the next free id and submits. The picture column is
// left NULL unless a loaded picture gave bytes. `id` of the result is the new id.
Result insertItem(QSqlRelationalTableModel *model, const QStringList &texts, const Picture &picture);

} // namespace DetailsStore
