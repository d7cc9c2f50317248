#pragma once

#include <functional>

// Runs `work` on a thread of its own while the calling thread's event loop
// goes on (painting, timers, queued signals) but takes no user input, so no
// click or key can start another command meanwhile. Returns once `work` has
// ended, even when the application is told to quit in between: `work` may
// use the caller's locals.
void runOffThread(const std::function<void()> &work);
