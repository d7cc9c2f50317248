/*
 * Shows a report in a Qt PDF view, read from a temporary PDF that the supplied PageWriter writes.
 * Toolbar controls cover navigation, zoom, the two fit modes, single or continuous pages,
 * orientation, page setup and printing. showPages writes a new temporary file, reads it back and
 * checks its page count before swapping it in, so a failed write keeps the pages already shown. A
 * layout change goes through relayout, which puts the printer's old layout back when the write
 * fails. The page box, the zoom box and the checked actions follow the view through
 * currentPageChanged, showZoom and updateControls.
 */
#include "gui/reports/reportpreviewdialog.h"

#include "reports/pdffile.h"
#include "common/logging.h"
#include "gui/reports/pdfreading.h"
#include "reports/reporthtml.h"
#include "ui_reportpreviewdialog.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryFile>

namespace {

// All pages in one column are laid out by measuring every page, a few
// kilobytes and a tenth of a millisecond each, on the window's thread: a
// longer report is shown a page at a time.
constexpr int continuousPagesAtMost = 500;

// Each step of Zoom in or Zoom out, and the steps the zoom box offers.
constexpr double zoomStep = 1.1;
// Percentages listed in the zoom box; choosing one goes through zoomEdited like a typed value.
const double zoomSteps[] = {12.5, 25, 50, 75, 100, 125, 150, 200, 400, 800};

// Rounds to one decimal: a factor of 1.2353 gives 1235.3, which rounds to 1235 and shows as
// "123.5%".
QString percent(double zoom)
{
    return QString::number(qRound(zoom * 1000) / 10.0) + QLatin1Char('%');
}

} // namespace

// The printer stays owned by the caller. The two callbacks write the preview file and print, so
// the dialog itself holds no report content.
ReportPreviewDialog::ReportPreviewDialog(QPrinter *printer, PageWriter writePages, PagePrinter printPages, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ReportPreviewDialog>())
    , m_printer(printer)
    , write(std::move(writePages))
    , print(std::move(printPages))
{
    ui->setupUi(this);
    // The dialog opens in continuous mode and fit-to-width, and the default checked actions in
    // setUpActions match this.
    ui->pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    ui->pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    ui->pdfView->setPageSpacing(10);
    ui->pdfView->setDocumentMargins(QMargins(10, 10, 10, 10));
    setUpActions();
    connect(ui->pdfView->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            &ReportPreviewDialog::currentPageChanged);
    connect(ui->pdfView, &QPdfView::zoomFactorChanged, this, &ReportPreviewDialog::showZoom);
    updateControls();
}

ReportPreviewDialog::~ReportPreviewDialog()
{
    // The view lets go of the document, and the document of the file, before the file goes.
    ui->pdfView->setDocument(nullptr);
    delete document;
}

// Gives each action a theme icon, falling back to Qt's bundled images; groups the exclusive
// actions; and adds the zoom box, page box and page count label to the toolbar.
void ReportPreviewDialog::setUpActions()
{
    // Qt's own print preview icons, so the tools look as they always did.
    const QString images = QStringLiteral(":/qt-project.org/dialogs/qprintpreviewdialog/images/");
    const struct {
        QAction *action;
        const char *theme;
        const char *image;
    } icons[] = {
        {ui->fitWidthAction, "zoom-fit-width", "zoom-fit-width"}, {ui->fitPageAction, "zoom-fit-best", "zoom-fit-page"},
        {ui->zoomInAction, "zoom-in", "zoom-in"},            {ui->zoomOutAction, "zoom-out", "zoom-out"},
        {ui->portraitAction, "layout-portrait", "layout-portrait"},
        {ui->landscapeAction, "layout-landscape", "layout-landscape"},
        {ui->firstPageAction, "go-first", "go-first"},       {ui->prevPageAction, "go-previous", "go-previous"},
        {ui->nextPageAction, "go-next", "go-next"},          {ui->lastPageAction, "go-last", "go-last"},
        {ui->singlePageAction, "view-pages-single", "view-pages-single"},
        {ui->allPagesAction, "view-pages-continuous", "view-pages-overview"},
        {ui->pageSetupAction, "document-page-setup", "page-setup"}, {ui->printAction, "document-print", "printer"},
    };
    // Only image files that exist are added, so the fallback icon may be empty when Qt's resources
    // lack them.
    for (const auto &icon : icons) {
        QIcon own;
        for (const char *size : {"-24.png", "-32.png"}) {
            const QString path = images + QLatin1String(icon.image) + QLatin1String(size);
            if (QFile::exists(path))
                own.addFile(path);
        }
        icon.action->setIcon(QIcon::fromTheme(QLatin1String(icon.theme), own));
    }

    const struct {
        QAction *first;
        QAction *second;
    } groups[] = {{ui->fitWidthAction, ui->fitPageAction},
                  {ui->portraitAction, ui->landscapeAction},
                  {ui->singlePageAction, ui->allPagesAction}};
    // Each pair is exclusive, so checking one of the pair unchecks the other.
    for (const auto &pair : groups) {
        auto *group = new QActionGroup(this);
        group->addAction(pair.first);
        group->addAction(pair.second);
    }
    // Zooming leaves both fit modes.
    ui->fitWidthAction->actionGroup()->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    ui->fitWidthAction->setChecked(true);
    ui->allPagesAction->setChecked(true);

    zoomCombo = new QComboBox(this);
    zoomCombo->setObjectName(QStringLiteral("zoomCombo"));
    // The box is editable, so any zoom can be typed. NoInsert keeps typed values out of the list
    // of steps.
    zoomCombo->setEditable(true);
    zoomCombo->setInsertPolicy(QComboBox::NoInsert);
    zoomCombo->setMinimumContentsLength(7); // "1234.5%"
    zoomCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (double step : zoomSteps)
        zoomCombo->addItem(QString::number(step) + QLatin1Char('%'));
    // Accepts up to four digits, an optional single decimal and an optional percent sign, such as
    // "150", "87.5%" or "1234.5%".
    zoomCombo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{1,4}(\\.\\d)?%?$")), zoomCombo));
    ui->toolBar->insertWidget(ui->zoomOutAction, zoomCombo);
    connect(zoomCombo, &QComboBox::textActivated, this, &ReportPreviewDialog::zoomEdited);
    // Enter in the edit applies the typed value, and choosing a listed step applies it too.
    connect(zoomCombo->lineEdit(), &QLineEdit::returnPressed, this, &ReportPreviewDialog::zoomEdited);

    pageEdit = new QLineEdit(this);
    pageEdit->setObjectName(QStringLiteral("pageEdit"));
    pageEdit->setAlignment(Qt::AlignRight);
    // The range starts as 1 to 1 and is reset in showPages to the page count of each new document.
    pageRange = new QIntValidator(1, 1, pageEdit);
    pageEdit->setValidator(pageRange);
    pageEdit->setMaximumWidth(pageEdit->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    pageCountLabel = new QLabel(this);
    pageCountLabel->setObjectName(QStringLiteral("pageCountLabel"));
    ui->toolBar->insertWidget(ui->nextPageAction, pageEdit);
    ui->toolBar->insertWidget(ui->nextPageAction, pageCountLabel);
    connect(pageEdit, &QLineEdit::editingFinished, this, &ReportPreviewDialog::pageEdited);

    // The bounds are checked in goToPage, so Previous on page 1 or Next on the last page does
    // nothing.
    connect(ui->firstPageAction, &QAction::triggered, this, [this] { goToPage(1); });
    connect(ui->prevPageAction, &QAction::triggered, this, [this] { goToPage(currentPage() - 1); });
    connect(ui->nextPageAction, &QAction::triggered, this, [this] { goToPage(currentPage() + 1); });
    connect(ui->lastPageAction, &QAction::triggered, this, [this] { goToPage(pageCount()); });
    connect(ui->zoomInAction, &QAction::triggered, this, [this] { zoomBy(zoomStep); });
    connect(ui->zoomOutAction, &QAction::triggered, this, [this] { zoomBy(1 / zoomStep); });
    connect(ui->fitWidthAction, &QAction::triggered, this, [this] { setFit(int(QPdfView::ZoomMode::FitToWidth)); });
    connect(ui->fitPageAction, &QAction::triggered, this, [this] { setFit(int(QPdfView::ZoomMode::FitInView)); });
    connect(ui->singlePageAction, &QAction::triggered, this,
            [this] { setPageMode(int(QPdfView::PageMode::SinglePage)); });
    connect(ui->allPagesAction, &QAction::triggered, this, [this] { setPageMode(int(QPdfView::PageMode::MultiPage)); });
    connect(ui->portraitAction, &QAction::triggered, this, [this] { setOrientation(QPageLayout::Portrait); });
    connect(ui->landscapeAction, &QAction::triggered, this, [this] { setOrientation(QPageLayout::Landscape); });
    connect(ui->pageSetupAction, &QAction::triggered, this, &ReportPreviewDialog::pageSetup);
    connect(ui->printAction, &QAction::triggered, this, &ReportPreviewDialog::printPages);
}

Result ReportPreviewDialog::showPages(PrintedPages &printed)
{
    // Nothing in the preview answers while its pages are written and read:
    // the window goes on painting meanwhile.
    setEnabled(false);
    const auto enable = qScopeGuard([this] { setEnabled(true); });
    // A fresh temporary file for each write. The old one stays until the new pages have been read
    // and checked.
    auto next = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/hoardwell-preview-XXXXXX.pdf"));
    if (!next->open()) {
        return Result::failure(tr("The preview could not be written in %1: %2")
                                   .arg(QDir::toNativeSeparators(QDir::tempPath()), next->errorString()));
    }
    next->close(); // the printer writes it by its name
    // The writer fills printed.count, which is checked below against the pages read back.
    const Result run = write(next->fileName(), printed);
    if (!run)
        return run; // the pages shown stay, the new file goes

    QElapsedTimer clock;
    clock.start();
    // The document is parented to the dialog, and it is deleted below or when it is replaced.
    QPdfDocument *pages = Reports::readPdf(next->fileName(), this);
    qCDebug(lcReports) << "preview of" << pages->pageCount() << "pages read in" << clock.elapsed() << "ms";
    // A full disk cuts the file short, and its reader may mend what is left.
    if (pages->status() != QPdfDocument::Status::Ready || pages->pageCount() != printed.count) {
        delete pages;
        return Result::failure(tr("The preview could not be written in %1: the file was not complete.")
                                   .arg(QDir::toNativeSeparators(QDir::tempPath())));
    }
    // Remembered before the new document replaces the old one, so the same page number is shown
    // again after a relayout.
    const int page = currentPage();
    const bool continuous = pages->pageCount() <= continuousPagesAtMost;
    ui->allPagesAction->setEnabled(continuous);
    ui->allPagesAction->setToolTip(continuous ? ui->allPagesAction->text()
                                              : tr("A report of more than %1 pages is shown a page at a time.")
                                                    .arg(continuousPagesAtMost));
    if (!continuous && ui->allPagesAction->isChecked()) {
        // Before the view meets the pages, so it never measures them all.
        ui->singlePageAction->setChecked(true);
        ui->pdfView->setPageMode(QPdfView::PageMode::SinglePage);
    }
    clock.restart();
    // The view switches to the new document before the old one is deleted, so the view never holds
    // a deleted document.
    ui->pdfView->setDocument(pages);
    qCDebug(lcReports) << "preview laid out in" << clock.elapsed() << "ms";
    // The old document is deleted before the file it was read from, since assigning file destroys
    // the previous temporary file.
    delete document;
    document = pages;
    file = std::move(next);
    // The upper bound is at least 1, so the validator keeps a valid range when there are no pages.
    pageRange->setRange(1, qMax(1, pageCount()));
    pageCountLabel->setText(QStringLiteral(" / %1 ").arg(pageCount()));
    // Clamped, so a layout that yields fewer pages lands on the new last page. On the first call
    // the navigator reports page 1.
    goToPage(qMin(page, pageCount()));
    updateControls();
    showZoom();
    return run;
}

void ReportPreviewDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    showZoom(); // a fit mode zooms with the window
}

// The viewport has its real size only once the dialog is shown, so a fit-mode zoom can be measured
// only then.
void ReportPreviewDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    showZoom();
}

int ReportPreviewDialog::pageCount() const
{
    // Zero before the first successful showPages.
    return document ? document->pageCount() : 0;
}

int ReportPreviewDialog::currentPage() const
{
    // The navigator counts from 0; the dialog counts from 1.
    return ui->pdfView->pageNavigator()->currentPage() + 1;
}

QString ReportPreviewDialog::pdfFileName() const
{
    return file ? file->fileName() : QString();
}

QPdfView *ReportPreviewDialog::view() const
{
    return ui->pdfView;
}

void ReportPreviewDialog::goToPage(int page)
{
    // Page numbers outside 1 to pageCount are ignored, and with no document every page number is
    // ignored.
    if (page < 1 || page > pageCount())
        return;
    // The current zoom factor is passed through, so jumping does not change the zoom.
    ui->pdfView->pageNavigator()->jump(page - 1, QPointF(), ui->pdfView->zoomFactor());
    // Updates the page box and the navigation actions at once, without waiting for the navigator's
    // signal.
    currentPageChanged();
}

void ReportPreviewDialog::pageEdited()
{
    // Text that is not a number is skipped, and the box is then reset to the current page.
    bool ok = false;
    const int page = pageEdit->text().toInt(&ok);
    if (ok)
        goToPage(page);
    currentPageChanged(); // shows the page again after a number out of range
}

void ReportPreviewDialog::currentPageChanged()
{
    pageEdit->setText(QString::number(currentPage()));
    updateControls();
}

double ReportPreviewDialog::shownZoom() const
{
    const QPdfView *view = ui->pdfView;
    // In a custom zoom, or with no pages, the view's own factor is the zoom shown.
    if (view->zoomMode() == QPdfView::ZoomMode::Custom || pageCount() == 0)
        return view->zoomFactor();
    // As the view sizes a page in a fit mode.
    const double dotsPerPoint = view->screen() ? view->screen()->logicalDotsPerInch() / 72.0 : 96.0 / 72.0;
    const QSizeF page = document->pagePointSize(currentPage() - 1) * dotsPerPoint;
    const QMargins margins = view->documentMargins();
    const QSize room = view->viewport()->size() - QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (page.isEmpty())
        return view->zoomFactor();
    // Fit-in-view takes the smaller of the width ratio and the height ratio, so the whole page
    // fits.
    const double toWidth = room.width() / page.width();
    return view->zoomMode() == QPdfView::ZoomMode::FitToWidth ? toWidth : qMin(toWidth, room.height() / page.height());
}

void ReportPreviewDialog::zoomBy(double factor)
{
    const double zoom = shownZoom() * factor;
    // Any zoom step leaves both fit modes. This works because the fit group is ExclusiveOptional,
    // which allows both actions to be unchecked.
    ui->fitWidthAction->setChecked(false);
    ui->fitPageAction->setChecked(false);
    ui->pdfView->setZoomMode(QPdfView::ZoomMode::Custom);
    ui->pdfView->setZoomFactor(zoom);
    showZoom();
}

void ReportPreviewDialog::zoomEdited()
{
    QString text = zoomCombo->currentText();
    text.remove(QLatin1Char('%'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value <= 0)
        return showZoom();
    // zoomBy multiplies by the shown zoom, so dividing by it first reaches the typed value: "150%"
    // becomes 1.5 whatever the zoom was before. A value of zero, or one that does not parse, only
    // restores the box's text.
    zoomBy(value / 100 / shownZoom());
}

void ReportPreviewDialog::setFit(int mode)
{
    // The view computes the fit itself; the box then shows the zoom that results.
    ui->pdfView->setZoomMode(QPdfView::ZoomMode(mode));
    showZoom();
}

void ReportPreviewDialog::showZoom()
{
    zoomCombo->setEditText(percent(shownZoom()));
}

void ReportPreviewDialog::setPageMode(int mode)
{
    const int page = currentPage();
    // Changing the page mode moves the view, so the page shown before is jumped to again.
    ui->pdfView->setPageMode(QPdfView::PageMode(mode));
    goToPage(page);
}

void ReportPreviewDialog::relayout(const QPageLayout &layout)
{
    // Kept so that a failed or cancelled write can put the old layout back.
    const QPageLayout before = m_printer->pageLayout();
    m_printer->setPageLayout(layout);
    PrintedPages printed;
    const Result run = showPages(printed);
    if (!run) {
        m_printer->setPageLayout(before);
        // A cancel shows no message; other failures are shown in a warning box.
        if (run.kind() != Result::Cancelled)
            showFailure(run);
    }
    // Triggering an orientation action has already checked it. After a failure this checks the
    // action that matches the printer's restored orientation again.
    updateControls();
}

void ReportPreviewDialog::setOrientation(QPageLayout::Orientation orientation)
{
    // The same orientation writes nothing again.
    if (m_printer->pageLayout().orientation() == orientation)
        return;
    QPageLayout layout = m_printer->pageLayout();
    layout.setOrientation(orientation);
    relayout(layout);
}

void ReportPreviewDialog::pageSetup()
{
    const QPageLayout before = m_printer->pageLayout();
    QPageSetupDialog dialog(m_printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog has set the printer's layout already; the pages follow it.
    const QPageLayout chosen = m_printer->pageLayout();
    // The dialog has already changed the printer. Restoring the old layout first lets relayout put
    // it back if the new one fails.
    m_printer->setPageLayout(before);
    relayout(chosen);
}

void ReportPreviewDialog::printPages()
{
    // A printer in PDF format, as set up when no printer is installed, exports the pages shown
    // instead of opening a print dialog.
    if (m_printer->outputFormat() != QPrinter::NativeFormat)
        return printToFile();
    QPrintDialog dialog(m_printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintedPages printed;
    const Result run = print(printed);
    if (run.kind() == Result::Cancelled)
        return;
    if (!run)
        return showFailure(run);
    // A finished print closes the preview.
    accept();
}

void ReportPreviewDialog::printToFile()
{
    // Starts at the printer's last output file name, which is set below so the next export starts
    // there.
    QString name = QFileDialog::getSaveFileName(this, tr("Export to PDF"), m_printer->outputFileName(),
                                                QStringLiteral("*.pdf"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1String(".pdf");
    m_printer->setOutputFileName(name);
    const QString shown = pdfFileName();
    // Copies the file shown instead of painting the pages again, so the export has exactly the
    // pages in the preview.
    const Result run =
        Reports::writeReplacing(name, [&shown](const QString &partial) { return Reports::copyInto(shown, partial); });
    if (!run)
        return showFailure(run);
    accept();
}

void ReportPreviewDialog::showFailure(const Result &result)
{
    QMessageBox::warning(this, windowTitle(), result.error());
}

void ReportPreviewDialog::updateControls()
{
    // With no pages, page is 1 and count is 0, so all four navigation actions are disabled.
    const int page = currentPage();
    const int count = pageCount();
    ui->firstPageAction->setEnabled(page > 1);
    ui->prevPageAction->setEnabled(page > 1);
    ui->nextPageAction->setEnabled(page < count);
    ui->lastPageAction->setEnabled(page < count);
    const bool portrait = m_printer->pageLayout().orientation() == QPageLayout::Portrait;
    ui->portraitAction->setChecked(portrait);
    ui->landscapeAction->setChecked(!portrait);
}
