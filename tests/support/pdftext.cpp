#include "support/pdftext.h"

#include <QProcess>

namespace TestSupport {

QStringList pdfPages(const QString &pdfPath, QString *error)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pdftotext failed: ") + tool.errorString() + QLatin1Char(' ')
                + QString::fromLocal8Bit(tool.readAllStandardError());
        return {};
    }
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
        while (!rows.isEmpty() && rows.last().trimmed().isEmpty())
            rows.removeLast();
        lines << (rows.isEmpty() ? QString() : rows.last().trimmed());
    }
    return lines;
}

} // namespace TestSupport
