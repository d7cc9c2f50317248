#include "reports/pdffile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace Reports {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Reports", text);
}

} // namespace

PrintRun writeReplacing(const QString &target, const std::function<PrintRun(const QString &partial)> &write)
{
    const QString shown = QDir::toNativeSeparators(target);
    QTemporaryFile partial(QFileInfo(target).absolutePath() + QStringLiteral("/.report-XXXXXX.pdf"));
    if (!partial.open())
        return PrintRun::failed(tr("%1 could not be written: %2").arg(shown, partial.errorString()));
    partial.close();
    PrintRun run = write(partial.fileName());
    if (!run.completed())
        return run;
    if (QFile::exists(target) && !QFile::remove(target))
        return PrintRun::failed(tr("%1 could not be replaced.").arg(shown));
    if (!QFile::rename(partial.fileName(), target))
        return PrintRun::failed(tr("%1 could not be written.").arg(shown));
    partial.setAutoRemove(false);
    return run;
}

Result copyInto(const QString &from, const QString &to)
{
    QFile source(from);
    QFile copy(to);
    const auto failed = [&source](const QFile &file) {
        const QString text = &file == &source ? tr("%1 could not be read: %2") : tr("%1 could not be written: %2");
        return Result::failure(text.arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    };
    if (!source.open(QIODevice::ReadOnly))
        return failed(source);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(copy);
    // In blocks: a long report's file takes tens of megabytes.
    QByteArray block;
    while (!(block = source.read(1 << 20)).isEmpty()) {
        if (copy.write(block) != block.size())
            return failed(copy);
    }
    if (source.error() != QFileDevice::NoError)
        return failed(source);
    // A full disk may show only when the last block leaves the buffer.
    if (!copy.flush())
        return failed(copy);
    copy.close();
    if (copy.error() != QFileDevice::NoError)
        return failed(copy);
    return Result::success();
}

} // namespace Reports
