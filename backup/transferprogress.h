#pragma once

#include <QtGlobal>

// A transfer's progress as a value for a progress bar of 0..scale, right for
// any size (bars take int, files pass 2 GB).
constexpr int transferProgressScale = 1000;

constexpr int scaledTransferProgress(qint64 done, qint64 total, int scale = transferProgressScale)
{
    if (total <= 0)
        return 0;
    if (done >= total)
        return scale;
    if (done <= 0)
        return 0;
    // Split to stay inside 64 bits: done * scale would overflow near 9.2e15 bytes.
    return int((done / total) * scale + (done % total) * scale / total);
}
