#pragma once

// What a run of the printer painted; whether it failed is the run's Result.
// A cancelled run is a failure of kind Result::Cancelled: nothing to tell
// the user, and its pages are not to be used.
struct PrintedPages {
    int count = 0;
};
