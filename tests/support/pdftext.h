#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

// The text of each page of a PDF file, read back with poppler's pdftotext
// (layout kept). Empty when the tool fails; `error` says why.
QStringList pdfPages(const QString &pdfPath, QString *error = nullptr);

// The page numbers printed in the footers: the last non-blank line of each page.
QStringList lastLines(const QStringList &pages);

} // namespace TestSupport
