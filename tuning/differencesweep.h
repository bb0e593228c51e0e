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

// The same sweep over one stretch of the frames, [from, to), for sweeping
// on several processors at once: each difference taken to be in step with
// the baseline where the stretch starts, which holds where the stretch
// before leaves it in step (InStep), the baseline showing no key in the
// frame before and no touch's frames running across. A stretch that does
// not start so is not usable. Per difference (from first): Failed where
// the stretch settles that its replay is not exact, Apart where it ends
// apart (its own replay must tell), whether a touch was met twice (the
// whole check must tell), and where its TouchResult or trigger word differ
// from the baseline's.
struct SweepPiece {
    enum Course : uint8_t { Failed, InStep, Apart };
    struct Deviation {
        int difference;
        qint64 frame;
        uint8_t result, triggered;
    };
    bool usable = true;
    qint64 stepped = 0;
    std::vector<uint8_t> course, twice;
    std::vector<Deviation> deviations;
};
// A stretch's answer as plain bytes and back, to hand between processes.
std::vector<uint8_t> pieceBytes(const SweepPiece &piece);
SweepPiece pieceOf(const std::vector<uint8_t> &bytes);
// Where stretches may start when the frames are cut into about `pieces`:
// frame 0 and frames (from 0) quiet for every key, with the frame before,
// where no touch's frames run across.
std::vector<qint64> stretchStarts(const TuneConfig &config, const Truth &truth, qint64 frames, int pieces);
Result<QString> sweepPiece(const ValueStore &values, const Truth &truth, const TuneConfig &config, int key,
                           const std::vector<int> &judged, int first, int last, qint64 from, qint64 to,
                           SweepPiece *out);

// The whole check of difference's replay on judged: the baseline's
// TouchResult and trigger words with the difference's deviations put in.
bool wholeCheckRight(const ValueStore &values, const Truth &truth, const TuneConfig &config, int key, int difference,
                     const std::vector<int> &judged, std::vector<uint8_t> results, std::vector<uint8_t> triggered,
                     const std::vector<SweepPiece::Deviation> &deviations);

} // namespace tuning
