/*
 * Implements the item table model. A select checks its statement on the model's connection, then
 * sends a job to an ItemReader living on a thread of its own. The reader's answers come back
 * queued to the model's thread, and a generation number drops the answers of older selects. The
 * first screen resets the model, and the ids then grow or shrink it to its full size. Rows past
 * the first screen are read by id in blocks on the model's connection and kept in a cache that
 * drops the least recently used block. A busy handler on the model's connection lets a writer stop
 * the background read. The ItemModel functions set captions and check the file, wait for a
 * filter's first screen, and add a stored picture to a record.
 */
#include "inventory/itemmodel.h"

#include "common/itemfields.h"
#include "common/sql.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

#include "common/logging.h"

namespace {

// How long a write waits, at most, for the file (as Qt's own busy timeout).
constexpr int busyRetries = 5000;

// Built once, this holds ColumnCount fields of table "items": Id as int, Picture as bytes, all
// others as strings. The LocationId column carries locationField's name because the model shows
// the location's name there.
const QSqlRecord &emptyRecord()
{
    static const QSqlRecord record = [] {
        QSqlRecord r;
        for (int c = 0; c < ItemFields::ColumnCount; ++c) {
            const QMetaType type(c == ItemFields::Id       ? QMetaType::Int
                                 : c == ItemFields::Picture ? QMetaType::QByteArray
                                                            : QMetaType::QString);
            r.append(QSqlField(c == ItemFields::LocationId ? QString::fromLatin1(ItemModel::locationField())
                                                           : QString::fromLatin1(ItemFields::field(c).name),
                               type, QStringLiteral("items")));
        }
        return r;
    }();
    return record;
}

} // namespace

// The two callbacks are called on the reader's thread. Each posts a queued call back to the model,
// moving the rows in, so firstRowsRead and idsRead always run on the model's thread. The reader
// gets both callbacks before it is moved to m_thread, which is a child of the model.
ItemTableModel::ItemTableModel(QObject *parent, const QSqlDatabase &db)
    : QAbstractTableModel(parent)
    , m_db(db)
    , m_thread(new QThread(this))
{
    auto first = [this](quint64 generation, ItemQuery::Rows rows, Result result) {
        QMetaObject::invokeMethod(
            this, [this, generation, rows = std::move(rows), result] { firstRowsRead(generation, rows, result); },
            Qt::QueuedConnection);
    };
    auto ids = [this](quint64 generation, QVector<qint64> list, Result result) {
        QMetaObject::invokeMethod(
            this, [this, generation, list = std::move(list), result] { idsRead(generation, list, result); },
            Qt::QueuedConnection);
    };
    m_reader = std::make_unique<ItemReader>(first, ids);
    m_thread->setObjectName(QStringLiteral("item reader"));
    m_reader->moveToThread(m_thread);
    m_thread->start();
}

// Superseding first makes a running job stop and makes answers already queued stale. The blocking
// call closes the reader's connection on its own thread before that thread quits. The busy handler
// points at this object, so a connection that still carries it gets SQLite's plain timeout back,
// which replaces the handler.
ItemTableModel::~ItemTableModel()
{
    m_reader->supersede(++m_generation);
    ItemReader *reader = m_reader.get();
    QMetaObject::invokeMethod(reader, [reader] { reader->closeConnection(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // The connection goes on without us: give it back SQLite's plain wait.
    if (m_busyHandle && m_db.isOpen() && Sql::handle(m_db) == m_busyHandle)
        sqlite3_busy_timeout(static_cast<sqlite3 *>(m_busyHandle), busyRetries);
}

// A flat table: a valid parent has no children.
int ItemTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int ItemTableModel::columnCount(const QModelIndex &parent) const
{
    // There are no columns before the first select or after clear, so a view meets the table as a
    // fresh one.
    return parent.isValid() || !m_hasColumns ? 0 : ItemFields::ColumnCount;
}

QVariant ItemTableModel::data(const QModelIndex &index, int role) const
{
    // Rows whose block or ids are not yet known give a null row and so an empty value.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const ItemQuery::Row *values = row(index.row());
    return values ? values->value(index.column()) : QVariant();
}

QVariant ItemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        if (section < 0 || section >= ItemFields::ColumnCount)
            return QVariant();
        // A column without a caption shows its field name.
        return m_captions.value(section, emptyRecord().fieldName(section));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ItemTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Only horizontal sections inside the table are kept; display and edit roles share one
    // caption.
    if (orientation != Qt::Horizontal || section < 0 || section >= ItemFields::ColumnCount
        || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_captions.insert(section, value);
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags ItemTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// setSort signals only a real change, but the select always runs. A failure can only be logged
// here because the override returns nothing.
void ItemTableModel::sort(int column, Qt::SortOrder order)
{
    setSort(column, order);
    const Result selected = select();
    if (!selected)
        qCWarning(lcTable) << "cannot sort:" << selected.error();
}

void ItemTableModel::setScreenRows(int rows)
{
    // 0 becomes 1 and 500 becomes blockRows (128), so the first read never exceeds one block.
    m_screenRows = qBound(1, rows, int(blockRows));
}

// Only a statement the database refuses to prepare is rejected here. Failures met while reading
// arrive later, through searchFinished.
Result ItemTableModel::setFilter(const QString &filter)
{
    const QString previous = m_filter;
    m_filter = filter;
    const Result selected = select();
    if (!selected)
        m_filter = previous;
    return selected;
}

void ItemTableModel::setSort(int column, Qt::SortOrder order)
{
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    emit sortChanged(column, order);
}

QString ItemTableModel::order() const
{
    return ItemQuery::orderBy(m_sortColumn, m_sortOrder);
}

QString ItemTableModel::allRowsStatement() const
{
    return ItemQuery::rowsStatement(m_filter, order());
}

// Nothing changes until the check passes. The first statement carries LIMIT m_screenRows, and
// m_firstLimit keeps that limit so firstRowsRead can tell a complete result from a cut one.
// Superseding before the queued start stops the older job's reading. The largest rowid is an upper
// bound: rowids 1..10 with row 3 deleted give 10 for 9 items.
Result ItemTableModel::select()
{
    const QString firstStatement = ItemQuery::rowsStatement(m_filter, order(), m_screenRows);
    // Preparing the first screen turns a refused filter down before anything changes.
    const Result checked = Sql::check(m_db, firstStatement);
    if (!checked)
        return checked;
    installBusyHandler();
    // A look into the table's b-tree, not a count of its rows. A table it
    // does not suit leaves the earlier figure.
    Sql::readRows(m_db, QStringLiteral("SELECT MAX(rowid) FROM items"), {},
                  [this](QVector<QVariant> &&values) { m_rowsAtMost = values.value(0).toLongLong(); });
    if (!m_hasColumns) {
        beginResetModel();
        m_hasColumns = true;
        endResetModel();
    }
    ItemReader::Job job = newSearch();
    job.firstStatement = firstStatement;
    job.firstLimit = m_screenRows;
    m_firstLimit = m_screenRows;
    m_lastRefused = false;
    m_firstShown = false;
    qCDebug(lcTable) << "search" << job.generation << "filter" << m_filter << "order" << order();
    emit searchStarted();
    m_reader->supersede(job.generation);
    startReading(job);
    return Result::success();
}

// The job is copied into the call, which runs on the reader's thread.
void ItemTableModel::startReading(const ItemReader::Job &job)
{
    ItemReader *reader = m_reader.get();
    QMetaObject::invokeMethod(reader, [reader, job] { reader->run(job); }, Qt::QueuedConnection);
}

// Each job gets a new generation. m_selectedFilter records this search's filter and becomes
// m_shownFilter once its rows are shown.
ItemReader::Job ItemTableModel::newSearch()
{
    ItemReader::Job job;
    job.generation = ++m_generation;
    job.file = m_db.databaseName();
    job.firstLimit = m_firstLimit;
    job.idsStatement = ItemQuery::idsStatement(m_filter, order());
    m_selectedFilter = m_filter;
    m_searching = true;
    return job;
}

// firstRowsRead has already put m_filter back to the shown filter, so these ids belong to the rows
// on screen.
void ItemTableModel::readShownIdsAgain()
{
    const ItemReader::Job job = newSearch();
    qCDebug(lcTable) << "search" << job.generation << "reads the ids of" << m_filter << "again";
    m_reader->supersede(job.generation);
    startReading(job);
}

// Answers of older selects are dropped. A failure with no rows counts as refused, and the model
// keeps what it shows. Otherwise the ids are complete when the read failed or returned fewer rows
// than its limit. With a limit of 128, 40 rows give 40 ids and the search finishes here. 128 rows
// leave the count waiting for idsRead.
void ItemTableModel::firstRowsRead(quint64 generation, const ItemQuery::Rows &rows, const Result &result)
{
    if (generation != m_generation)
        return;
    if (!result && rows.isEmpty()) {
        // The rows shown stay, and so does the filter they were read with.
        m_filter = m_shownFilter;
        m_lastRefused = true;
        // This search stopped the read of their ids: without it the table
        // would end at the first screen.
        const bool idsStopped = m_rowCount > 0 && !m_idsKnown;
        finish(result);
        if (idsStopped)
            readShownIdsAgain();
        return;
    }
    // A read that broke off (a damaged file) shows what it could read.
    beginResetModel();
    m_first = rows;
    m_blocks.clear();
    m_ids.clear();
    m_idsKnown = !result || rows.size() < m_firstLimit;
    if (m_idsKnown) {
        for (const ItemQuery::Row &r : rows)
            m_ids.append(r.value(ItemFields::Id).toLongLong());
    }
    m_rowCount = rows.size();
    m_shownFilter = m_selectedFilter;
    endResetModel();
    m_firstShown = true;
    emit firstScreenShown();
    if (m_idsKnown)
        finish(result);
}

// On failure the rows shown stay and only the reason is reported. If the first screen's ids do not
// lead the id list, that screen is dropped, the rows are read again by id, and dataChanged makes
// views ask anew. The row count then moves to the id count without a reset: 128 shown and 1000 ids
// insert rows 128..999.
void ItemTableModel::idsRead(quint64 generation, const QVector<qint64> &ids, const Result &result)
{
    if (generation != m_generation)
        return;
    if (!result) {
        finish(result);
        return;
    }
    m_ids = ids;
    m_idsKnown = true;
    // Written between the two reads: the first screen is read again by id.
    bool same = ids.size() >= m_first.size();
    for (int r = 0; same && r < m_first.size(); ++r)
        same = m_first.at(r).value(ItemFields::Id).toLongLong() == ids.at(r);
    if (!same) {
        m_first.clear();
        if (m_rowCount > 0)
            emit dataChanged(index(0, 0), index(m_rowCount - 1, ItemFields::ColumnCount - 1));
    }
    if (ids.size() > m_rowCount) {
        beginInsertRows(QModelIndex(), m_rowCount, ids.size() - 1);
        m_rowCount = ids.size();
        endInsertRows();
    } else if (ids.size() < m_rowCount) {
        beginRemoveRows(QModelIndex(), ids.size(), m_rowCount - 1);
        m_rowCount = ids.size();
        endRemoveRows();
    }
    finish(Result::success());
}

// m_firstShown is set even for a search that showed nothing, so hasFirstScreen holds after any
// finish.
void ItemTableModel::finish(const Result &result)
{
    m_searching = false;
    m_firstShown = true;
    m_lastError = result.error();
    if (!result)
        qCWarning(lcTable) << "search" << m_generation << "failed:" << result.error();
    emit searchFinished(result.ok(), result.error());
}

// Rows below the first screen's size come from it; later rows need the ids. Row 300 falls in block
// 2 (rows 256..383, fewer at the end), at offset 44. A missing block is read at once on the
// model's connection. That is why the cache members are mutable in this const method.
const ItemQuery::Row *ItemTableModel::row(int r) const
{
    if (r < 0 || r >= m_rowCount)
        return nullptr;
    if (r < m_first.size())
        return &m_first.at(r);
    if (!m_idsKnown || r >= m_ids.size())
        return nullptr;
    const int number = r / blockRows;
    auto found = m_blocks.find(number);
    if (found == m_blocks.end()) {
        const int begin = number * blockRows;
        const int end = qMin(begin + blockRows, int(m_ids.size()));
        QVariantList ids;
        for (int i = begin; i < end; ++i)
            ids << m_ids.at(i);
        ++m_blockReads;
        ItemQuery::Rows read;
        // A failed read is only logged. The block is still stored, holding empty rows, and is not
        // read again until it is dropped.
        const Result ok = ItemQuery::readRows(m_db, ItemQuery::rowsByIdStatement(ids.size()), ids, &read);
        if (!ok)
            qCWarning(lcTable) << "rows" << begin << "to" << end - 1 << "cannot be read:" << ok.error();
        // In the order of the ids; an item gone since stays an empty row.
        QHash<qint64, int> at;
        for (int i = 0; i < read.size(); ++i)
            at.insert(read.at(i).value(ItemFields::Id).toLongLong(), i);
        Block block;
        block.rows.reserve(ids.size());
        for (const QVariant &id : std::as_const(ids)) {
            const int i = at.value(id.toLongLong(), -1);
            block.rows.append(i >= 0 ? read.at(i) : ItemQuery::Row(ItemFields::ColumnCount));
        }
        // Each use stamps the block from m_useClock. The block just read has the newest stamp, so
        // the scan for the smallest stamp drops another block. Inserting and erasing can move
        // entries in the hash, so the block is looked up again afterwards.
        block.used = ++m_useClock;
        m_blocks.insert(number, block);
        while (m_blocks.size() > maxBlocks) {
            auto oldest = m_blocks.begin();
            for (auto b = m_blocks.begin(); b != m_blocks.end(); ++b) {
                if (b->used < oldest->used)
                    oldest = b;
            }
            m_blocks.erase(oldest);
        }
        found = m_blocks.find(number);
    }
    found->used = ++m_useClock;
    const int offset = r - number * blockRows;
    return offset < found->rows.size() ? &found->rows.at(offset) : nullptr;
}

// Values are copied by column position into the empty record; a row that cannot be had leaves
// every field empty.
QSqlRecord ItemTableModel::record(int r) const
{
    QSqlRecord result = emptyRecord();
    if (const ItemQuery::Row *values = row(r)) {
        for (int c = 0; c < ItemFields::ColumnCount; ++c)
            result.setValue(c, values->value(c));
    }
    return result;
}

QSqlRecord ItemTableModel::record() const
{
    return emptyRecord();
}

// Block rows include the empty rows kept for items that were gone.
int ItemTableModel::cachedRows() const
{
    int rows = m_first.size();
    for (const Block &block : std::as_const(m_blocks))
        rows += block.rows.size();
    return rows;
}

int ItemTableModel::supersededReads() const
{
    return m_reader->supersededReads();
}

// Sort column and order are reset directly, with no sortChanged.
void ItemTableModel::clear()
{
    m_reader->supersede(++m_generation);
    ItemReader *reader = m_reader.get();
    // The file may go next: the reader lets go of it first.
    QMetaObject::invokeMethod(reader, [reader] { reader->closeConnection(); }, Qt::BlockingQueuedConnection);
    beginResetModel();
    m_first.clear();
    m_blocks.clear();
    m_ids.clear();
    m_idsKnown = false;
    m_rowCount = 0;
    m_rowsAtMost = 0;
    // The next connection may get the same address: install the handler anew.
    m_busyHandle = nullptr;
    m_filter.clear();
    m_selectedFilter.clear();
    m_shownFilter.clear();
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    // No columns either: the view forgets what it hid, as for a new table.
    m_hasColumns = false;
    endResetModel();
    // Withdrawn, not failed: there is nothing left to search.
    if (m_searching) {
        m_searching = false;
        emit searchFinished(true, QString());
    }
}

void ItemTableModel::yieldToWriter()
{
    m_reader->yieldToWriter();
}

// The blocking call puts the set-up in place before any later job starts; closing the connection
// makes it apply at the next open.
void ItemTableModel::setReaderSetUp(ItemReader::SetUp setUp)
{
    ItemReader *reader = m_reader.get();
    QMetaObject::invokeMethod(
        reader, [reader, setUp = std::move(setUp)] {
            reader->setSetUp(setUp);
            reader->closeConnection(); // the next read opens it with the set-up
        },
        Qt::BlockingQueuedConnection);
}

// The working copy is in rollback-journal mode: a reader keeps a writer from
// committing. A write that finds the file busy stops the background read
// (which starts again after the write) and tries again at once.
void ItemTableModel::installBusyHandler()
{
    // The handle is compared with the one already handled, so repeated selects install once per
    // connection.
    auto *h = Sql::handle(m_db);
    if (!h || h == m_busyHandle)
        return;
    sqlite3_busy_handler(h, &ItemTableModel::onBusy, this);
    m_busyHandle = h;
}

// count is how many times SQLite has already called the handler for this wait. Each call stops the
// read and sleeps 1 ms, so busyRetries calls come to about five seconds. Returning 0 makes the
// write fail as busy; returning 1 makes SQLite try again.
int ItemTableModel::onBusy(void *model, int count)
{
    static_cast<ItemTableModel *>(model)->yieldToWriter();
    if (count >= busyRetries)
        return 0;
    sqlite3_sleep(1);
    return 1;
}

namespace ItemModel {

// Captions cover only the visible columns. select only prepares its statement, so reading one row
// of all items on the model's connection first shows, before any rows appear, a file whose items
// cannot be read. Either failure is wrapped in one translated message.
Result configure(ItemTableModel *model)
{
    for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c)
        model->setHeaderData(c, Qt::Horizontal,
                             QCoreApplication::translate("MainWindow", ItemFields::field(c).caption), Qt::EditRole);
    // One row in the table's own order tells a file whose items cannot be
    // read at all; the rows shown are the reader's.
    ItemQuery::Rows first;
    Result selected = ItemQuery::readRows(
        model->database(), ItemQuery::rowsStatement(QString(), ItemQuery::orderBy(-1, Qt::AscendingOrder), 1), {},
        &first);
    if (selected)
        selected = model->select();
    if (!selected)
        return Result::failure(
            QCoreApplication::translate("Inventory", "The items cannot be read: %1").arg(selected.error()));
    return Result::success();
}

// The nested loop runs only while the newest select has shown nothing. Waiting on both signals
// ends it either when rows appear or when a search ends without any, as a refused one does. A
// refused search has already put the previous filter back.
Result applyFilterAndWait(ItemTableModel *model, const QString &filter)
{
    const Result applied = model->setFilter(filter);
    if (!applied)
        return applied;
    if (!model->hasFirstScreen()) {
        QEventLoop loop;
        QObject::connect(model, &ItemTableModel::firstScreenShown, &loop, &QEventLoop::quit);
        QObject::connect(model, &ItemTableModel::searchFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (model->lastSearchRefused())
        return Result::failure(model->lastSearchError());
    return Result::success();
}

// The model's rows do not hold the stored picture, so it is read by id. When the query finds
// nothing, the picture stays as it was in the record.
QSqlRecord recordWithPicture(const ItemTableModel *model, int row)
{
    QSqlRecord record = model->record(row);
    QSqlQuery query(model->database());
    const QVariant id = record.value(ItemFields::Id);
    if (Sql::run(query, QStringLiteral("SELECT picture FROM items WHERE id = ?"), {id}) && query.next())
        record.setValue(ItemFields::Picture, query.value(0));
    return record;
}

} // namespace ItemModel
