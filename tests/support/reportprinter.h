#pragma once

#include "common/constants.h"
#include "reports/textprinter.h"

#include <QPageSize>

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

} // namespace TestSupport
