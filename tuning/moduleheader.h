#pragma once
// A configuration as the touch module's own configuration header spells it:
// the macros that set its mode, key count, debounce, reference levels and
// touch differences, ready to paste into the firmware's build (each one is
// #ifndef-guarded there, so these lines, seen first, take its place).

#include "tuneconfig.h"

#include <QStringList>

namespace tuning {

// "#define NW6P040_TSC_NUM 4" and the like, one macro a line, in the
// header's order; the touch differences of the configured keys only.
QStringList moduleHeaderLines(const TuneConfig &config);

} // namespace tuning
