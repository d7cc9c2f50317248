#pragma once

#include "common/result.h"

#include <QString>

#include <functional>

namespace Reports {

// Writes `target` by way of a partial file beside it, which `write` fills
// (given its name); only a write that succeeded takes the target's place
// (AtomicFile::replace), so a cancelled or failed one leaves no file and an
// older one untouched.
Result writeReplacing(const QString &target, const std::function<Result(const QString &partial)> &write);

// Copies `from` into the existing file `to`, every write checked.
Result copyInto(const QString &from, const QString &to);

} // namespace Reports
