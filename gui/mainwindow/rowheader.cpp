/*
 * Caches each row-number section as a pixmap, keyed by everything the style paints it from, and
 * copies that pixmap on later paints. install swaps a RowHeader in for a table's vertical header.
 * paintSection fills and reads the cache. event empties it when the style, palette, font or layout
 * direction changes. The cache is mutable because painting is const, and once it holds maxSections
 * entries it is emptied whole.
 */
#include "gui/mainwindow/rowheader.h"

#include <QEvent>
#include <QMetaProperty>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>

bool RowHeader::Key::operator==(const Key &other) const
{
    return state == other.state && section == other.section && size == other.size && ratio == other.ratio
        && palette == other.palette && position == other.position && selectedPosition == other.selectedPosition
        && sortIndicator == other.sortIndicator && alignment == other.alignment && text == other.text
        && font == other.font;
}

// Hashes only text, section, state and size. Keys that differ elsewhere share a bucket and are
// told apart by operator==, which compares every field.
size_t qHash(const RowHeader::Key &key, size_t seed)
{
    return qHashMulti(seed, key.text, key.section, key.state, key.size.width(), key.size.height());
}

RowHeader::RowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

RowHeader *RowHeader::install(QTableView *table)
{
    QHeaderView *old = table->verticalHeader();
    auto *header = new RowHeader(table);
    const QMetaObject &meta = QHeaderView::staticMetaObject;
    // Starting at propertyOffset copies only QHeaderView's own properties; those of its base
    // classes, such as objectName, stay the new header's.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (property.isWritable())
            property.write(header, property.read(old));
    }
    // Clickability and visibility are carried over by hand, since they lie outside the copied
    // properties.
    header->setSectionsClickable(old->sectionsClickable());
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
    // The ratio comes from the painted device, so a pixmap made for one screen is not reused on a
    // screen with another ratio.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : devicePixelRatioF();
    const Key key{option.text,
                  painter->font(),
                  rect.size(),
                  ratio,
                  option.palette.cacheKey(),
                  int(option.state),
                  option.section,
                  int(option.position),
                  int(option.selectedPosition),
                  int(option.sortIndicator),
                  int(option.textAlignment)};
    auto found = m_sections.constFind(key);
    if (found == m_sections.cend()) {
        // For example, the 257th distinct section drops all 256 kept ones and starts anew.
        if (m_sections.size() >= maxSections)
            m_sections.clear();
        // The pixmap is in device pixels: a 40x20 rect at ratio 2 gives 80x40, drawn back at
        // 40x20.
        QPixmap pixmap(rect.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter sectionPainter(&pixmap);
        // The new painter starts with defaults, so font and pen are taken from the real one.
        sectionPainter.setFont(painter->font());
        sectionPainter.setPen(painter->pen());
        // The pixmap has its own origin; it is placed at rect.topLeft when drawn.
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
        // Style and layout direction are not in Key, so every pixmap painted under the old look is
        // dropped; the event still goes on to QHeaderView.
        m_sections.clear();
        break;
    default:
        break;
    }
    return QHeaderView::event(event);
}
