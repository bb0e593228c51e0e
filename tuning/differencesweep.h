// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Many touch differences of one key replayed in one pass over the values.
// The replays of differences that differ only in one key keep the same
// course as the replay with the configured difference (the baseline) for
// most of a capture: wherever the module's own decision, built over the
// range of differences still followed, settles a frame the same for all of
// them, those in step with the baseline stay in step without a replay of
// their own. Where it does not settle, each is replayed from the baseline's
// records of that frame by the module, and a replay that comes out
// otherwise goes its own way, replayed frame by frame, until its records
// are the baseline's again. Every difference thus gets exactly the replay
// it gets alone.

#include "truth.h"
#include "valuestore.h"

#include "common/result.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tuning {

struct DifferenceSweep {
    // exact[i]: the replay with difference first + i is exact for every key
    // in judged (replayExact's answer).
    std::vector<uint8_t> exact;
    qint64 stepped = 0; // frames the module decided, the baseline's included
};

// Differences first..last of key, the other keys as in config; judged must
// hold key.
Result<QString> sweepDifferences(const ValueStore &values, const Truth &truth, const TuneConfig &config, int key,
                                 const std::vector<int> &judged, int first, int last, DifferenceSweep *out);

} // namespace tuning
