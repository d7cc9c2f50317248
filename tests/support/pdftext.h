#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace TestSupport {

// The text of each page of a PDF file, read back with poppler's pdftotext
// (layout kept). Empty when the tool fails; `error` says why.
QStringList pdfPages(const QString &pdfPath, QString *error = nullptr);

// The page numbers printed in the footers: the last non-blank line of each page.
QStringList lastLines(const QStringList &pages);

// Pixel sizes of the images a PDF file holds, in page order (pdfimages -list).
QList<QSize> pdfImageSizes(const QString &pdfPath);

// The images a PDF file holds, in page order, as poppler's pdfimages
// extracts them. Empty when the tool fails; `error` says why.
QList<QImage> pdfImages(const QString &pdfPath, QString *error = nullptr);

} // namespace TestSupport
