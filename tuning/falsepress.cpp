// SPDX-License-Identifier: GPL-3.0-or-later
#include "falsepress.h"

#include <algorithm>
#include <cmath>

namespace tuning {

namespace {

// Projections replayed, each from another point of the capture's noise.
constexpr int kProjections = 7;

// Per capture channel: its measured drift in counts a frame, 0 where none.
std::vector<double> driftPerFrame(const Analysis &a)
{
    std::vector<double> drift(size_t(a.values.channels()), 0);
    const double minutesPerFrame = a.truth.secondsPerFrame / 60;
    for (const KeyStats &ks : a.keys)
        for (const KeyChannelStats &cs : ks.channels)
            if (std::isfinite(cs.driftPerMinute) && size_t(cs.channel) < drift.size())
                drift[size_t(cs.channel)] = cs.driftPerMinute * minutesPerFrame;
    return drift;
}

// One projection: the quiet frames from the one at `offset` on, replayed
// moved by the drift; per key the frames after the end to its first press
// (0 for none within horizon).
Result<QString> projectOnce(const Analysis &a, const std::vector<qint64> &quiet, qint64 offset, qint64 horizon,
                            uint8_t wanted, std::vector<qint64> *first)
{
    const std::vector<double> drift = driftPerFrame(a);
    Replayer replayer;
    if (auto started = replayer.start(a.config); !started)
        return started;
    const int channels = a.values.channels();
    std::vector<uint16_t> v(static_cast<size_t>(channels));
    first->assign(8, 0);
    uint8_t before = 0;
    for (qint64 j = 1; j <= horizon && wanted; ++j) {
        // A quiet frame of the capture, the drift carried on from its time
        // to j frames after the end.
        const qint64 q = quiet[size_t((offset + j - 1) % qint64(quiet.size()))];
        a.values.frame(q, v.data());
        const double frames = double(a.frames - 1 - q + j);
        for (int c = 0; c < channels; ++c)
            v[size_t(c)] = uint16_t(std::clamp<long>(std::lround(v[size_t(c)] + drift[size_t(c)] * frames), 0, 65535));
        const uint8_t result = replayer.step(v.data());
        const uint8_t onset = result & ~before & wanted;
        for (int k = 0; k < 8; ++k)
            if (onset & (1u << k))
                (*first)[size_t(k)] = j;
        wanted &= uint8_t(~onset);
        before = result;
    }
    return Result<QString>::success();
}

} // namespace

Result<QString> foretellFalsePresses(Analysis *a, qint64 maxFrames)
{
    uint8_t wanted = 0;
    double horizonMinutes = 0;
    for (KeyStats &ks : a->keys) {
        ks.falsePressMinutes = NAN;
        if (std::isfinite(ks.marginMinutes)) {
            wanted |= uint8_t(1u << ks.key);
            horizonMinutes = std::max(horizonMinutes, 2 * ks.marginMinutes + 10);
        }
    }
    std::vector<qint64> quiet;
    for (qint64 i = 0; i < a->frames; ++i)
        if (a->truth.quiet[size_t(i)])
            quiet.push_back(i);
    if (!wanted || quiet.empty())
        return Result<QString>::success();
    const double minutesPerFrame = a->truth.secondsPerFrame / 60;
    // The noise of each projection is the capture's own, so each starts at
    // another point of it, and the middle of their first presses is told.
    const qint64 horizon = std::min(maxFrames / kProjections, qint64(std::ceil(horizonMinutes / minutesPerFrame)));
    std::vector<std::vector<qint64>> firsts(kProjections);
    for (int p = 0; p < kProjections; ++p) {
        if (auto projected =
                projectOnce(*a, quiet, qint64(quiet.size()) * p / kProjections, horizon, wanted, &firsts[size_t(p)]);
            !projected)
            return projected;
    }
    for (KeyStats &ks : a->keys) {
        if (!(wanted & (1u << ks.key)))
            continue;
        std::vector<qint64> at;
        for (const std::vector<qint64> &f : firsts)
            at.push_back(f[size_t(ks.key)] > 0 ? f[size_t(ks.key)] : horizon + 1);
        std::nth_element(at.begin(), at.begin() + kProjections / 2, at.end());
        if (at[kProjections / 2] <= horizon)
            ks.falsePressMinutes = double(at[kProjections / 2]) * minutesPerFrame;
    }
    return Result<QString>::success();
}

} // namespace tuning
