#pragma once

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
    explicit RowHeader(QWidget *parent = nullptr);

    // Puts a RowHeader in place of `table`'s vertical header, with the
    // settings the old one had.
    static RowHeader *install(class QTableView *table);

    int cachedSections() const { return int(m_sections.size()); }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    bool event(QEvent *event) override;

private:
    mutable QHash<QString, QPixmap> m_sections;
};
