#include "gui/mainwindow/celldelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTableView>
#include <QTextLayout>

namespace {

// Enough for several screens of 35 columns; past it the cache starts again.
constexpr qsizetype maxTexts = 16384;

bool oneLine(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QLatin1Char('\r'))
            return false;
    }
    return true;
}

} // namespace

const QStaticText *CellDelegate::laidOut(const QStyleOptionViewItem &option, const QString &text, int width) const
{
    if (option.font != m_font) {
        m_texts.clear();
        m_font = option.font;
    }
    const Key key{text, width};
    auto found = m_texts.constFind(key);
    if (found != m_texts.cend())
        return &found.value();
    if (m_texts.size() >= maxTexts)
        m_texts.clear();
    const QFontMetrics &metrics = option.fontMetrics;
    QString shown = text;
    if (metrics.horizontalAdvance(text) > width) {
        // With room for one line, Qt shows the first line it wraps to (at a
        // word where there is one) and an ellipsis for the rest.
        QString first = text;
        if (option.features & QStyleOptionViewItem::WrapText) {
            QTextLayout layout(text, option.font);
            QTextOption wrapping;
            wrapping.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(wrapping);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(width);
            layout.endLayout();
            first = text.mid(line.textStart(), line.textLength()) + QChar(0x2026);
        }
        shown = metrics.elidedText(first, option.textElideMode, width);
    }
    QStaticText staticText(shown);
    staticText.setTextFormat(Qt::PlainText);
    staticText.setPerformanceHint(QStaticText::AggressiveCaching);
    staticText.prepare(QTransform(), option.font);
    return &m_texts.insert(key, staticText).value();
}

CellDelegate *CellDelegate::install(QTableView *table)
{
    auto *delegate = new CellDelegate(table);
    delegate->m_grid = table->showGrid() && table->gridStyle() == Qt::SolidLine;
    if (delegate->m_grid)
        table->setShowGrid(false);
    table->setItemDelegate(delegate);
    return delegate;
}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    if (!m_grid) {
        paintCell(painter, cell, index);
        return;
    }
    // Where Qt's grid runs: the cell's last row of pixels and its last column
    // (its first, right to left); the cell is painted inside them.
    const bool rightToLeft = option.direction == Qt::RightToLeft;
    cell.rect.adjust(rightToLeft ? 1 : 0, 0, rightToLeft ? 0 : -1, -1);
    paintCell(painter, cell, index);
    const QColor grid = gridColor(option);
    const QRect &r = option.rect;
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), grid);
    painter->fillRect(QRect(rightToLeft ? r.left() : r.right(), r.top(), 1, r.height()), grid);
}

// The grid's colour as Qt finds it: from the view's own palette, whose
// colour group follows the window (a cell's is the normal group). Worked out
// again only when the style, the palette or the group changed.
QColor CellDelegate::gridColor(const QStyleOptionViewItem &option) const
{
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QPalette::ColorGroup group = !widget                   ? option.palette.currentColorGroup()
        : !widget->isEnabled()                                   ? QPalette::Disabled
        : widget->isActiveWindow()                               ? QPalette::Active
                                                                 : QPalette::Inactive;
    const GridKey key{style, widget ? widget->palette().cacheKey() : option.palette.cacheKey(), int(group)};
    if (!(key == m_gridKey)) {
        QStyleOptionViewItem view = option;
        if (widget)
            view.initFrom(widget);
        m_gridColor = QColor::fromRgba(QRgb(style->styleHint(QStyle::SH_Table_GridLineColor, &view, widget)));
        m_gridKey = key;
    }
    return m_gridColor;
}

QSize CellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize hint = QStyledItemDelegate::sizeHint(option, index);
    return m_grid ? hint + QSize(1, 1) : hint;
}

void CellDelegate::paintCell(QPainter *painter, QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The text's place as Qt's common style finds it.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    const QString &text = opt.text;
    // Qt's own painting for what it does otherwise: more than a plain line of
    // left-to-right text, the focus frame, a value too wide for its cell that
    // Qt wraps onto a second line, a line taller than the row.
    const bool ours = (opt.features & QStyleOptionViewItem::HasDisplay) && !text.isEmpty()
        && !(opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator))
        && !(opt.state & QStyle::State_HasFocus) && opt.direction == Qt::LeftToRight && textRect.width() > 0
        && opt.fontMetrics.height() <= textRect.height() && oneLine(text) && !text.isRightToLeft()
        && !((opt.features & QStyleOptionViewItem::WrapText) && textRect.height() >= 2 * opt.fontMetrics.height()
             && opt.fontMetrics.horizontalAdvance(text) > textRect.width());
    if (!ours) {
        // As QStyledItemDelegate::paint(), with the option it would make.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }

    // The background and the selection as Qt paints them; the text is ours.
    // A cell neither selected, hovered nor given a background of its own has
    // nothing of the item's panel to show (the view paints the row under it).
    const bool plain = !(opt.state & (QStyle::State_Selected | QStyle::State_MouseOver))
        && opt.backgroundBrush.style() == Qt::NoBrush;
    if (!plain) {
        painter->save();
        painter->setClipRect(opt.rect, Qt::IntersectClip);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        painter->restore();
    }

    const QStaticText *laid = laidOut(opt, text, textRect.width());
    const QSizeF size = laid->size();
    // Upright as Qt places it; across without rounding the text's width.
    const QRect upright = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                              size.toSize().boundedTo(textRect.size()), textRect);
    const qreal spare = qMax<qreal>(0, textRect.width() - size.width());
    qreal x = textRect.x();
    if (opt.displayAlignment & Qt::AlignRight)
        x += spare;
    else if (opt.displayAlignment & Qt::AlignHCenter)
        x += spare / 2;

    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (opt.state & QStyle::State_Active)                               ? QPalette::Normal
                                                                           : QPalette::Inactive;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
    painter->setClipRect(textRect, Qt::IntersectClip);
    painter->drawStaticText(QPointF(x, upright.top()), *laid);
    painter->restore();
}
