/*
 * Replaces a table's vertical header with one that paints each distinct section once into a pixmap
 * and then draws copies of it. install copies the writable QHeaderView properties of the old
 * header onto the new one before the table takes it. paintSection builds a key from everything the
 * style's painting reads. On a miss it renders the section into a transparent pixmap at the device
 * ratio and stores it. Sections with an icon or their own font bypass the cache. The cache is
 * emptied when it reaches maxSections, and again on style, palette, font or direction changes.
 */
#include "app/rowheader.h"

#include <QEvent>
#include <QMetaProperty>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>

namespace {

// Enough for many screens of rows; past it the pixmaps are made again.
constexpr qsizetype maxSections = 2048;

// Everything of a section the style's painting depends on.
QString sectionKey(const QStyleOptionHeader &option, const QFont &font, const QSize &size, qreal ratio)
{
    // For example, text "7" in a 30x22 section at ratio 2 starts the key with "7|30x22@2|",
    // followed by the state fields, section, palette and font keys.
    return QStringLiteral("%1|%2x%3@%4|%5.%6.%7.%8.%9|%10|%11|%12")
        .arg(option.text)
        .arg(size.width())
        .arg(size.height())
        .arg(ratio)
        .arg(int(option.state))
        .arg(int(option.position))
        .arg(int(option.selectedPosition))
        .arg(int(option.sortIndicator))
        .arg(int(option.textAlignment))
        .arg(option.section)
        .arg(option.palette.cacheKey())
        .arg(font.key());
}

} // namespace

RowHeader::RowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

RowHeader *RowHeader::install(QTableView *table)
{
    QHeaderView *old = table->verticalHeader();
    auto *header = new RowHeader(table);
    const QMetaObject &meta = QHeaderView::staticMetaObject;
    // propertyOffset() starts at QHeaderView's own properties, so QWidget and QObject properties
    // such as geometry or visibility are not copied.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (property.isWritable())
            property.write(header, property.read(old));
    }
    header->setSectionsClickable(old->sectionsClickable());
    // Visibility lies outside the copied range and is set here instead.
    header->setVisible(!old->isHidden());
    table->setVerticalHeader(header); // the table deletes the old one
    return header;
}

void RowHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid() || !model())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    // A section with an icon or a font of its own is painted as it is.
    if (!option.icon.isNull() || model()->headerData(logicalIndex, orientation(), Qt::FontRole).isValid()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // A painter on another device, such as a print or a grab, uses that device's ratio rather than
    // the widget's.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : devicePixelRatioF();
    const QString key = sectionKey(option, painter->font(), rect.size(), ratio);
    auto found = m_sections.constFind(key);
    if (found == m_sections.cend()) {
        // A full cache is emptied all at once rather than trimmed entry by entry.
        if (m_sections.size() >= maxSections)
            m_sections.clear();
        // The pixmap is sized in device pixels and tagged with the ratio, so it draws at the
        // rect's logical size: a 30x22 rect at ratio 2 gives a 60x44 pixmap.
        QPixmap pixmap(rect.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter sectionPainter(&pixmap);
        // The off-screen painter takes the caller's font and pen so that the copy matches a direct
        // paint.
        sectionPainter.setFont(painter->font());
        sectionPainter.setPen(painter->pen());
        // The pixmap's coordinates start at 0,0, so the section is painted there rather than at
        // rect's position.
        QHeaderView::paintSection(&sectionPainter, QRect(QPoint(0, 0), rect.size()), logicalIndex);
        sectionPainter.end();
        found = m_sections.insert(key, pixmap);
    }
    painter->drawPixmap(rect.topLeft(), found.value());
}

bool RowHeader::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        // Every cached pixmap is dropped; the event still goes on to QHeaderView below.
        m_sections.clear();
        break;
    default:
        break;
    }
    return QHeaderView::event(event);
}
