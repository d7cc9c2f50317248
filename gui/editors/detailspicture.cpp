/*
 * Shows an item's picture in a label, scaled to fit with its aspect ratio kept, and builds the
 * stored form of a newly loaded file. Every change of picture goes through replace(). It raises
 * the old stop flag, cancels a pending read, clears the shown and stored state, and bumps
 * m_current. Each background job keeps the counter value it started under, and its result is
 * dropped if the counter has moved on by then. Loading, decoding and storing run on the thread
 * pool, and the database read goes through the StoredValuesReader. A load emits stored() once its
 * storing ends.
 */
#include "gui/editors/detailspicture.h"

#include "common/sql.h"
#include "inventory/storedvaluesreader.h"

#include <QEvent>
#include <QFile>
#include <QFutureWatcher>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSqlQuery>
#include <QtConcurrent>

namespace {

// A loaded file: its bytes and the picture they show.
struct Loaded {
    QByteArray bytes;
    QImage shown;
};

// Runs `work` on the thread pool and hands its result to `done` on the
// owner's thread, unless the owner is gone by then.
template <typename T, typename Work, typename Done>
void runFor(QObject *owner, Work work, Done done)
{
    // The watcher is a child of the owner, and the owner is the connection's context, so deleting
    // the owner takes the watcher with it and done never runs.
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(work));
}

} // namespace

DetailsPicture::DetailsPicture(QLabel *label)
    : QObject(label)
    , m_label(label)
    , m_stop(std::make_shared<std::atomic_bool>(false))
{
    // Scaled here, with its aspect ratio kept; scaled contents would stretch it.
    m_label->setScaledContents(false);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->installEventFilter(this);
}

DetailsPicture::~DetailsPicture()
{
    *m_stop = true;
    if (m_reader)
        m_reader->cancel(m_read);
}

quint64 DetailsPicture::replace()
{
    *m_stop = true;
    m_stop = std::make_shared<std::atomic_bool>(false);
    if (m_reader)
        m_reader->cancel(m_read);
    m_readQueued = false;
    m_decoding = false;
    m_storing = false;
    m_shown = QImage();
    m_stored = Picture::StoredForm();
    fit();
    // The new counter value is the ticket that callers hand to their jobs.
    return ++m_current;
}

void DetailsPicture::showStoredOf(StoredValuesReader *reader, const QVariant &itemId)
{
    const quint64 picture = replace();
    m_reader = reader;
    // The read itself starts later, from the event loop; until then m_readQueued makes isReading
    // report a read.
    m_readQueued = true;
    QMetaObject::invokeMethod(
        this, [this, picture, itemId] { read(picture, itemId); }, Qt::QueuedConnection);
}

void DetailsPicture::read(quint64 picture, const QVariant &itemId)
{
    // A clear, load or another showStoredOf made before this queued call ran drops it.
    if (picture != m_current)
        return;
    m_readQueued = false;
    if (!m_reader)
        return;
    m_read = m_reader->read(
        [itemId](const QSqlDatabase &db, StoredValues *values) {
            QSqlQuery query(db);
            const Result found = Sql::run(query, QStringLiteral("SELECT picture FROM items WHERE id = ?"), {itemId});
            if (found && query.next())
                values->append({QString(), query.value(0)});
            return found;
        },
        [this, picture](const Result &, const StoredValues &values) {
            // Unread (a failed read) shows as none, as a picture that does not decode.
            const QByteArray bytes = values.isEmpty() ? QByteArray() : values.first().data.toByteArray();
            // An item with no stored bytes leaves the label empty, with nothing decoded.
            if (picture == m_current && !bytes.isEmpty())
                decode(bytes, picture);
        });
}

bool DetailsPicture::isReading() const
{
    // Reports a read that is either still queued or still pending in the reader.
    return m_readQueued || (m_reader && m_reader->isPending(m_read));
}

void DetailsPicture::clear()
{
    replace();
}

void DetailsPicture::load(const QString &path)
{
    const quint64 picture = replace();
    // m_storing stays true until storingEnded, which runs for both outcomes: a file that decodes
    // and one that does not.
    m_storing = true;
    const QSize bound = decodeBound();
    runFor<Loaded>(
        this,
        [path, bound] {
            Loaded loaded;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                loaded.bytes = file.readAll();
            // Decodes no larger than the label can ever show, so a large photo is not held at full
            // size.
            loaded.shown = Picture::decodeWithin(loaded.bytes, bound);
            return loaded;
        },
        [this, picture](const Loaded &loaded) {
            if (picture != m_current)
                return;
            m_shown = loaded.shown;
            fit();
            // A file that shows no picture stores none, as if it had none.
            if (m_shown.isNull())
                storingEnded(Picture::StoredForm());
            else
                store(loaded.bytes, picture);
        });
}

void DetailsPicture::decode(const QByteArray &bytes, quint64 picture)
{
    const QSize bound = decodeBound();
    m_decoding = true;
    runFor<QImage>(
        this, [bytes, bound] { return Picture::decodeWithin(bytes, bound); },
        [this, picture](const QImage &image) {
            if (picture != m_current)
                return;
            m_decoding = false;
            m_shown = image;
            fit();
        });
}

void DetailsPicture::store(const QByteArray &bytes, quint64 picture)
{
    const std::shared_ptr<std::atomic_bool> stop = m_stop;
    runFor<Picture::StoredForm>(
        this, [bytes, stop] { return Picture::storedForm(bytes, *stop); },
        [this, picture](const Picture::StoredForm &form) {
            if (picture == m_current)
                storingEnded(form);
        });
}

void DetailsPicture::storingEnded(const Picture::StoredForm &form)
{
    m_stored = form;
    m_storing = false;
    emit stored();
}

// The largest the label may get, on its screen: the label shows no more.
QSize DetailsPicture::decodeBound() const
{
    QSize bound = m_label->maximumSize();
    if (const QScreen *screen = m_label->screen())
        bound = bound.boundedTo(screen->size());
    // For example, an unlimited maximum size (16777215 square) is bounded by a 1920x1080 screen
    // and then doubled at ratio 2, giving 3840x2160 device pixels.
    return bound * m_label->devicePixelRatioF();
}

void DetailsPicture::fit()
{
    if (m_shown.isNull()) {
        if (!m_label->pixmap().isNull())
            m_label->clear();
        return;
    }
    const qreal ratio = m_label->devicePixelRatioF();
    const QSize room = m_label->contentsRect().size() * ratio;
    // A label that has not been laid out yet has no room to fill; the resize filter calls fit
    // again once it has.
    if (room.isEmpty())
        return;
    QPixmap shown = QPixmap::fromImage(m_shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    shown.setDevicePixelRatio(ratio);
    m_label->setPixmap(shown);
}

bool DetailsPicture::eventFilter(QObject *watched, QEvent *event)
{
    // Each resize scales from m_shown, which is kept at decoded size, so growing the label again
    // does not show a picture already shrunk.
    if (watched == m_label && event->type() == QEvent::Resize)
        fit();
    return QObject::eventFilter(watched, event);
}
