// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first false press foretold: from the capture's end, at each channel's
// measured drift, when the module would first report a press outside the
// touches. The capture's own quiet frames, each moved on by the drift to a
// later time, are replayed through the module, so the measured spread of
// the quiet values about their trend, the debounce and every rule of the
// decision count as they do on the board.

#include "figures.h"

namespace tuning {

// Sets falsePressMinutes of each key whose quiet values drift towards its
// trigger level (a finite marginMinutes); NAN where no press comes within
// twice the margin and ten minutes more, or within maxFrames. Runs the
// module, so no other replay may be in progress. Fails with a reason when
// the module does not start.
Result<QString> foretellFalsePresses(Analysis *a, qint64 maxFrames = 20000000);

} // namespace tuning
