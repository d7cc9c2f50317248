#include "reports/pdffile.h"

#include "common/atomicfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Reports {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Reports", text);
}

} // namespace

Result writeReplacing(const QString &target, const std::function<Result(const QString &partial)> &write)
{
    // The writer's own failure (a cancel included) is told as it is; a step
    // of the replace that fails is told with the file's name.
    Result written;
    const Result replaced = AtomicFile::replace(target, [&](int, const QString &partial) {
        written = write(partial);
        return written;
    });
    if (!written)
        return written;
    if (!replaced)
        return Result::failure(replaced.kind(),
                               tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(target), replaced.error()));
    return written;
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
