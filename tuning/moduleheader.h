// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A configuration as the touch module's own configuration header spells it:
// the macros that set its mode, key count, debounce, reference levels and
// touch differences, ready to paste into the firmware's build (each one is
// #ifndef-guarded there, so these lines, seen first, take its place).

#include "common/result.h"
#include "tuneconfig.h"

#include <QStringList>

namespace tuning {

// "#define NW6P040_TSC_NUM 4" and the like, one macro a line, in the
// header's order; the touch differences of the configured keys only.
QStringList moduleHeaderLines(const TuneConfig &config);

// The parameters those lines set, read back from text: the lines above or
// the module's own configuration header (its #ifndef guards, comments and
// other macros are passed over). Each macro found replaces its field of
// *config; the others are left as they are. Fails, leaving *config alone,
// with one line saying why: no such macro in the text, or a value that is
// not a number or out of the module's range (line number and macro named).
Result<QString> readModuleHeader(const QString &text, TuneConfig *config);

} // namespace tuning
