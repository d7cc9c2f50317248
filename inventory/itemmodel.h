#pragma once

#include "inventory/itemquery.h"
#include "common/result.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QVector>

#include <memory>

class QThread;

// The item table: 35 columns in the order of the item field table, column 2
// the location's name (field "location"), the picture always NULL. A select
// prepares its statement, which turns a refused filter down at once, and
// leaves the reading to a worker thread with its own read-only connection:
// first the rows of one screen, which reset the model, then the ids of every
// row under the filter, which extend the model to its true size without a
// reset. Further rows are read by id, a block at a time on the model's own
// connection, and only the last few blocks stay in memory. A newer select
// stops an older one; only the newest result is shown.
class ItemTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Rows of each block read by id, and at most of the first read.
    static constexpr int blockRows = 128;
    // Blocks kept; the oldest used goes first.
    static constexpr int maxBlocks = 64;

    ItemTableModel(QObject *parent, const QSqlDatabase &db);
    ~ItemTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A header click: sorts and selects again.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QSqlDatabase database() const { return m_db; }
    QString filter() const { return m_filter; }
    // Replaces the filter and selects. A filter the database refuses is not
    // taken: the previous one stays, nothing is read, and the result holds
    // the database's reason.
    Result setFilter(const QString &filter);
    void setSort(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Starts reading the rows under the filter and the sort; the first screen
    // arrives later (firstScreenShown), then the rest (searchFinished).
    // Fails at once when the statement is refused.
    Result select();
    // Stops every read and empties the model; the reader lets go of the file.
    void clear();
    // The rows the view shows at once: the first read of a select reads no
    // more (1 to blockRows; blockRows until a view says).
    void setScreenRows(int rows);
    int screenRows() const { return m_screenRows; }

    // Model row `row`, or an empty record of the 35 fields outside the table.
    QSqlRecord record(int row) const;
    QSqlRecord record() const;

    // The number of items under the filter, once the ids are in; until then
    // the rows read so far.
    int totalRows() const { return m_rowCount; }
    // No filter selects more rows than this (the items' largest rowid, read
    // by each select): room for the count can be kept before it is known.
    qint64 rowsAtMost() const { return m_rowsAtMost; }
    // A select has not delivered all its rows yet.
    bool isSearching() const { return m_searching; }
    // Why the last finished search could not read the rows; empty when it could.
    QString lastSearchError() const { return m_lastError; }
    // The last search failed before it showed a row: the filter was put back.
    bool lastSearchRefused() const { return m_lastRefused; }
    // The newest select has shown its first screen.
    bool hasFirstScreen() const { return !m_searching || m_firstShown; }
    // Every row under filter and sort, for readers that go through all of them.
    QString allRowsStatement() const;
    // The filter whose rows the model shows.
    QString shownFilter() const { return m_shownFilter; }
    // Rows held in memory: the first screen and the cached blocks.
    int cachedRows() const;
    int cachedBlocks() const { return m_blocks.size(); }
    // Blocks read by id since the model was made.
    qint64 blockReads() const { return m_blockReads; }
    // Reads of older selects stopped by newer ones.
    int supersededReads() const;

    // Stops a background read so that a write on the model's connection gets
    // the file; the read runs again afterwards. Runs by itself when a write
    // finds the file busy.
    void yieldToWriter();

    // For tests: runs on the reader's connection each time it is opened, in
    // the reader's thread (a slow SQL function, for example).
    void setReaderSetUp(ItemReader::SetUp setUp);

signals:
    // A select started reading; it finished (with the database's reason
    // when the rows could not be read). Only the newest select finishes.
    void searchStarted();
    void searchFinished(bool ok, const QString &reason);
    // The newest select's first screen is in the model.
    void firstScreenShown();
    // The rows are to be read in another order (a header click, a report).
    void sortChanged(int column, Qt::SortOrder order);

private:
    struct Block {
        ItemQuery::Rows rows;
        quint64 used = 0;
    };

    QString order() const;
    void firstRowsRead(quint64 generation, const ItemQuery::Rows &rows, const Result &result);
    void idsRead(quint64 generation, const QVector<qint64> &ids, const Result &result);
    void finish(const Result &result);
    // A job for the reader under the filter and the sort; the model searches.
    ItemReader::Job newSearch();
    void startReading(const ItemReader::Job &job);
    void readShownIdsAgain();
    const ItemQuery::Row *row(int row) const;
    void installBusyHandler();
    static int onBusy(void *model, int count);

    QSqlDatabase m_db;
    QString m_filter;
    QString m_shownFilter;
    QString m_selectedFilter; // the newest select's
    QString m_lastError;
    bool m_lastRefused = false;
    void *m_busyHandle = nullptr;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QHash<int, QVariant> m_captions;

    quint64 m_generation = 0;
    bool m_searching = false;
    bool m_firstShown = false;
    int m_screenRows = blockRows;
    // The first read's LIMIT of the newest select.
    int m_firstLimit = blockRows;
    int m_rowCount = 0;
    qint64 m_rowsAtMost = 0;
    // Columns exist from the first select to the next clear.
    bool m_hasColumns = false;
    ItemQuery::Rows m_first;
    QVector<qint64> m_ids;
    bool m_idsKnown = false;
    // Blocks by number (row / blockRows), read on demand.
    mutable QHash<int, Block> m_blocks;
    mutable quint64 m_useClock = 0;
    mutable qint64 m_blockReads = 0;

    QThread *m_thread = nullptr;
    std::unique_ptr<ItemReader> m_reader;
};

namespace ItemModel {

// Sets the 30 captions (translated in "MainWindow") and selects. Fails with
// the driver's reason when the items cannot be read.
Result configure(ItemTableModel *model);

// As ItemTableModel::setFilter, then waits (events go on) until the first
// screen is in or the database refused the filter while reading; a refused
// filter is not kept.
Result applyFilterAndWait(ItemTableModel *model, const QString &filter);

// Model row `row` with its stored picture read by the item's id (bytes, the
// integer 0 of a cleared picture, or NULL).
QSqlRecord recordWithPicture(const ItemTableModel *model, int row);


// Column 2's field name in records and filters.
inline const char *locationField() { return "location"; }

} // namespace ItemModel
