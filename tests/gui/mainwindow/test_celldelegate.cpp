/*
 * Checks that CellDelegate paints and sizes table cells exactly as Qt's own painting does, and
 * that the texts it keeps stay bounded. makeTable builds a QTableView configured as the main
 * window's, installing the delegate only when asked, and shown forces a repaint and grabs the
 * viewport as an image. paintsAsQtDoes paints one model twice, once plainly and once with the
 * delegate, and requires identical pixels. It also repaints the delegate's table to check that the
 * second painting matches the first. fitsAsQtDoes compares column widths and row heights after
 * resizing to contents, and keepsBoundedTexts paints 40000 distinct values straight through the
 * delegate while watching cachedTexts.
 */
#include "gui/mainwindow/celldelegate.h"
#include "support/images.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>
#include <QtTest>

namespace {

// A table as the main window sets it up; rows of `rowHeight` pixels (0: Qt's).
std::unique_ptr<QTableView> makeTable(QStandardItemModel *model, bool ours, int rowHeight, bool wordWrap,
                                      bool grid = true)
{
    auto view = std::make_unique<QTableView>();
    view->setShowGrid(grid);
    view->setWordWrap(wordWrap);
    // Only a positive height sets the header's default section size; 0 leaves the size Qt's header
    // chooses itself.
    if (rowHeight > 0)
        view->verticalHeader()->setDefaultSectionSize(rowHeight);
    view->setModel(model);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both tables get the same settings and differ only in this install, so any pixel difference
    // between them comes from the delegate.
    if (ours)
        CellDelegate::install(view.get());
    // A fixed viewport and column widths of 60, 90 and 120 pixels (60 + 30 × c) make the long
    // values overflow, so they must wrap or be cut.
    view->resize(520, 260);
    for (int c = 0; c < model->columnCount(); ++c)
        view->setColumnWidth(c, 60 + 30 * c);
    return view;
}

QImage shown(QTableView *view)
{
    // repaint() paints synchronously, so the grab shows the current selection and focus rather
    // than a pending update; converting to RGB32 gives both images the same format for the
    // comparison.
    view->viewport()->repaint();
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestCellDelegate : public QObject
{
    Q_OBJECT

private slots:
    // The table must look exactly as Qt's own painting makes it: text that
    // fits, text cut with an ellipsis, empty cells, markup shown as text,
    // lines that Qt's painting takes over, a selected row and the current cell.
    void paintsAsQtDoes_data()
    {
        // selectedRow -1 selects nothing; direction and alignment carry the int values of
        // Qt::LayoutDirection and Qt::Alignment, since the columns are ints.
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("selectedRow");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<bool>("wordWrap");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("alignment"); // 0: the model gives none
        QTest::addColumn<QString>("look");  // a style's name, "bold9" or "bold13" for a font, "disabled", "no grid"
        const int ltr = int(Qt::LeftToRight);
        const int rtl = int(Qt::RightToLeft);
        const QStringList longValues{QStringLiteral("Description of item 5, bought for the house"),
                                     QStringLiteral("Maker 499 and sons, furniture"), QStringLiteral("x")};

        QTest::newRow("short values") << QStringList{QStringLiteral("Lamp"), QStringLiteral("Room 02"),
                                                     QStringLiteral("12")}
                                      << -1 << 0 << true << ltr << 0 << QString();
        // Rows of two lines: Qt wraps what is too wide.
        QTest::newRow("wrapped on two lines") << longValues << -1 << 0 << true << ltr << 0 << QString();
        // Rows of one line, as the main window's: cut with an ellipsis.
        QTest::newRow("cut in one-line rows") << longValues << -1 << 20 << true << ltr << 0 << QString();
        QTest::newRow("cut without word wrap") << longValues << -1 << 0 << false << ltr << 0 << QString();
        QTest::newRow("empty and markup") << QStringList{QString(), QStringLiteral("<b>bold</b> & <i>it</i>"),
                                                         QStringLiteral("  spaced  ")}
                                          << -1 << 0 << true << ltr << 0 << QString();
        QTest::newRow("several lines") << QStringList{QStringLiteral("first line\nsecond line"),
                                                      QStringLiteral("kept in its box\r\nreceipt"),
                                                      QStringLiteral("one")}
                                       << -1 << 0 << true << ltr << 0 << QString();
        QTest::newRow("selected row") << QStringList{QStringLiteral("Chair"),
                                                     QStringLiteral("Description of a long thing indeed"),
                                                     QStringLiteral("7")}
                                      << 2 << 20 << true << ltr << 0 << QString();
            // Mixes Latin, a right-to-left script and digits; the next two rows show it under both
            // layout directions.
            const QStringList mixed{QStringLiteral("Sofa (2)"), QStringLiteral("\u05e9\u05dc\u05d5\u05dd 12"),
                                QStringLiteral("12.50 EUR.")};
        const QStringList shortValues{QStringLiteral("Lamp"), QStringLiteral("Room 02"), QStringLiteral("12")};
        QTest::newRow("right-to-left layout") << mixed << -1 << 20 << true << rtl << 0 << QString();
        QTest::newRow("right-to-left text") << mixed << -1 << 20 << true << ltr << 0 << QString();
        // One short value in the 60-pixel first column, without word wrap, under a right-to-left
        // layout.
        QTest::newRow("latin that fits, right to left")
            << QStringList{QStringLiteral("Sofa (2)")} << -1 << 20 << false << rtl << 0 << QString();
        // The two values are the same width, but only the first has a space where Qt can wrap; the
        // second has no break point.
        QTest::newRow("just too wide, wrapped at a word")
            << QStringList{QStringLiteral("Sofa (2)9")} << -1 << 20 << true << ltr << 0 << QString();
        QTest::newRow("just too wide, one word")
            << QStringList{QStringLiteral("Sofa(2)99")} << -1 << 20 << true << ltr << 0 << QString();
        QTest::newRow("a first word wider than the cell")
            << QStringList{QStringLiteral("Extraordinarilylongword and more"), QStringLiteral("Oak chair with arms, old"),
                           QStringLiteral("a b c d e f g h i j k l m n")}
            << -1 << 20 << true << ltr << 0 << QString();
        QTest::newRow("right aligned") << shortValues << -1 << 20 << true << ltr << int(Qt::AlignRight | Qt::AlignVCenter)
                                       << QString();
        QTest::newRow("centred") << shortValues << -1 << 20 << true << ltr << int(Qt::AlignCenter) << QString();
        QTest::newRow("tab, no-break space, soft hyphen")
            << QStringList{QStringLiteral("Box\tA"), QStringLiteral("12\u00a0000 \u00e9t\u00e9"), QStringLiteral("a\u00adb")}
            << -1 << 20 << true << ltr << 0 << QString();
        // Any look other than the special words is passed to QStyleFactory as a style name.
        QTest::newRow("Windows style") << longValues << 2 << 20 << true << ltr << 0 << QStringLiteral("Windows");
        QTest::newRow("disabled") << longValues << -1 << 20 << true << ltr << 0 << QStringLiteral("disabled");
        QTest::newRow("no grid, a selected row") << longValues << 2 << 20 << true << ltr << 0 << QStringLiteral("no grid");
        QTest::newRow("inactive, colours of its own") << longValues << -1 << 20 << true << ltr << 0
                                                      << QStringLiteral("inactive");
        QTest::newRow("bold 9 pt") << longValues << 2 << 20 << true << ltr << 0 << QStringLiteral("bold9");
        QTest::newRow("bold 13 pt, taller than the row") << longValues << 2 << 20 << true << ltr << 0
                                                         << QStringLiteral("bold13");
    }

    void paintsAsQtDoes()
    {
        QFETCH(QStringList, values);
        QFETCH(int, selectedRow);
        QFETCH(int, rowHeight);
        QFETCH(bool, wordWrap);
        QFETCH(int, direction);
        QFETCH(int, alignment);
        QFETCH(QString, look);

        // Six rows. Odd rows append the row number to non-empty values, so row 3's "Lamp" becomes
        // "Lamp3", while empty cells stay empty; neighbouring rows therefore never share a text.
        QStandardItemModel model(6, values.size());
        for (int r = 0; r < model.rowCount(); ++r) {
            for (int c = 0; c < values.size(); ++c)
                model.setItem(r, c, new QStandardItem(values.at(c) + (r % 2 && !values.at(c).isEmpty()
                                                                         ? QString::number(r)
                                                                         : QString())));
        }
        // With alignment 0 no TextAlignmentRole is set, so the default alignment path is tested.
        if (alignment) {
            for (int r = 0; r < model.rowCount(); ++r) {
                for (int c = 0; c < values.size(); ++c)
                    model.item(r, c)->setTextAlignment(Qt::Alignment(alignment));
            }
        }
        // One window at a time, so that each has the focus when it paints.
        auto paintedBy = [&](bool ours, QImage *image) {
            std::unique_ptr<QStyle> style; // outlives the view that uses it
            // Only "no grid" turns the grid off; every other look keeps it.
            auto view = makeTable(&model, ours, rowHeight, wordWrap, look != QLatin1String("no grid"));
            view->setLayoutDirection(Qt::LayoutDirection(direction));
            if (look.startsWith(QLatin1String("bold"))) {
                QFont font = view->font();
                font.setBold(true);
                // The point size comes from the look's tail: "bold9" gives 9 and "bold13" gives
                // 13.
                font.setPointSize(look.mid(4).toInt());
                view->setFont(font);
            } else if (look == QLatin1String("disabled")) {
                view->setEnabled(false);
            } else if (look == QLatin1String("inactive")) {
                QPalette palette = view->palette();
                // Distinct inactive colours, so a painting that took the wrong colour group or
                // role would show a different pixel.
                palette.setColor(QPalette::Inactive, QPalette::Window, QColor(200, 120, 120));
                palette.setColor(QPalette::Inactive, QPalette::Mid, QColor(20, 140, 20));
                palette.setColor(QPalette::Inactive, QPalette::Base, QColor(230, 230, 250));
                view->setPalette(palette);
            } else if (!look.isEmpty() && look != QLatin1String("no grid")) {
                // The style is owned by `style`, declared before the view so that it is destroyed
                // after it; a name that QStyleFactory does not know fails here.
                style.reset(QStyleFactory::create(look));
                QVERIFY2(style, qPrintable(look));
                view->setStyle(style.get());
            }
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            QWidget other; // takes the focus from the table's window
            // Only the inactive case shows `other` and makes it active, so the table's window
            // paints with its inactive palette.
            if (look == QLatin1String("inactive")) {
                other.show();
                other.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&other));
                QVERIFY(!view->isActiveWindow());
            }
            // Activating and focusing the window first makes the selected row and the current cell
            // (column 1) paint in active-focus colours, the same for both tables.
            if (selectedRow >= 0) {
                view->activateWindow();
                view->setFocus();
                QVERIFY(QTest::qWaitForWindowActive(view.get()));
                view->selectRow(selectedRow);
                view->setCurrentIndex(model.index(selectedRow, 1));
            }
            *image = shown(view.get());
            // The second grab compares the delegate's repaint from its kept state with its first
            // painting.
            if (ours) // painted again from what it kept
                QVERIFY2(shown(view.get()) == *image, "the second painting differs from the first");
        };
        QImage expected, actual;
        // Qt's plain painting is taken first as the reference; a mismatch reports the first
        // differing point via TestSupport::firstDifference.
        paintedBy(false, &expected);
        paintedBy(true, &actual);
        QVERIFY2(expected == actual, qPrintable(TestSupport::firstDifference(expected, actual)));
    }

    // Columns and rows fitted to their contents come out as wide and as high
    // as with Qt's own grid, which adds its line to them.
    void fitsAsQtDoes()
    {
        // Column 0 is too long for one line, column 1 is tiny, and column 2 has an explicit line
        // break, so widths and heights both vary.
        QStandardItemModel model(4, 3);
        const QStringList values{QStringLiteral("Description of item 5, bought for the house"), QStringLiteral("x"),
                                 QStringLiteral("Two\nlines")};
        for (int r = 0; r < model.rowCount(); ++r) {
            for (int c = 0; c < values.size(); ++c)
                model.setItem(r, c, new QStandardItem(values.at(c)));
        }
        // Indexed by `ours`: sizes[0] holds Qt's sizes and sizes[1] the delegate's, each as three
        // widths followed by four heights.
        QList<int> sizes[2];
        for (const bool ours : {false, true}) {
            const auto view = makeTable(&model, ours, 0, true);
            // Columns are fitted before rows, because with word wrap a row's height depends on its
            // cells' widths.
            view->resizeColumnsToContents();
            view->resizeRowsToContents();
            for (int c = 0; c < model.columnCount(); ++c)
                sizes[ours] << view->columnWidth(c);
            for (int r = 0; r < model.rowCount(); ++r)
                sizes[ours] << view->rowHeight(r);
        }
        QCOMPARE(sizes[1], sizes[0]);
    }

    // An inventory of a million different values keeps only a bounded number
    // of laid-out texts.
    void keepsBoundedTexts()
    {
        // The delegate is driven directly on an offscreen canvas, with no shown view, so 40000
        // paints run quickly.
        QStandardItemModel model(1, 1);
        QTableView view;
        view.setModel(&model);
        auto *delegate = new CellDelegate(&view);
        QImage canvas(200, 30, QImage::Format_RGB32);
        QPainter painter(&canvas);
        // The option is built by hand as a view would pass it; State_Enabled is added so the
        // enabled painting path is used.
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = QRect(0, 0, 200, 30);
        option.widget = &view;
        option.state |= QStyle::State_Enabled;
        int most = 0;
        // Each iteration paints a new text, "value 0" through "value 39999", so a cache that never
        // evicted anything would reach 40000 entries.
        for (int i = 0; i < 40000; ++i) {
            model.setData(model.index(0, 0), QStringLiteral("value %1").arg(i));
            delegate->paint(&painter, option, model.index(0, 0));
            most = qMax(most, delegate->cachedTexts());
        }
        // The lower bound shows the delegate does keep many texts; the upper bound of 20000, half
        // the distinct values, shows that the number it keeps is limited.
        QVERIFY2(most > 1000, qPrintable(QStringLiteral("it kept %1 texts at most").arg(most)));
        QVERIFY2(most <= 20000, qPrintable(QStringLiteral("it kept %1 texts").arg(most)));
    }
};

QTEST_MAIN(TestCellDelegate)
#include "test_celldelegate.moc"
