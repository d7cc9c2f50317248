#pragma once

#include "common/result.h"

// How a run of the printer ended: the pages it painted, or why it stopped.
// A cancelled run is no failure, but its pages are not to be used.
struct PrintRun {
    Result result;
    bool cancelled = false;
    int pages = 0;

    bool completed() const { return !cancelled && result.ok(); }
    static PrintRun failed(const QString &why) { return PrintRun{Result::failure(why), false, 0}; }
};
