#pragma once

#include "common/constants.h"
#include "gui/reports/textprinter.h"

#include <QPageRanges>
#include <QPageSize>
#include <QPrinter>

namespace TestSupport {

// A printer set up as the main window sets up its own for the built-in
// reports, on A4 paper whatever the machine's locale. Header-only: only
// targets that link the widget library include it.
inline void configureAsTheMainWindow(TextPrinter &printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setHeaderSize(10);
    printer.setFooterSize(10);
    printer.setDateFormat(QStringLiteral("MMMM dd yyyy"));
    printer.setHeaderText(Hoardwell::printHeaderTemplate.arg(QString()));
    printer.setFooterText(Hoardwell::printFooterTemplate);
}

// A high-resolution A4 printer writing a PDF, set up as the print dialog
// leaves it for `ranges` (as typed there; empty for every page) and `copies`.
inline void setUpPdfPrinter(QPrinter &out, const QString &fileName, const QString &ranges, int copies, bool collate)
{
    out.setFullPage(true);
    out.setPageSize(QPageSize(QPageSize::A4));
    out.setOutputFormat(QPrinter::PdfFormat);
    out.setOutputFileName(fileName);
    out.setPageRanges(QPageRanges::fromString(ranges));
    out.setCopyCount(copies);
    out.setCollateCopies(collate);
}

} // namespace TestSupport
