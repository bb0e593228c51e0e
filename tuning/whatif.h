// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What other levels and debounces would give, each answered by replaying the
// module on the stored frames and holding it against the known touches: the
// differences of a key whose replay stays exact, and the presses each
// debounce from 1 to 10 would give.

#include "common/result.h"
#include "replaycheck.h"

#include <QString>

#include <utility>
#include <vector>

namespace tuning {

// Differences lo to hi (both in 0-255), the other keys as configured, each
// give a replay that reports every known touch exactly once and nothing
// else, on this key and on every key exact with the configuration; lo - 1
// and hi + 1 do not (or lie outside 0-255). sets: every such interval of
// the key, in order; the clean values are seldom one interval at high
// frame rates, where the landing's noise decides.
struct SafeRange {
    int lo = -1;
    int hi = -1;
    std::vector<std::pair<int, int>> sets;
    bool found() const { return lo >= 0; }
};

// Per key in keys, every difference 0-255 replayed with the other keys as
// in config: the values whose replay is exact for that key and for every
// key in keys (clean[k][d]). A replay stops at the first frame that
// already settles a failure. replays: how many frames were replayed in
// all, for the cost. Fails with a reason when the module does not start.
Result<QString> cleanDifferences(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                                 const std::vector<int> &keys, std::vector<std::vector<bool>> *clean,
                                 qint64 *replayed);

// The same with the frames cut into stretches swept at once: at most
// `stretches` of them (0: as many as the processors allow, 1: none).
Result<QString> cleanDifferencesIn(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                                   const std::vector<int> &keys, int stretches, std::vector<std::vector<bool>> *clean,
                                   qint64 *replayed);

// The same for one key: every difference of key replayed, judged on key
// and on every key in judged; clean[d].
Result<QString> cleanDifferencesOf(const ValueStore &values, const Truth &truth, const TuneConfig &config, int key,
                                   const std::vector<int> &judged, std::vector<bool> *clean, qint64 *replayed);

// Whether the replay with config is exact for every key in keys, stopping
// early where it is not.
Result<QString> replayExact(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                            const std::vector<int> &keys, bool *exact, qint64 *replayed = nullptr);

// The intervals of clean[d] true, and the one holding `at` (none when at is
// not clean).
SafeRange safeRangeOf(const std::vector<bool> &clean, int at);

// Per key of config, the clean differences around its difference where the
// replay with config is exact for that key (keys in start), else none, the
// other keys as in config. Fails with a reason when the module does not
// start.
Result<QString> safeRanges(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                           const std::vector<int> &start, std::vector<SafeRange> *ranges);

// The replay with config at debounce 1 to kDebounces, per debounce the
// check of every key.
struct DebounceWhatIf {
    static constexpr int kDebounces = 10;
    std::vector<std::vector<KeyCheck>> checks; // [debounce - 1][key]
};
Result<QString> debounceWhatIf(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                               DebounceWhatIf *out);

} // namespace tuning
