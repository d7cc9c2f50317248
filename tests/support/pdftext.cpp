/*
 * Runs poppler's pdftotext and pdfimages as child processes and turns their output into page
 * texts, footer lines, image sizes and images. Each run waits at most 60 seconds. If a tool fails,
 * times out or exits non-zero, the result is an empty list; pdfPages and pdfImages then also fill
 * error with the tool's error string and its stderr.
 */
#include "support/pdftext.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace TestSupport {

QStringList pdfPages(const QString &pdfPath, QString *error)
{
    QProcess tool;
    // The output file "-" makes pdftotext write to stdout, which is read below.
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pdftotext failed: ") + tool.errorString() + QLatin1Char(' ')
                + QString::fromLocal8Bit(tool.readAllStandardError());
        return {};
    }
    // For two pages, output "A\fB\f" splits into "A", "B" and "", and the trailing empty piece is
    // dropped just below.
    QStringList pages = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // pdftotext ends every page, the last too, with a form feed
    return pages;
}

QStringList lastLines(const QStringList &pages)
{
    QStringList lines;
    for (const QString &page : pages) {
        QStringList rows = page.split(QLatin1Char('\n'));
        // Trailing blank rows are removed so that the last row is the footer. A blank page still
        // adds an empty string, which keeps one entry per page in step with page numbers.
        while (!rows.isEmpty() && rows.last().trimmed().isEmpty())
            rows.removeLast();
        lines << (rows.isEmpty() ? QString() : rows.last().trimmed());
    }
    return lines;
}

QList<QSize> pdfImageSizes(const QString &pdfPath)
{
    QProcess tool;
    tool.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfPath});
    QList<QSize> sizes;
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return sizes;
    // Two heading lines, then "page num type width height ..." per image.
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The trailing empty line left by split has a single cell, so the size check skips it.
    for (const QString &line : lines.mid(2)) {
        const QStringList cells = line.simplified().split(QLatin1Char(' '));
        // Rows of type smask are skipped, so only real images are counted. The cells are page,
        // num, type, width, height, so width is cell 3 and height is cell 4.
        if (cells.size() > 4 && cells.at(2) != QLatin1String("smask"))
            sizes << QSize(cells.at(3).toInt(), cells.at(4).toInt());
    }
    return sizes;
}

QList<QImage> pdfImages(const QString &pdfPath, QString *error)
{
    QList<QImage> images;
    // The QTemporaryDir deletes the extracted PNGs when it goes out of scope; each QImage has
    // loaded its file by then.
    QTemporaryDir out;
    QProcess tool;
    tool.start(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdfPath, out.filePath(QStringLiteral("image"))});
    if (!out.isValid() || !tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pdfimages failed: ") + tool.errorString() + QLatin1Char(' ')
                + QString::fromLocal8Bit(tool.readAllStandardError());
        return images;
    }
    // image-000.png, image-001.png ... in page order.
    const QStringList files = QDir(out.path()).entryList({QStringLiteral("image-*.png")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        images << QImage(out.filePath(file));
    // The error is also set when the tool succeeds but writes no image.
    if (error && images.isEmpty())
        *error = QStringLiteral("no image in ") + pdfPath;
    return images;
}

} // namespace TestSupport
