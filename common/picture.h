#pragma once

#include "common/result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <atomic>

// Stored item pictures as they are shown on a screen, and picture files as
// they are stored.
namespace Picture {

// Decodes stored picture bytes to at most `bound` (the aspect ratio kept; a
// smaller picture keeps its size), so that a 4000 x 3000 phone photo shown
// on a screen is not kept at 48 MB. The image is in a format that scales
// quickly. A null image for bytes that do not decode.
QImage decodeWithin(const QByteArray &bytes, const QSize &bound);

// The stored form of a picture file: PNG bytes of the whole picture.
struct StoredForm {
    Result result;
    QByteArray png; // empty on failure
};

// Decodes picture file bytes in full and writes them as PNG. For a phone's
// photo this takes seconds: run it off the window's thread. A failure says
// why (no picture, a picture too large to be held in memory, a write that
// failed). Once `stop` is set the work ends early, as a failure.
StoredForm storedForm(const QByteArray &fileBytes, const std::atomic_bool &stop);

} // namespace Picture
