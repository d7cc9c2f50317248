#pragma once

#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QPixmap>

// The table's row numbers. The style paints each section once into a pixmap
// that is then copied: every screen of new rows repaints its numbers, and
// the style lays out a section's text anew each time it paints it.
class RowHeader : public QHeaderView
{
    Q_OBJECT

public:
    // Sections kept: some screens of rows; past it they are painted anew.
    static constexpr int maxSections = 256;

    explicit RowHeader(QWidget *parent = nullptr);

    // Puts a RowHeader in place of `table`'s vertical header, with the
    // settings the old one had.
    static RowHeader *install(class QTableView *table);

    int cachedSections() const { return int(m_sections.size()); }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    bool event(QEvent *event) override;

private:
    // Everything of a section the style's painting depends on.
    struct Key {
        QString text;
        QFont font;
        QSize size;
        qreal ratio = 1;
        qint64 palette = 0;
        int state = 0;
        int section = 0;
        int position = 0;
        int selectedPosition = 0;
        int sortIndicator = 0;
        int alignment = 0;
        bool operator==(const Key &other) const;
    };
    friend size_t qHash(const Key &key, size_t seed);

    mutable QHash<Key, QPixmap> m_sections;
};
