#pragma once

#include <QString>
#include <functional>

class QProgressDialog;
class QWidget;

// The window-modal progress dialog of a long file operation over `parent`.
// It appears only once the work has taken long enough to be noticed, so a
// small file shows nothing. An empty `cancelText` offers no Cancel;
// `maximum` 0 shows a busy bar. The caller deletes it when the work ends.
QProgressDialog *newProgressDialog(QWidget *parent, const QString &title, const QString &label,
                                   const QString &cancelText = QString(), int maximum = 0);

// Runs `work` off the GUI thread (see runOffThread) under such a dialog,
// without Cancel, and returns when it has ended.
void runShowingProgress(QWidget *parent, const QString &title, const QString &label,
                        const std::function<void()> &work);
