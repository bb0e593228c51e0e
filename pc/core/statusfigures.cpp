// SPDX-License-Identifier: GPL-3.0-or-later
#include "statusfigures.h"

namespace statusfigures {

qint64 noDataSeconds(qint64 quietMs)
{
    // Two seconds, not one: a board that sends a burst and then pauses for
    // a moment is not yet quiet.
    return quietMs >= kNoDataMs ? quietMs / 1000 : 0;
}

} // namespace statusfigures
