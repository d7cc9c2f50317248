#pragma once

#include "reports/printrun.h"

#include <QString>

#include <functional>

namespace Reports {

// Writes `target` by way of a partial file beside it, which `write` fills
// (given its name); only a completed write takes the target's place
// (AtomicFile::replace), so a cancelled or failed one leaves no file and an
// older one untouched.
PrintRun writeReplacing(const QString &target, const std::function<PrintRun(const QString &partial)> &write);

// Copies `from` into the existing file `to`, every write checked.
Result copyInto(const QString &from, const QString &to);

} // namespace Reports
