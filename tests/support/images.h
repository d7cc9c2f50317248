#pragma once

#include <QByteArray>
#include <QSize>
#include <Qt>

namespace TestSupport {

// A plain image of `size` filled with `colour`, as PNG file bytes.
QByteArray pngBytes(const QSize &size, Qt::GlobalColor colour = Qt::red);

} // namespace TestSupport
