// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frames a second from a capture's time stamps, and what in the stamps
// keeps them from giving it. The rate is the mean of the intervals between
// stamps but the jumps (a pause, a clock set back); a single stamp far from
// both its neighbours is one fault, and both intervals around it are left
// out, not only the one that looks wrong. Stamps that only run backwards or
// stand still give no rate and say so.

#include "truth.h"

#include <QString>

#include <vector>

namespace tuning {

struct StampRate {
    double secondsPerFrame = 0;  // 0: the stamps give no rate
    std::vector<TimeGap> gaps;   // the intervals left out of the rate, named
    // Why there is no rate when there are stamps: "time stamps run
    // backwards at frame N", "time stamps do not advance", "time stamps span
    // less than a second"; empty when the rate is theirs or there are none.
    QString fault;
};

// times: milliseconds of each frame's stamp; empty without stamps.
StampRate rateFromStamps(const std::vector<qint64> &times);

} // namespace tuning
