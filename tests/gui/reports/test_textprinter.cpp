/*
 * Tests TextPrinter, which lays a QTextDocument out between a header band and a footer band on a
 * page, exports it to PDF, previews it and prints it. Each test configures a printer through its
 * setters and checks either stored values, rectangles computed against a reference QPrinter, or
 * exported PDFs read back as text through TestSupport::pdfPages or as 72 dpi images made by
 * pdftoppm. Dialogs are answered by callbacks registered with TestSupport::answerNextModal before
 * the call that opens them. All output goes to the shared temporary directory, and cleanup resets
 * modal answers and the default locale after every test.
 */
#include "reports/reporthtml.h"
#include "gui/reports/textprinter.h"
#include "inventory/itemmodel.h"
#include "common/constants.h"
#include "support/inventory.h"
#include "support/modal.h"
#include "support/pdftext.h"
#include "support/reportprinter.h"
#include "support/result.h"

#include <QAbstractTextDocumentLayout>
#include <QPrintDialog>
#include "gui/reports/reportpreviewdialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QtTest>
#include <unistd.h>

namespace {

// Millimetres times this give inches, and times a dpi give device pixels: 15 mm at 300 dpi is
// about 177.17 px.
constexpr double mmToInch = 0.039370147;

// The paper of a high-resolution, full-page A4 printer in millimetres,
// measured on a printer of our own.
QSizeF a4PaperMm()
{
    QPrinter reference(QPrinter::HighResolution);
    reference.setFullPage(true);
    reference.setPageSize(QPageSize(QPageSize::A4));
    const QRect paper = reference.paperRect(QPrinter::DevicePixel).toRect();
    // Device pixels divided by dots per inch give inches, and dividing by mmToInch gives
    // millimetres.
    return QSizeF(paper.width() / double(reference.resolution()) / mmToInch,
                  paper.height() / double(reference.resolution()) / mmToInch);
}

// Selects which setter apply() calls and which getter stored() reads, so data rows can carry the
// choice as an int.
enum Setter { Left, Right, Top, Bottom, Margins, Spacing, Header, Footer, HeaderRule, FooterRule };

void apply(TextPrinter &p, Setter s, double v)
{
    switch (s) {
    case Left: p.setLeftMargin(v); break;
    case Right: p.setRightMargin(v); break;
    case Top: p.setTopMargin(v); break;
    case Bottom: p.setBottomMargin(v); break;
    case Margins: p.setMargins(v); break;
    case Spacing: p.setSpacing(v); break;
    case Header: p.setHeaderSize(v); break;
    case Footer: p.setFooterSize(v); break;
    case HeaderRule: p.setHeaderRule(v); break;
    case FooterRule: p.setFooterRule(v); break;
    }
}

double stored(const TextPrinter &p, Setter s)
{
    switch (s) {
    case Left: return p.leftMargin();
    case Right: return p.rightMargin();
    case Top: return p.topMargin();
    case Bottom:
    // setMargins has no single getter, so the bottom margin stands for it here; setterLimits
    // checks the other three sides itself.
    case Margins: return p.bottomMargin();
    case Spacing: return p.spacing();
    case Header: return p.headerSize();
    case Footer: return p.footerSize();
    case HeaderRule: return p.headerRule();
    case FooterRule: return p.footerRule();
    }
    // Reached only for an int outside the enum.
    return -1;
}

// A document of `paragraphs` numbered lines.
QString numberedLines(int paragraphs)
{
    QString html;
    for (int i = 1; i <= paragraphs; ++i)
        html += QStringLiteral("<p>Line %1</p>").arg(i, 3, 10, QLatin1Char('0'));
    return html;
}

// Exports a one-paragraph body between the printer's bands to `pdf`; the
// file exists beforehand, so no file dialog asks for a name.
void exportShortBody(TextPrinter &printer, const QString &pdf)
{
    QFile(pdf).open(QIODevice::WriteOnly);
    QTextDocument document;
    document.setHtml(QStringLiteral("<p>body</p>"));
    printer.exportPdf(&document, QString(), pdf);
}

// The first page of a PDF file as an image at 72 dpi, so one pixel is one point.
QImage firstPageImage(const QString &pdf)
{
    // With -singlefile, pdftoppm renders only the first page and writes it to `png` plus ".png". A
    // non-zero exit yields a null image, which the callers check.
    const QString png = pdf + QStringLiteral("-page");
    if (QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                       QStringLiteral("-singlefile"), pdf, png})
        != 0)
        return QImage();
    return QImage(png + QStringLiteral(".png"));
}

// Inclusive on both ends: numbers(1, 3) is {"1", "2", "3"}. Callers compare it with the page
// numbers found at the end of each page.
QStringList numbers(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QString::number(i);
    return list;
}

// Pages the printer will cut `document` into on an A4 PDF printer.
int expectedPages(const TextPrinter &printer, const QTextDocument &document)
{
    QPrinter device(QPrinter::HighResolution);
    device.setFullPage(true);
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setOutputFormat(QPrinter::PdfFormat);
    // Laid out on a clone, so the caller's document keeps its own page size and layout device.
    std::unique_ptr<QTextDocument> copy(document.clone());
    copy->setUseDesignMetrics(true);
    // Design metrics plus the printer as paint device make the layout measure text at the
    // printer's resolution.
    copy->documentLayout()->setPaintDevice(&device);
    // Each page is exactly the body area between the bands, so pageCount() counts the body pages
    // the printer should produce.
    copy->setPageSize(printer.contentRect(&device).size());
    QTextFrameFormat frame = copy->rootFrame()->frameFormat();
    // The root frame's default margin would shrink every page, so it is removed.
    frame.setMargin(0);
    copy->rootFrame()->setFrameFormat(frame);
    return copy->pageCount();
}

} // namespace

// The temporary directory lives for the whole run, so every test writes its files into the same
// place.
class TestTextPrinter : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        // Sends QStandardPaths to test locations, so settings written during the run stay out of
        // the user's own.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir.isValid());
        // The preview turns to PDF only where no printer is installed: keep
        // the queues of this machine's print server out of the test.
        qputenv("CUPS_SERVER", dir.filePath(QStringLiteral("no-server.sock")).toLocal8Bit());
    }
    void cleanup()
    {
        // Runs after every test, so modal answers and the default locale set by paperByLocale
        // never carry over into the next one.
        TestSupport::resetModals();
        QLocale::setDefault(QLocale::system());
    }

    void constructionDefaults()
    {
        TextPrinter printer;
        QCOMPARE(printer.leftMargin(), 15.0);
        QCOMPARE(printer.rightMargin(), 15.0);
        QCOMPARE(printer.topMargin(), 15.0);
        QCOMPARE(printer.bottomMargin(), 15.0);
        QCOMPARE(printer.spacing(), 5.0);
        // A band size of zero means no band; the geometry test shows the content then starts right
        // at the margin.
        QCOMPARE(printer.headerSize(), 0.0);
        QCOMPARE(printer.footerSize(), 0.0);
        QCOMPARE(printer.headerRule(), 0.5);
        QCOMPARE(printer.footerRule(), 0.5);
        QVERIFY(printer.headerText().isEmpty());
        QVERIFY(printer.footerText().isEmpty());
        QVERIFY(printer.dateFormat().isEmpty());
        QCOMPARE(printer.orientation(), QPageLayout::Portrait);
        printer.setOrientation(QPageLayout::Landscape);
        QCOMPARE(printer.orientation(), QPageLayout::Landscape);
    }

    void paperByLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("paper");
        QTest::newRow("United States") << QLocale(QLocale::English, QLocale::UnitedStates) << int(QPageSize::Letter);
        QTest::newRow("Canada") << QLocale(QLocale::French, QLocale::Canada) << int(QPageSize::Letter);
        QTest::newRow("Outlying Islands") << QLocale(QLocale::English, QLocale::UnitedStatesMinorOutlyingIslands)
                                          << int(QPageSize::Letter);
        // QLocale::c() has no country, yet still expects Letter.
        QTest::newRow("C locale, no country") << QLocale::c() << int(QPageSize::Letter);
        QTest::newRow("Germany") << QLocale(QLocale::German, QLocale::Germany) << int(QPageSize::A4);
        QTest::newRow("United Kingdom") << QLocale(QLocale::English, QLocale::UnitedKingdom) << int(QPageSize::A4);
    }
    void paperByLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, paper);
        QLocale::setDefault(locale);
        TextPrinter printer;
        QCOMPARE(int(printer.pageSize().id()), paper);
    }

    void paperSizeUsesTheReportFactor()
    {
        TextPrinter printer;
        printer.setPageSize(QPageSize(QPageSize::A4));
        const QSizeF a4 = a4PaperMm();
        // The stored paper size must match the size derived from the printer's device pixels
        // exactly, not the nominal 210 x 297 mm.
        QCOMPARE(printer.paperWidthMm(), a4.width());
        QCOMPARE(printer.paperHeightMm(), a4.height());
        // Device-pixel rounding moves the derived size slightly away from the nominal one, so
        // these checks use tolerances.
        QVERIFY(qAbs(a4.height() - 297.0) < 0.05);
        QVERIFY(qAbs(a4.width() - 210.0) < 0.15);
    }

    void setterLimits_data()
    {
        QTest::addColumn<int>("setter");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("kept");

        // Limits follow the paper. Bands and spacing may reach one eighth of the height inclusive.
        // Top and bottom margins must stay below a quarter of the height, side margins below half
        // the width, and all margins below half the shorter side. With h about 297, a 37.125
        // header is kept and 74.25 for the top margin is refused.
        const QSizeF a4 = a4PaperMm();
        const double h = a4.height();
        const double w = a4.width();
        const double d = 0.001;
        const struct {
            const char *name;
            Setter setter;
            double limit; // first refused value (strict) or last kept one
            bool limitKept;
        } limits[] = {
            {"header size", Header, h / 8, true},
            {"footer size", Footer, h / 8, true},
            {"spacing", Spacing, h / 8, true},
            {"top margin", Top, h / 4, false},
            {"bottom margin", Bottom, h / 4, false},
            {"left margin", Left, w / 2, false},
            {"right margin", Right, w / 2, false},
            {"all margins", Margins, qMin(w, h) / 2, false},
        };
        for (const auto &l : limits) {
            // Each limit gets six rows: the limit itself, 0.001 either side, a small value, zero
            // and a negative value.
            QTest::addRow("%s: exactly the limit", l.name) << int(l.setter) << l.limit << l.limitKept;
            QTest::addRow("%s: just above", l.name) << int(l.setter) << l.limit + d << false;
            QTest::addRow("%s: just below", l.name) << int(l.setter) << l.limit - d << true;
            QTest::addRow("%s: small", l.name) << int(l.setter) << 3.5 << true;
            QTest::addRow("%s: zero", l.name) << int(l.setter) << 0.0 << false;
            QTest::addRow("%s: negative", l.name) << int(l.setter) << -4.0 << false;
        }
        // Rules have no upper limit; any positive thickness is kept, and only zero or less is
        // refused.
        for (Setter rule : {HeaderRule, FooterRule}) {
            const char *name = rule == HeaderRule ? "header rule" : "footer rule";
            QTest::addRow("%s: thick", name) << int(rule) << 500.0 << true;
            QTest::addRow("%s: hairline", name) << int(rule) << 0.01 << true;
            QTest::addRow("%s: zero", name) << int(rule) << 0.0 << false;
            QTest::addRow("%s: negative", name) << int(rule) << -1.0 << false;
        }
    }
    void setterLimits()
    {
        QFETCH(int, setter);
        QFETCH(double, value);
        QFETCH(bool, kept);
        TextPrinter printer;
        printer.setPageSize(QPageSize(QPageSize::A4));
        const Setter s = Setter(setter);
        apply(printer, s, 2.0); // a refused value must not leave this behind
        QCOMPARE(stored(printer, s), 2.0);
        apply(printer, s, value);
        // A refused value leaves the field at zero, not at the earlier 2.0.
        QCOMPARE(stored(printer, s), kept ? value : 0.0);
        // setMargins sets all four sides, and stored() already read the bottom one.
        if (s == Margins) {
            const double expected = kept ? value : 0.0;
            QCOMPARE(printer.leftMargin(), expected);
            QCOMPARE(printer.rightMargin(), expected);
            QCOMPARE(printer.topMargin(), expected);
        }
    }

    // The text setters keep the string exactly as given: no trimming, no escaping and no
    // placeholder filling, which happens only in fillPlaceholders.
    void textSettersStoreUnchanged()
    {
        TextPrinter printer;
        const QString odd = QStringLiteral("  <b>&page;</b> &date; \n");
        printer.setHeaderText(odd);
        printer.setFooterText(odd);
        printer.setDateFormat(odd);
        QCOMPARE(printer.headerText(), odd);
        QCOMPARE(printer.footerText(), odd);
        QCOMPARE(printer.dateFormat(), odd);
    }

    void geometry_data()
    {
        QTest::addColumn<double>("margins");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("header");
        QTest::addColumn<double>("footer");
        QTest::addColumn<int>("dpi");
        QTest::newRow("report bands") << 15.0 << 5.0 << 10.0 << 10.0 << 300;
        QTest::newRow("no header") << 15.0 << 5.0 << 0.0 << 10.0 << 300;
        QTest::newRow("no footer") << 15.0 << 5.0 << 10.0 << 0.0 << 300;
        QTest::newRow("no bands") << 15.0 << 5.0 << 0.0 << 0.0 << 300;
        // A different resolution shows that every rectangle scales with the device, not with a
        // fixed printer resolution.
        QTest::newRow("other device resolution") << 20.0 << 3.0 << 12.0 << 8.0 << 96;
    }
    void geometry()
    {
        QFETCH(double, margins);
        QFETCH(double, spacing);
        QFETCH(double, header);
        QFETCH(double, footer);
        QFETCH(int, dpi);

        TextPrinter printer;
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setMargins(margins);
        printer.setSpacing(spacing);
        printer.setHeaderSize(header);
        printer.setFooterSize(footer);

        // A small image serves as the paint device, since only its resolution matters to the
        // rectangles. At 300 dpi it gets 11811 dots per metre, which reads back as 300.
        QImage device(10, 10, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(dpi / 0.0254));
        device.setDotsPerMeterY(qRound(dpi / 0.0254));
        QCOMPARE(device.logicalDpiX(), dpi);

        QPrinter reference(QPrinter::HighResolution);
        reference.setFullPage(true);
        reference.setPageSize(QPageSize(QPageSize::A4));
        const QRect paperPx = reference.paperRect(QPrinter::DevicePixel).toRect();
        // The reference printer's full-page paper rectangle, scaled from its resolution to the
        // device's, is what paperRect must give.
        const double scale = double(dpi) / reference.logicalDpiX();
        const QRectF paper(0, 0, paperPx.width() * scale, paperPx.height() * scale);
        QCOMPARE(printer.paperRect(&device), paper);

        // Device pixels per millimetre. At 300 dpi, the 15 mm margins are 177.17 px, the 10 mm
        // bands 118.11 px and the 5 mm spacing 59.06 px.
        const double k = mmToInch * dpi;
        const double m = margins * k, s = spacing * k, hh = header * k, ff = footer * k;
        // The header band starts at the top-left margin and spans the width between the side
        // margins. The footer band ends at the bottom margin.
        QCOMPARE(printer.headerRect(&device), QRectF(m, m, paper.width() - 2 * m, hh));
        QCOMPARE(printer.footerRect(&device), QRectF(m, paper.height() - m - ff, paper.width() - 2 * m, ff));
        // A band adds its height and the spacing only when its size is above zero. "report bands"
        // gives top = 177.17 + 118.11 + 59.06 = 354.33, and "no header" gives 177.17.
        const double top = m + (header > 0 ? hh + s : 0);
        const double bottom = paper.height() - m - (footer > 0 ? ff + s : 0);
        const QRectF content = printer.contentRect(&device);
        QCOMPARE(content.left(), m);
        QCOMPARE(content.width(), paper.width() - 2 * m);
        // Top and bottom are sums computed in a different order here than in the printer, so they
        // are compared with a tolerance.
        QVERIFY(qAbs(content.top() - top) < 1e-9);
        QVERIFY(qAbs(content.bottom() - bottom) < 1e-9);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        const QString usual = QStringLiteral("MMMM dd yyyy");
        // Every occurrence is replaced, and only the lower-case &page; and &date; count, as the
        // "capitals stay" row shows. Markup around a placeholder is kept. An empty date format
        // gives the text form in the "text date" row.
        QTest::newRow("page twice") << "&page; of &page;" << 3 << usual << "3 of 3";
        QTest::newRow("capitals stay") << "&PAGE; &Page; &DATE; &Date;" << 4 << usual << "&PAGE; &Page; &DATE; &Date;";
        QTest::newRow("report date") << "<b>&date;</b>" << 1 << usual << "<b>March 05 2026</b>";
        QTest::newRow("text date") << "&date;" << 1 << "" << "Thu Mar 5 2026";
        QTest::newRow("both") << "&date;/&page;" << 12 << "yyyy-MM-dd" << "2026-03-05/12";
        QTest::newRow("footer template") << Hoardwell::printFooterTemplate << 7 << usual
                                         << "<p align=\"right\"><strong>7</strong></p>";
    }
    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(int, page);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // A fixed date keeps the expected strings independent of the day the test runs.
        QCOMPARE(TextPrinter::fillPlaceholders(text, page, QDate(2026, 3, 5), format), expected);
    }

    // Rules seen on the page: a PDF page rendered at 72 dpi, so one pixel is one point.
    void rules_data()
    {
        QTest::addColumn<double>("header");
        QTest::addColumn<double>("headerRule");
        QTest::addColumn<double>("footer");
        QTest::addColumn<double>("footerRule");
        QTest::newRow("both rules") << 10.0 << 1.0 << 10.0 << 1.0;
        QTest::newRow("no header rule") << 10.0 << 0.0 << 10.0 << 1.0;
        QTest::newRow("no footer rule") << 10.0 << 1.0 << 10.0 << 0.0;
        QTest::newRow("no header band") << 0.0 << 1.0 << 10.0 << 1.0;
        QTest::newRow("no bands") << 0.0 << 1.0 << 0.0 << 1.0;
    }
    void rules()
    {
        QFETCH(double, header);
        QFETCH(double, headerRule);
        QFETCH(double, footer);
        QFETCH(double, footerRule);
        TextPrinter printer;
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setHeaderSize(header);
        printer.setHeaderRule(headerRule);
        printer.setFooterSize(footer);
        printer.setFooterRule(footerRule);
        printer.setHeaderText(QStringLiteral("<p>HEADTEXT</p>"));
        printer.setFooterText(QStringLiteral("<p>FOOTTEXT</p>"));
        const QString pdf = dir.filePath(QStringLiteral("rules.pdf"));
        // The export writes rules.pdf even when a band is absent, so every row can be read back.
        exportShortBody(printer, pdf);

        // The band texts are drawn whether or not a rule is.
        const QString text = TestSupport::pdfPages(pdf).value(0);
        // A band's text appears exactly when the band has a height, whatever its rule's thickness.
        QCOMPARE(text.contains(QLatin1String("HEADTEXT")), header > 0);
        QCOMPARE(text.contains(QLatin1String("FOOTTEXT")), footer > 0);

        const QImage page = firstPageImage(pdf);
        QVERIFY(!page.isNull());
        // A rule is a row dark across the middle of the page width.
        const auto ruleNear = [&page](double y) {
            // Scans rows from three below to three above the expected line, ignoring 60 px at each
            // side. A row counts as a rule when more than 90% of the remaining pixels are darker
            // than gray 160. On a 595 px wide page that is over 427 of 475.
            for (int row = qFloor(y) - 3; row <= qCeil(y) + 3; ++row) {
                int dark = 0;
                for (int x = 60; x < page.width() - 60; ++x)
                    dark += qGray(page.pixel(x, row)) < 160;
                if (dark > (page.width() - 120) * 9 / 10)
                    return true;
            }
            return false;
        };
        // Points per millimetre, about 2.835. The header rule is expected one point below the
        // band's bottom edge: 42.52 + 28.35 + 1 ≈ 71.9. The footer rule sits the same distance
        // from the page bottom, about 770 on an 842-point page.
        const double mm = 72 * mmToInch;
        const double headerLine = 15 * mm + 10 * mm + 1;
        const double footerLine = page.height() - 15 * mm - 10 * mm - 1;
        // A rule shows only when its band and its thickness are both above zero. The "no header
        // band" row shows that a thickness alone draws nothing.
        QCOMPARE(ruleNear(headerLine), header > 0 && headerRule > 0);
        QCOMPARE(ruleNear(footerLine), footer > 0 && footerRule > 0);
    }

    // A header taller than its band grows upward from the band's bottom; a
    // footer taller than its band is cut at the band's bottom.
    void tallBands()
    {
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        printer.setHeaderText(QStringLiteral("<p>HFIRST</p><p>H2</p><p>HLAST</p>"));
        printer.setFooterText(QStringLiteral("<p>FFIRST</p><p>F2</p><p>F3</p><p>F4</p><p>FLAST</p>"));
        const QString pdf = dir.filePath(QStringLiteral("tall.pdf"));
        exportShortBody(printer, pdf);

        const QString text = TestSupport::pdfPages(pdf).value(0);
        QVERIFY(text.contains(QLatin1String("HFIRST")));
        QVERIFY(text.contains(QLatin1String("HLAST")));
        QVERIFY(text.contains(QLatin1String("FFIRST")));
        // The footer's last paragraph is missing because the footer is cut at the band's bottom.
        QVERIFY(!text.contains(QLatin1String("FLAST")));

        // Header text above the top margin, where a fitting header leaves white.
        const QImage page = firstPageImage(pdf);
        QVERIFY(!page.isNull());
        // The top margin in points, about 42.5, so rows 0 to 41 are scanned.
        const int topMargin = qFloor(15 * 72 * mmToInch);
        int dark = 0;
        for (int y = 0; y < topMargin; ++y)
            for (int x = 0; x < page.width(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        // Over 20 pixels darker than gray 128 means header text reached the margin.
        QVERIFY(dark > 20);
    }

    void noDocumentDoesNothing()
    {
        TextPrinter printer;
        const QString target = dir.filePath(QStringLiteral("none.pdf"));
        // With a null document none of the three calls writes a file; the existence check covers
        // the export target.
        printer.exportPdf(nullptr, QString(), target);
        printer.preview(nullptr);
        printer.printDocument(nullptr);
        QVERIFY(!QFile::exists(target));
    }

    // A list report over a few hundred items, written to PDF and read back.
    void exportPdfOfAListReport()
    {
        TestSupport::openNewInventory(dir.filePath(QStringLiteral("many.hwd")));
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        const int items = 300;
        QSqlDatabase::database().transaction(); // one sync for the whole fixture
        for (int i = 1; i <= items; ++i)
            TestSupport::insertItem(i, QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0')), 1 + i % 2);
        QVERIFY(QSqlDatabase::database().commit());
        QString html;
        {
            // The model lives in its own scope, so it is destroyed before closeInventory closes
            // the database it reads.
            ItemTableModel model(nullptr, QSqlDatabase::database());
            QVERIFY_RESULT(ItemModel::configure(&model));
            HW_WAIT_FOR_SEARCH(&model);
            html = Reports::builtInListReport(&model, 1);
        }
        TestSupport::closeInventory();

        QTextDocument document;
        document.setHtml(html);
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);

        // An existing file is written without asking.
        const QString target = dir.filePath(QStringLiteral("list.pdf"));
        QFile placeholder(target);
        QVERIFY(placeholder.open(QIODevice::WriteOnly));
        placeholder.close();
        // The placeholder file already exists, so no file dialog opens and the export writes over
        // it.
        printer.exportPdf(&document, QString(), target);

        QString error;
        const QStringList pages = TestSupport::pdfPages(target, &error);
        QVERIFY2(!pages.isEmpty(), qPrintable(error));
        // The page count must match an independent layout of the same document. More than five
        // pages shows the report really breaks across pages.
        const int expected = expectedPages(printer, document);
        QVERIFY(expected > 5);
        QCOMPARE(pages.size(), expected);
        // The last line of each page is its page number, from 1 up to the count with none skipped.
        QCOMPARE(TestSupport::lastLines(pages), numbers(1, expected));

        const QString today = QDate::currentDate().toString(QStringLiteral("MMMM dd yyyy"));
        for (int p = 0; p < pages.size(); ++p) {
            const QStringList lines = pages.at(p).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // Every page starts with today's date in the report format, so the header repeats on
            // each page while the report title below appears only once.
            QVERIFY2(!lines.isEmpty() && lines.first().trimmed() == today, qPrintable(pages.at(p).left(200)));
        }
        const QString all = pages.join(QLatin1Char('\n'));
        QCOMPARE(all.count(QLatin1String("Property Report - Sorted by Item")), 1);
        // Each item appears exactly once, so no row is lost or printed twice at a page break.
        for (int i = 1; i <= items; ++i) {
            const QString name = QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0'));
            QVERIFY2(all.count(name) == 1, qPrintable(name));
        }
        QVERIFY(pages.last().contains(QLatin1String("Item 0300")));
    }

    // An export onto an older file replaces it only with a whole PDF: on a
    // disk too small for the pages the older file stays and the result says why.
    void exportPdfKeepsTheOlderFileUnlessWhole_data()
    {
        QTest::addColumn<bool>("small");
        QTest::newRow("room for the pages") << false;
        QTest::newRow("a disk too small") << true;
    }
    void exportPdfKeepsTheOlderFileUnlessWhole()
    {
        QFETCH(bool, small);
        const QString place = dir.filePath(small ? QStringLiteral("small") : QStringLiteral("roomy"));
        QVERIFY(QDir().mkpath(place));
        if (small) {
            // Mounting needs root, so without it only the "room for the pages" row runs.
            if (geteuid() != 0)
                QSKIP("mounting a small tmpfs needs root");
            QVERIFY2(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                                 QStringLiteral("size=8k"), QStringLiteral("tmpfs"), place}) == 0,
                     "mount -t tmpfs failed (its message is above)");
        }
        // The guard unmounts even when a QVERIFY returns early, so a failed row leaves no mount
        // behind in the temporary directory.
        const auto unmount = qScopeGuard([&] {
            if (small)
                QProcess::execute(QStringLiteral("umount"), {place});
        });
        const QString target = place + QStringLiteral("/document.pdf");
        {
            QFile older(target);
            QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
        }
        QTextDocument document;
        // 400 lines make a multi-page PDF, more than an 8 KiB filesystem can hold.
        document.setHtml(numberedLines(400));
        TextPrinter printer;
        const Result written = printer.exportPdf(&document, QString(), target);
        if (small)
            QVERIFY_FAILURE(written);
        else
            QVERIFY_RESULT(written);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (small) {
            QVERIFY2(written.error().contains(QDir::toNativeSeparators(target) + QLatin1String(" could not be written")),
                     qPrintable(written.error()));
            // The five-byte older content survives a failed export.
            QCOMPARE(file.readAll(), QByteArray("older"));
            // Only document.pdf remains, hidden files included, so a failed export leaves nothing
            // else behind.
            QCOMPARE(QDir(place).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("document.pdf")});
        } else {
            QString error;
            const QStringList pages = TestSupport::pdfPages(target, &error);
            QVERIFY2(pages.size() > 1, qPrintable(error));
            // "400" on the pages shows the whole document, to its last line, was written.
            QVERIFY(pages.join(QLatin1Char('\n')).contains(QLatin1String("400")));
        }
    }

    void exportPdfAsksForAName()
    {
        QTextDocument document;
        document.setHtml(numberedLines(3));
        TextPrinter printer;
        const QString chosen = dir.filePath(QStringLiteral("chosen"));
        QString title;
        TestSupport::answerNextModal([&](QWidget *modal) {
            title = modal->windowTitle();
            TestSupport::acceptFileDialog(modal, chosen);
        });
        // The target does not exist, so the export asks for a name. The dialog answer picks
        // `chosen`, which has no suffix.
        printer.exportPdf(&document, QString(), dir.filePath(QStringLiteral("missing.pdf")));
        QVERIFY(TestSupport::allModalsAnswered());
        QCOMPARE(title, QStringLiteral("Export PDF"));
        QVERIFY(QFile::exists(chosen + QStringLiteral(".pdf")));
        // ".pdf" is appended to a chosen name without a suffix, and nothing is written under the
        // bare name.
        QVERIFY(!QFile::exists(chosen));
        QCOMPARE(TestSupport::pdfPages(chosen + QStringLiteral(".pdf")).size(), 1);

        // Cancelling writes nothing.
        TestSupport::answerNextModal([](QWidget *modal) { TestSupport::rejectDialog(modal); });
        // A caption is given this time, and the rejected dialog leaves no file at either path.
        printer.exportPdf(&document, QStringLiteral("Save it"), dir.filePath(QStringLiteral("never.pdf")));
        QVERIFY(TestSupport::allModalsAnswered());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("never.pdf"))));
    }

    // The preview's print action hands its printer to the slot; a printer of
    // our own set up as a print dialog would leave it shows the page sequence.
    void printedPageSequence_data()
    {
        QTest::addColumn<QString>("ranges"); // as typed into the print dialog; empty for all pages
        QTest::addColumn<bool>("lastFirst");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<QStringList>("sequence");
        QTest::newRow("all pages") << "" << false << 1 << false << numbers(1, 6);
        QTest::newRow("range") << "2-4" << false << 1 << false << QStringList{"2", "3", "4"};
        QTest::newRow("range last page first") << "2-4" << true << 1 << false << QStringList{"4", "3", "2"};
        QTest::newRow("all last page first") << "" << true << 1 << false << QStringList{"6", "5", "4", "3", "2", "1"};
        QTest::newRow("two copies collated") << "1-2" << false << 2 << true << QStringList{"1", "1", "2", "2"};
        QTest::newRow("two copies uncollated") << "1-2" << false << 2 << false << QStringList{"1", "2", "1", "2"};
        // Page 7 of a six-page document is still printed, with only its bands.
        QTest::newRow("beyond the last page") << "7" << false << 1 << false << QStringList{"7"};
        QTest::newRow("pages with a gap") << "1-2,5" << false << 1 << false << QStringList{"1", "2", "5"};
        QTest::newRow("pages with a gap, last first") << "1,4-5" << true << 1 << false << QStringList{"5", "4", "1"};
    }
    void printedPageSequence()
    {
        QFETCH(QString, ranges);
        QFETCH(bool, lastFirst);
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(QStringList, sequence);

        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        printer.setFooterText(QStringLiteral("<p>&page;</p>"));
        QTextDocument document;
        document.setHtml(numberedLines(180));
        // Under main-window settings, 180 lines fill exactly six pages, which the rows' sequences
        // rely on.
        QCOMPARE(expectedPages(printer, document), 6);
        const QString referencePdf = dir.filePath(QStringLiteral("reference.pdf"));
        // Creating the file first keeps the reference export from opening a file dialog.
        QFile(referencePdf).open(QIODevice::WriteOnly);
        printer.exportPdf(&document, QString(), referencePdf);
        const QStringList reference = TestSupport::pdfPages(referencePdf);
        QCOMPARE(TestSupport::lastLines(reference), numbers(1, 6));

        const QString target = dir.filePath(QStringLiteral("sequence.pdf"));
        // An earlier row's output is removed, so the pages read below come from this row alone.
        QFile::remove(target);
        int previewPages = 0;
        QString title;
        TestSupport::answerNextModal([&](QWidget *modal) {
            title = modal->windowTitle();
            if (auto *preview = qobject_cast<ReportPreviewDialog *>(modal))
                previewPages = preview->pageCount();
            QPrinter out(QPrinter::HighResolution);
            TestSupport::setUpPdfPrinter(out, target, ranges, copies, collate);
            out.setPageOrder(lastFirst ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
            // The preview's print slot is called directly with the test's own PDF printer,
            // standing in for the preview's print action. Rejecting the dialog afterwards closes
            // the preview.
            QVERIFY(QMetaObject::invokeMethod(&printer, "print", Qt::DirectConnection, Q_ARG(QPrinter *, &out)));
            TestSupport::rejectDialog(modal);
        });
        printer.preview(&document, QStringLiteral("Sequence"));
        QVERIFY(TestSupport::allModalsAnswered());
        QCOMPARE(title, QStringLiteral("Sequence"));
        QCOMPARE(previewPages, 6);

        const QStringList pages = TestSupport::pdfPages(target);
        QCOMPARE(TestSupport::lastLines(pages), sequence);
        for (int i = 0; i < pages.size(); ++i) {
            const int number = sequence.at(i).toInt();
            // Each printed page must read the same as the reference page with that number, so
            // order, copies and collation change nothing on a page.
            if (number <= reference.size())
                QCOMPARE(pages.at(i), reference.at(number - 1));
            else // past the document's end: only its header and footer
                QVERIFY(!pages.at(i).contains(QLatin1String("Line ")));
        }
    }

    void printDialogCancelledPrintsNothing_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        // Without a caption the print dialog is titled "Print Document".
        QTest::newRow("default title") << QString() << "Print Document";
        QTest::newRow("caption") << "Inventory" << "Inventory";
    }
    void printDialogCancelledPrintsNothing()
    {
        QFETCH(QString, caption);
        QFETCH(QString, title);
        TextPrinter printer;
        QTextDocument document;
        document.setHtml(numberedLines(2));
        QString shown;
        bool printDialog = false;
        TestSupport::answerNextModal([&](QWidget *modal) {
            shown = modal->windowTitle();
            printDialog = qobject_cast<QPrintDialog *>(modal) != nullptr;
            TestSupport::rejectDialog(modal);
        });
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        printer.printDocument(&document, caption);
        QVERIFY(TestSupport::allModalsAnswered());
        QVERIFY(printDialog);
        QCOMPARE(shown, title);
        // Rejecting the print dialog leaves the directory's files as they were.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    void previewWithoutPrinterUsesPdf()
    {
        TextPrinter printer;
        QTextDocument document;
        document.setHtml(numberedLines(2));
        QString title;
        QRect geometry;
        QPrinter::OutputFormat format = QPrinter::NativeFormat;
        // Run twice to show that a second preview is again PDF-based and titled the same.
        for (int run = 0; run < 2; ++run) {
            TestSupport::answerNextModal([&](QWidget *modal) {
                title = modal->windowTitle();
                geometry = modal->geometry();
                if (auto *dialog = qobject_cast<ReportPreviewDialog *>(modal))
                    format = dialog->printer()->outputFormat();
                TestSupport::rejectDialog(modal);
            });
            printer.preview(&document);
            QVERIFY(TestSupport::allModalsAnswered());
            QCOMPARE(title, QStringLiteral("Print Preview"));
            QCOMPARE(format, QPrinter::PdfFormat);
        }
        // The preview is placed 50 px inside every edge of the primary screen.
        QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(geometry.left(), 50);
        QCOMPARE(geometry.top(), 50);
        QCOMPARE(geometry.right(), screen.right() - 50);
        QCOMPARE(geometry.bottom(), screen.bottom() - 50);
    }
};

// The moc output is included here because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTextPrinter)
#include "test_textprinter.moc"
