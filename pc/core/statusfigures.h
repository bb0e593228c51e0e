// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rules the status lines of a running capture share, in the window and in
// the command-line capture, whatever their wording.

#include <QtGlobal>

namespace statusfigures {

// A line quiet for this long (no byte at all) says so, in whole seconds.
constexpr qint64 kNoDataMs = 2000;

// The seconds of "no data for N s" after quietMs without a byte; 0 while the
// line is not quiet long enough to say it.
qint64 noDataSeconds(qint64 quietMs);

} // namespace statusfigures
