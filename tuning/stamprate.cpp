// SPDX-License-Identifier: GPL-3.0-or-later
#include "stamprate.h"

#include <algorithm>

namespace tuning {

namespace {

// An interval longer than this, or time running back, is a jump: at least a
// second, and far beyond the capture's usual interval.
qint64 gapLimitMs(const std::vector<qint64> &times)
{
    std::vector<qint64> steps;
    const size_t stride = std::max<size_t>(1, times.size() / 4096);
    for (size_t i = stride; i < times.size(); i += stride)
        steps.push_back(times[i] - times[i - 1]);
    // Stamps taken when a batch of frames arrives repeat and then leap, so
    // the usual interval is the median of the intervals that move at all.
    steps.erase(std::remove_if(steps.begin(), steps.end(), [](qint64 d) { return d <= 0; }), steps.end());
    if (steps.empty())
        return 1000;
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    return std::max<qint64>(1000, 50 * steps[steps.size() / 2]);
}

// The rate from the intervals counted (total milliseconds over steps of
// them), or the fault that leaves none. A rate needs most of the intervals:
// two good ones among thousands running backwards are no rate of the
// capture.
void settleRate(qint64 intervals, qint64 total, qint64 steps, qint64 firstBack, StampRate *r)
{
    if (steps && total > 0 && 2 * steps >= intervals) {
        r->secondsPerFrame = total / 1000.0 / double(steps);
        if (r->secondsPerFrame * double(intervals) >= 1)
            return;
    }
    r->secondsPerFrame = 0;
    if (firstBack)
        r->fault = QStringLiteral("time stamps run backwards at frame %1").arg(firstBack);
    else if (total <= 0)
        r->fault = QStringLiteral("time stamps do not advance");
    else
        r->fault = QStringLiteral("time stamps span less than a second");
    r->gaps.clear();
}

} // namespace

StampRate rateFromStamps(const std::vector<qint64> &times)
{
    StampRate r;
    if (times.size() < 2)
        return r;
    const qint64 limit = gapLimitMs(times);
    const auto isJump = [limit](qint64 d) { return d < 0 || d > limit; };
    qint64 total = 0, steps = 0;
    qint64 firstBack = 0; // frame from 1
    bool lastCounted = false;
    qint64 last = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        const qint64 d = times[i] - times[i - 1];
        if (d < 0 && !firstBack)
            firstBack = qint64(i) + 1;
        if (!isJump(d)) {
            total += d;
            ++steps;
            lastCounted = true;
            last = d;
            continue;
        }
        // A lone stamp off the line its neighbours keep is one fault: the
        // interval to it and the one from it are both no interval of the
        // capture, whichever of the two looks like the jump.
        // Both are named: each is left out of the rate.
        if (lastCounted && i >= 2 && !isJump(times[i] - times[i - 2])) {
            total -= last;
            --steps;
            r.gaps.push_back({qint64(i), last});
            r.gaps.push_back({qint64(i) + 1, d});
        } else {
            r.gaps.push_back({qint64(i) + 1, d});
            if (i + 1 < times.size() && !isJump(times[i + 1] - times[i - 1])) {
                const qint64 back = times[i + 1] - times[i];
                if (back < 0 && !firstBack)
                    firstBack = qint64(i) + 2;
                r.gaps.push_back({qint64(i) + 2, back});
                ++i;
            }
        }
        lastCounted = false;
    }
    settleRate(qint64(times.size()) - 1, total, steps, firstBack, &r);
    return r;
}

} // namespace tuning
