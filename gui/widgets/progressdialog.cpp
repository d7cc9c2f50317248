#include "gui/widgets/progressdialog.h"

#include "common/offthread.h"

#include <QProgressDialog>
#include <memory>

namespace {

// Long enough that a quick save or copy shows no dialog at all.
constexpr int showAfterMs = 500;

} // namespace

QProgressDialog *newProgressDialog(QWidget *parent, const QString &title, const QString &label,
                                   const QString &cancelText, int maximum)
{
    auto *dialog = new QProgressDialog(label, cancelText, 0, maximum, parent);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    if (cancelText.isEmpty())
        dialog->setCancelButton(nullptr); // the work ends by itself
    dialog->setMinimumDuration(showAfterMs);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setValue(0); // starts the clock that shows it
    return dialog;
}

void runShowingProgress(QWidget *parent, const QString &title, const QString &label,
                        const std::function<void()> &work)
{
    const std::unique_ptr<QProgressDialog> dialog(newProgressDialog(parent, title, label));
    runOffThread(work);
}
