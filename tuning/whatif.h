// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What other levels and debounces would give, each answered by replaying the
// module on the stored frames and holding it against the known touches: the
// range of differences around a key's suggestion that stays exact, and the
// presses each debounce from 1 to 10 would give.

#include "replaycheck.h"

#include <QString>

#include <vector>

namespace tuning {

// Differences lo to hi (both in 0-255), the other keys as configured, each
// give a replay that reports every known touch exactly once and nothing
// else, on this key and on every key exact with the configuration; lo - 1
// and hi + 1 do not (or lie outside 0-255).
struct SafeRange {
    int lo = -1;
    int hi = -1;
    bool found() const { return lo >= 0; }
};

// Per key of config, the safe range around its difference where the replay
// with config is exact for that key (keys in start), else none. Found by
// bisection, every edge confirmed by its own replay with the other keys as
// in config. False with a reason when the module does not start.
bool safeRanges(const ValueStore &values, const Truth &truth, const TuneConfig &config, const std::vector<int> &start,
                std::vector<SafeRange> *ranges, QString *error);

// The replay with config at debounce 1 to kDebounces, per debounce the
// check of every key.
struct DebounceWhatIf {
    static constexpr int kDebounces = 10;
    std::vector<std::vector<KeyCheck>> checks; // [debounce - 1][key]
};
bool debounceWhatIf(const ValueStore &values, const Truth &truth, const TuneConfig &config, DebounceWhatIf *out,
                    QString *error);

} // namespace tuning
