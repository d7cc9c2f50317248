/*
 * Checks that RowHeader, which replaces a table's vertical header, paints its row numbers exactly
 * as Qt's own QHeaderView does. Each check builds two tables over the same model with makeTable,
 * one with Qt's header and one with RowHeader installed. rowNumbers then paints and grabs both
 * header viewports, and the two images are compared pixel for pixel. Other checks cover the
 * sections RowHeader keeps: they must give way after a palette, font or selection change, and
 * their number must stay bounded while scrolling. The last check confirms that install carries
 * over what was set on the replaced header.
 */
#include "gui/mainwindow/rowheader.h"
#include "support/images.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>
#include <QtTest>

namespace {

// A table as the main window sets it up, with Qt's row numbers or ours.
std::unique_ptr<QTableView> makeTable(QStandardItemModel *model, bool ours, const QString &style)
{
    auto view = std::make_unique<QTableView>();
    if (!style.isEmpty())
        view->setStyle(QStyleFactory::create(style));
    // These are set on Qt's header before any install, which carries them over (see
    // installKeepsTheSettings), so both variants paint from the same settings.
    view->verticalHeader()->setDefaultSectionSize(20);
    view->verticalHeader()->setSortIndicatorShown(true);
    // The install comes before setModel, so the model reaches the replacing header through the
    // view.
    if (ours)
        RowHeader::install(view.get());
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // A fixed size gives both variants headers of equal height, which the image comparison needs.
    view->resize(300, 260);
    return view;
}

// Paints the header at once and grabs it. Painting twice in a row is how the tests make RowHeader
// draw from its kept sections the second time.
QImage rowNumbers(QTableView *view)
{
    view->verticalHeader()->viewport()->repaint();
    // Both images are brought to one format so that == compares their pixels.
    return view->verticalHeader()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The 120-row model is shared by the tests. Its last rows have three-digit numbers, so their
// header is wider than at the top.
class TestRowHeader : public QObject
{
    Q_OBJECT

    QStandardItemModel model{120, 3};

private slots:
    // The numbers look exactly as Qt paints them: plain, a selected row, the
    // rows of a table scrolled far down (wider numbers), another style; and
    // again when they come from the kept pixmaps.
    void paintsAsQtDoes_data()
    {
        QTest::addColumn<int>("selectedRow");
        QTest::addColumn<int>("scrolledTo");
        QTest::addColumn<QString>("style");
        QTest::newRow("plain") << -1 << 0 << QString();
        QTest::newRow("a selected row") << 3 << 0 << QString();
        // Scrolling to row 119 shows the three-digit numbers, and selecting it highlights a
        // section at the bottom.
        QTest::newRow("scrolled down, the last row selected") << 119 << 119 << QString();
        QTest::newRow("Windows style, a selected row") << 2 << 0 << QStringLiteral("Windows");
    }
    void paintsAsQtDoes()
    {
        QFETCH(int, selectedRow);
        QFETCH(int, scrolledTo);
        QFETCH(QString, style);
        // The array is indexed by `ours`: index 0 holds Qt's image and index 1 holds RowHeader's.
        QImage images[2];
        for (const bool ours : {false, true}) {
            const auto view = makeTable(&model, ours, style);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            if (selectedRow >= 0)
                view->selectRow(selectedRow);
            view->scrollTo(model.index(scrolledTo, 0));
            images[ours] = rowNumbers(view.get());
            if (ours) {
                const auto *header = qobject_cast<RowHeader *>(view->verticalHeader());
                QVERIFY(header);
                QVERIFY2(header->cachedSections() > 0, "no section was kept");
                // A second paint must match the first and add no section, so it was drawn from the
                // kept ones.
                const int kept = header->cachedSections();
                QVERIFY2(rowNumbers(view.get()) == images[1], "the kept sections paint otherwise");
                QCOMPARE(header->cachedSections(), kept);
            }
        }
        QVERIFY2(images[0] == images[1], qPrintable(TestSupport::firstDifference(images[0], images[1])));
    }

    // A kept section is not shown once what it was painted with changed: the
    // palette, the font, the row selected.
    void keptSectionsFollowChanges()
    {
        // Two tables over one model, kept side by side so each change can be applied to both.
        const auto qt = makeTable(&model, false, QString());
        const auto ours = makeTable(&model, true, QString());
        for (QTableView *view : {qt.get(), ours.get()}) {
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view));
            // This first paint fills RowHeader's store with sections drawn in the old palette and
            // font. The checks below fail if those sections are reused after the change.
            rowNumbers(view); // the sections are kept as they are now
        }
        const auto same = [&](const char *after) {
            const QImage expected = rowNumbers(qt.get());
            const QImage actual = rowNumbers(ours.get());
            QVERIFY2(expected == actual,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(after),
                                                             TestSupport::firstDifference(expected, actual))));
        };
        for (QTableView *view : {qt.get(), ours.get()}) {
            QPalette palette = view->verticalHeader()->palette();
            palette.setColor(QPalette::Button, Qt::darkCyan);
            palette.setColor(QPalette::ButtonText, Qt::yellow);
            view->verticalHeader()->setPalette(palette);
        }
        same("a palette");
        for (QTableView *view : {qt.get(), ours.get()}) {
            QFont font = view->verticalHeader()->font();
            font.setPointSize(font.pointSize() + 3);
            font.setBold(true);
            view->verticalHeader()->setFont(font);
        }
        same("a font");
        for (QTableView *view : {qt.get(), ours.get()})
            view->selectRow(5);
        same("another row selected");
    }

    // Scrolling through many rows keeps a bounded number of sections.
    void keepsBoundedSections()
    {
        // 5000 rows scrolled in steps of 10 give 500 scroll positions, far more rows than one
        // screen shows.
        QStandardItemModel many(5000, 1);
        const auto view = makeTable(&many, true, QString());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const auto *header = qobject_cast<RowHeader *>(view->verticalHeader());
        QVERIFY(header);
        int most = 0;
        for (int row = 0; row < many.rowCount(); row += 10) {
            view->scrollTo(many.index(row, 0), QAbstractItemView::PositionAtTop);
            rowNumbers(view.get());
            most = qMax(most, header->cachedSections());
        }
        // With rows 20 px high in a 260 px view, about a dozen rows are visible at once. More than
        // 20 kept sections shows that sections from earlier positions are kept, and maxSections
        // shows where keeping stops.
        QVERIFY2(most > 20, qPrintable(QStringLiteral("it kept %1 sections at most").arg(most)));
        QVERIFY2(most <= RowHeader::maxSections, qPrintable(QStringLiteral("it kept %1 sections").arg(most)));
    }

    // In place of the table's own header, with what was set on that one.
    void installKeepsTheSettings()
    {
        QTableView view;
        QHeaderView *old = view.verticalHeader();
        old->setDefaultSectionSize(23);
        old->setMinimumSectionSize(11);
        old->setSortIndicatorShown(true);
        old->setStretchLastSection(true);
        old->setHighlightSections(false);
        old->setSectionsClickable(false);
        old->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Hidden as well, to show that even visibility is carried over.
        old->hide();
        RowHeader *header = RowHeader::install(&view);
        QCOMPARE(view.verticalHeader(), header);
        QCOMPARE(header->orientation(), Qt::Vertical);
        QCOMPARE(header->defaultSectionSize(), 23);
        QCOMPARE(header->minimumSectionSize(), 11);
        QVERIFY(header->isSortIndicatorShown());
        QVERIFY(header->stretchLastSection());
        QVERIFY(!header->highlightSections());
        QVERIFY(!header->sectionsClickable());
        QCOMPARE(header->defaultAlignment(), Qt::AlignRight | Qt::AlignVCenter);
        QVERIFY(header->isHidden());
    }
};

QTEST_MAIN(TestRowHeader)
#include "test_rowheader.moc"
