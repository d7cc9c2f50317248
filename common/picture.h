#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Stored item pictures as they are shown on a screen.
namespace Picture {

// Decodes stored picture bytes to at most `bound` (the aspect ratio kept; a
// smaller picture keeps its size), so that a 4000 x 3000 phone photo shown
// on a screen is not kept at 48 MB. The image is in a format that scales
// quickly. A null image for bytes that do not decode.
QImage decodeWithin(const QByteArray &bytes, const QSize &bound);

} // namespace Picture
