#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// Paints the table's cells as Qt's item delegate does, but keeps the laid-out
// text of each value: shaping the text was most of a repaint, and an
// inventory repeats its values (and a re-read shows the same ones again).
// Cells Qt paints otherwise (several lines, right-to-left text, a value Qt
// wraps onto a second line, the focus frame) are left to Qt's own painting.
class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Sets a CellDelegate on `table` (one without spans). The solid grid of
    // a table that shows one is then drawn by its cells, each its two edges:
    // Qt draws its grid lines a pixel at a time, a fifth of painting a screen.
    static CellDelegate *install(class QTableView *table);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // With the grid drawn by the cells, a cell also holds its grid line, as
    // Qt adds it to a fitted column or row when it draws the grid itself.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    int cachedTexts() const { return int(m_texts.size()); }

private:
    // Paints inside `opt`'s rect, the option completed for `index` on the way.
    void paintCell(QPainter *painter, QStyleOptionViewItem &opt, const QModelIndex &index) const;
    QColor gridColor(const QStyleOptionViewItem &option) const;

    struct GridKey {
        const QStyle *style = nullptr;
        qint64 palette = 0;
        int group = -1;
        bool operator==(const GridKey &other) const
        {
            return style == other.style && palette == other.palette && group == other.group;
        }
    };
    bool m_grid = false;
    mutable GridKey m_gridKey;
    mutable QColor m_gridColor;

    struct Key {
        QString text;
        int width;
        bool operator==(const Key &other) const { return width == other.width && text == other.text; }
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.text, key.width); }

    const QStaticText *laidOut(const QStyleOptionViewItem &option, const QString &text, int width) const;

    mutable QHash<Key, QStaticText> m_texts;
    mutable QFont m_font;
};
