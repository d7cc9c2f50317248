#pragma once

#include <QString>

class QObject;
class QPdfDocument;

namespace Reports {

// The PDF file `fileName`, read on a worker while the caller's window goes
// on painting (no user input meanwhile): the index of a file of 80,000 pages
// takes most of a second. Its status says whether it could be read; it
// belongs to `parent`.
QPdfDocument *readPdf(const QString &fileName, QObject *parent);

} // namespace Reports
