// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Long work on the GUI thread (a file coming in, a long log laid out, a long
// history put on the plot) lets the window's events through at least this
// often, so the window keeps repainting and the progress window moving.

#include <QtGlobal>

namespace eventstep {

constexpr qint64 kMs = 100;

} // namespace eventstep
