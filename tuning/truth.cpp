// SPDX-License-Identifier: GPL-3.0-or-later
#include "truth.h"

#include "atonce.h"
#include "restlevel.h"
#include "stamprate.h"

#include <algorithm>
#include <cmath>

namespace tuning {

namespace {

constexpr qint64 kMsPerDay = 24LL * 3600 * 1000;

// A key's decision channels summed, frame by frame: a touch lowers them all.
std::vector<int> keySignal(const TuneConfig &config, const ValueStore &values, int key)
{
    const std::vector<int> channels = config.decisionChannels(key);
    std::vector<int> x(size_t(values.frames()), 0);
    for (int c : channels)
        for (qint64 i = 0; i < values.frames(); ++i)
            x[size_t(i)] += values.at(i, c);
    return x;
}

// Runs of frames whose values lie below the rest by more than `below`,
// joined across rises shorter than a lift: frames from 0, both ends in.
std::vector<FrameRange> runsBelow(const std::vector<double> &r, double below, qint64 mergeGap)
{
    std::vector<FrameRange> runs;
    const qint64 n = qint64(r.size());
    for (qint64 i = 0; i < n;) {
        if (!(r[size_t(i)] < -below)) {
            ++i;
            continue;
        }
        qint64 e = i;
        while (e + 1 < n && r[size_t(e + 1)] < -below)
            ++e;
        if (!runs.empty() && i - runs.back().last - 1 < mergeGap)
            runs.back().last = e;
        else
            runs.push_back({i, e});
        i = e + 1;
    }
    return runs;
}

double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The frames of one key a first, rough look finds away from the rest: runs
// well below an upper quantile of a long window, with their landing and
// lift, so that the rest level proper is drawn without them.
std::vector<uint8_t> firstLook(const std::vector<int> &y, const Truth &t, qint64 blockFrames)
{
    const qint64 n = qint64(y.size());
    RestOptions o;
    o.blockFrames = blockFrames;
    // Many frames too, so that a rate taken too low still gives each window
    // more quiet frames than touched ones.
    o.windowFrames = std::max<qint64>(t.frames(TruthTimes::kFirstWindow), 4096);
    o.quantile = 0.75;
    const std::vector<double> rest = restLevel(y, {}, o);
    const double sd = std::max(robustSd(y, rest, {}), 1.0);
    std::vector<double> r(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i)
        r[size_t(i)] = y[size_t(i)] - rest[size_t(i)];
    std::vector<uint8_t> skip(size_t(n), 0);
    const qint64 margin = 2 * t.guardFrames;
    for (const FrameRange &run : runsBelow(r, TruthLevels::kEnter * sd, 1)) {
        qint64 from = run.first, to = run.last;
        while (from > 0 && r[size_t(from - 1)] < -sd)
            --from;
        while (to + 1 < n && r[size_t(to + 1)] < -sd)
            ++to;
        for (qint64 i = std::max<qint64>(0, from - margin); i <= std::min(n - 1, to + margin); ++i)
            skip[size_t(i)] = 1;
    }
    return skip;
}

// One drop below the rest: a touch (its span), unclear (why), or noise
// (neither: too short, or values jumping above the rest as well as below,
// which no finger does).
enum class Drop { Noise, Touch, Unclear };

// The span of a drop of `depth` inside its run: where the values cross two
// thirds of the depth going down and a third coming up, as a finger's edges
// do; and about it the landing and the lift, the frames that have left the
// quiet band. Frames from 0.
void spanOf(const std::vector<double> &r, const FrameRange &run, double depth, double spread, TouchSpan *s)
{
    const qint64 n = qint64(r.size());
    qint64 first = run.first;
    while (first < run.last && r[size_t(first)] > -2 * depth / 3)
        ++first;
    qint64 last = run.last;
    while (last > first && r[size_t(last)] > -2 * depth / 3)
        --last;
    while (last < run.last && r[size_t(last + 1)] < -depth / 3)
        ++last;
    qint64 awayFirst = first, awayLast = last;
    while (awayFirst > 0 && r[size_t(awayFirst - 1)] < -spread)
        --awayFirst;
    while (awayLast + 1 < n && r[size_t(awayLast + 1)] < -spread)
        ++awayLast;
    s->first = first;
    s->last = last;
    s->awayFirst = awayFirst;
    s->awayLast = awayLast;
}

// The held frames of span s (frames from 0) and its depth: the span less
// the guard, less what is left of the finger's edges inside it, and less
// any frames at either end still above the level the touch keeps.
void holdSpan(const std::vector<double> &r, double depth, double enter, double channels, const Truth &t,
              TouchSpan *s)
{
    const qint64 n = qint64(r.size());
    // From where the values leave the noise to two thirds of the depth took
    // the landing (and the lift, from two thirds up) this long, and the last
    // third takes its share of that. The values tell it at any rate the
    // capture is taken to have.
    qint64 from = s->first, to = s->last, deepLast = s->last;
    while (from > 0 && r[size_t(from - 1)] < -enter)
        --from;
    while (to + 1 < n && r[size_t(to + 1)] < -enter)
        ++to;
    while (deepLast > s->first && r[size_t(deepLast)] > -2 * depth / 3)
        --deepLast;
    const double share = std::min(3.0, (depth / 3) / std::max(2 * depth / 3 - enter, 1.0));
    qint64 hf = std::max(s->first + t.guardFrames, s->first + qint64(std::ceil(share * double(s->first - from))));
    qint64 hl = std::min(s->last - t.guardFrames, deepLast - qint64(std::ceil(share * double(to - deepLast))));
    // The held values stay within two of their own spreads (noise, hum and
    // a light touch's waver) of their middle: frames above that at either
    // end are still landing or lifting.
    std::vector<double> core, off;
    for (qint64 i = hf; i <= hl; ++i)
        core.push_back(r[size_t(i)]);
    const double middle = medianOf(core);
    for (double v : core)
        off.push_back(std::abs(v - middle));
    const double band = middle + 2 * std::max(1.4826 * medianOf(off), 1.0);
    while (hf <= hl && r[size_t(hf)] > band)
        ++hf;
    while (hl >= hf && r[size_t(hl)] > band)
        --hl;
    s->heldFirst = hf;
    s->heldLast = hl;
    std::vector<double> held(r.begin() + long(std::min(hf, hl + 1)), r.begin() + long(hl + 1));
    s->depth = held.empty() ? 0 : -medianOf(held) / channels;
}

// One drop below the rest (its run, frames from 0): a touch (its span,
// frames from 1), unclear (why), or noise (too short, mostly within the
// noise, or values jumping above the rest as well as below, which no finger
// does).
Drop judgeDrop(const std::vector<double> &r, const FrameRange &run, double sd, double channels, const Truth &t,
               TouchSpan *s, UnclearDrop *u)
{
    const double enter = TruthLevels::kEnter * sd;
    qint64 up = 0, down = 0;
    std::vector<double> in;
    for (qint64 i = run.first; i <= run.last; ++i) {
        in.push_back(r[size_t(i)]);
        up += in.back() > enter;
        down += in.back() < -enter;
    }
    const qint64 minFrames = t.frames(TruthTimes::kMinTouch);
    const qint64 length = run.last - run.first + 1;
    if (length < minFrames || 4 * up >= down || 2 * down < length)
        return Drop::Noise;
    const double depth = -medianOf(in);
    // A finger holds the values steady (a light one within its waver);
    // noise in a burst scatters them wider than they drop.
    std::vector<double> off;
    for (double v : in)
        off.push_back(std::abs(v + depth));
    if (1.4826 * medianOf(off) > depth / 2)
        return Drop::Noise;
    spanOf(r, run, depth, std::min(sd, depth / 4), s);
    u->frames = {run.first + 1, run.last + 1};
    u->depth = depth / channels;
    if (depth < TruthLevels::kClearBy * sd) {
        u->why = QStringLiteral("%1 counts deep, less than %2 noise sd (%3 counts) below the rest level")
                     .arg(depth / channels, 0, 'f', 1)
                     .arg(TruthLevels::kClearBy)
                     .arg(TruthLevels::kClearBy * sd / channels, 0, 'f', 1);
        return Drop::Unclear;
    }
    const qint64 edgeMax = std::max<qint64>(t.frames(TruthTimes::kEdgeMax), 100);
    if (s->first - s->awayFirst > edgeMax || s->awayLast - s->last > edgeMax) {
        u->why = QStringLiteral("lands or lifts over more than %1 s").arg(TruthTimes::kEdgeMax);
        return Drop::Unclear;
    }
    if (s->last - s->first + 1 < minFrames)
        return Drop::Noise;
    holdSpan(r, depth, enter, channels, t, s);
    if (s->depth * channels < TruthLevels::kClearBy * sd) {
        u->why = QStringLiteral("held only %1 counts deep, less than %2 noise sd (%3 counts) below the rest level")
                     .arg(s->depth, 0, 'f', 1)
                     .arg(TruthLevels::kClearBy)
                     .arg(TruthLevels::kClearBy * sd / channels, 0, 'f', 1);
        return Drop::Unclear;
    }
    for (qint64 *f : {&s->first, &s->last, &s->heldFirst, &s->heldLast, &s->awayFirst, &s->awayLast})
        ++*f;
    return Drop::Touch;
}

// The key's values less their running rest level, and the robust sd of
// their noise about it.
std::vector<double> aboutRest(const std::vector<int> &y, const Truth &t, double *sd)
{
    const qint64 n = qint64(y.size());
    const qint64 blockFrames = t.frames(TruthTimes::kRestBlock);
    const std::vector<uint8_t> skip = firstLook(y, t, blockFrames);
    RestOptions o;
    o.blockFrames = blockFrames;
    o.windowFrames = t.frames(TruthTimes::kRestWindow);
    const std::vector<double> rest = restLevel(y, skip, o);
    *sd = std::max(robustSd(y, rest, skip), 1.0);
    std::vector<double> r(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i)
        r[size_t(i)] = y[size_t(i)] - rest[size_t(i)];
    return r;
}

// A touch the engineer names (frames from 0): the drop found within half a
// second of it, the nearest when there are several; an unclear drop there
// taken as the touch it is said to be; else the named frames as they are.
TouchSpan listedSpan(const std::vector<double> &r, const FrameRange &named, double sd, double channels,
                     const Truth &t, const KeyTruth &found)
{
    const qint64 half = t.frames(0.5);
    const qint64 lo = named.first - half + 1, hi = named.last + half + 1; // frames from 1
    const TouchSpan *best = nullptr;
    for (const TouchSpan &s : found.spans)
        if (s.last >= lo && s.first <= hi
            && (!best || std::abs(s.first - 1 - named.first) < std::abs(best->first - 1 - named.first)))
            best = &s;
    if (best)
        return *best;
    TouchSpan s;
    for (const UnclearDrop &u : found.unclear)
        if (u.frames.last >= lo && u.frames.first <= hi) {
            const FrameRange run{u.frames.first - 1, u.frames.last - 1};
            spanOf(r, run, u.depth * channels, std::min(sd, u.depth * channels / 4), &s);
            holdSpan(r, u.depth * channels, TruthLevels::kEnter * sd, channels, t, &s);
            for (qint64 *f : {&s.first, &s.last, &s.heldFirst, &s.heldLast, &s.awayFirst, &s.awayLast})
                ++*f;
            return s;
        }
    s.first = s.heldFirst = s.awayFirst = named.first + 1;
    s.last = s.heldLast = s.awayLast = named.last + 1;
    std::vector<double> held(r.begin() + long(named.first), r.begin() + long(named.last + 1));
    s.depth = -medianOf(held) / channels;
    return s;
}

// Why a key has no touch.
QString noTouchReason(const KeyTruth &kt, double sd, double channels)
{
    if (!kt.unclear.empty())
        return QStringLiteral("%1 unclear drops, the first frames %2-%3: %4")
            .arg(kt.unclear.size())
            .arg(kt.unclear.front().frames.first)
            .arg(kt.unclear.front().frames.last)
            .arg(kt.unclear.front().why);
    return QStringLiteral("no drop lies %1 noise sd (%2 counts) below the rest level for %3 s")
        .arg(TruthLevels::kClearBy)
        .arg(TruthLevels::kClearBy * sd / channels, 0, 'f', 1)
        .arg(TruthTimes::kMinTouch);
}

// listed: the key's touches as the engineer names them (frames from 0), or
// null when the list says nothing of the key.
KeyTruth findKeyTouches(const std::vector<int> &y, double channels, const Truth &t,
                        const std::vector<FrameRange> *listed)
{
    KeyTruth kt;
    if (y.empty()) {
        kt.split = false;
        kt.noSplit = QStringLiteral("no frames");
        return kt;
    }
    double sd = 1;
    const std::vector<double> r = aboutRest(y, t, &sd);
    kt.noise = sd / channels;
    for (const FrameRange &run : runsBelow(r, TruthLevels::kEnter * sd, t.frames(TruthTimes::kMergeGap))) {
        TouchSpan s;
        UnclearDrop u;
        switch (judgeDrop(r, run, sd, channels, t, &s, &u)) {
        case Drop::Touch:
            kt.spans.push_back(s);
            break;
        case Drop::Unclear:
            kt.unclear.push_back(u);
            break;
        case Drop::Noise:
            break;
        }
    }
    if (listed) {
        // The engineer's word decides which drops are touches.
        std::vector<TouchSpan> spans;
        for (const FrameRange &named : *listed)
            spans.push_back(listedSpan(r, named, sd, channels, t, kt));
        kt.spans = spans;
        kt.unclear.clear();
        kt.listed = true;
    }
    kt.split = !kt.spans.empty();
    if (!kt.split)
        kt.noSplit = listed ? QStringLiteral("the touch list names it untouched") : noTouchReason(kt, sd, channels);
    return kt;
}

// The frames (from 0) of a touch in the engineer's list: seconds from the
// first frame, or clock times on a stamped capture, across midnight too.
FrameRange listedFrames(const ListedTouch &l, const std::vector<qint64> &times, const Truth &t, qint64 n)
{
    qint64 from = l.fromMs, to = l.toMs;
    if (l.clock && !times.empty()) {
        const qint64 startOfDay = ((times[0] % kMsPerDay) + kMsPerDay) % kMsPerDay;
        from = ((l.fromMs - startOfDay) % kMsPerDay + kMsPerDay) % kMsPerDay;
        to = from + ((l.toMs - l.fromMs) % kMsPerDay + kMsPerDay) % kMsPerDay;
    }
    auto frameAt = [&](qint64 ms) {
        if (times.empty())
            return qint64(std::llround(ms / 1000.0 / t.secondsPerFrame));
        const auto at = std::partition_point(times.begin(), times.end(),
                                             [&](qint64 v) { return v - times[0] < ms; });
        return qint64(at - times.begin());
    };
    const qint64 a = std::clamp<qint64>(frameAt(from), 0, n - 1), b = std::clamp<qint64>(frameAt(to), 0, n - 1);
    return {a, std::max(a, b)};
}

// From the stamps when they span a second or more, else the given rate.
double secondsPerFrame(const std::vector<qint64> &times, const TruthOptions &options, Truth *t)
{
    t->fromStamps = false;
    t->rateFrom = options.rate > 0 ? options.rateFrom : TruthOptions::Assumed;
    StampRate stamped = rateFromStamps(times);
    t->stampFault = stamped.fault;
    if (stamped.secondsPerFrame > 0) {
        t->fromStamps = true;
        t->gaps = std::move(stamped.gaps);
        return stamped.secondsPerFrame;
    }
    return 1.0 / (options.rate > 0 ? options.rate : 50);
}

// Frames (bit per key, or bit 0 for quiet) the user names by number or
// clock.
template <typename Ranges, typename Clocks, typename Bit>
void markNamed(const Ranges &ranges, const Clocks &clocks, const std::vector<qint64> &times, Bit bit,
               std::vector<uint8_t> *marks)
{
    const qint64 n = qint64(marks->size());
    for (const auto &r : ranges) {
        const FrameRange &f = r.frames();
        for (qint64 i = f.first; i <= std::min(f.last, n); ++i)
            (*marks)[size_t(i - 1)] |= bit(r);
    }
    for (const auto &c : clocks)
        for (qint64 i = 0; i < qint64(times.size()) && i < n; ++i)
            if (c.clock().contains(int(((times[size_t(i)] % kMsPerDay) + kMsPerDay) % kMsPerDay)))
                (*marks)[size_t(i)] |= bit(c);
}

struct QuietRange {
    FrameRange r;
    const FrameRange &frames() const { return r; }
};
struct KeyFrames {
    KeyRange r;
    const FrameRange &frames() const { return r.frames; }
    int key() const { return r.key; }
};
struct QuietClock {
    ClockRange c;
    const ClockRange &clock() const { return c; }
};
struct KeyClock {
    KeyClockRange c;
    const ClockRange &clock() const { return c.clock; }
    int key() const { return c.key; }
};

// Per frame, bit k: the user names the frame touched for key k, by number
// or by clock; *keys gets the keys so named.
std::vector<uint8_t> namedTouchFrames(const TruthOptions &options, const std::vector<qint64> &times, qint64 n,
                                      uint8_t *keys)
{
    std::vector<uint8_t> named(size_t(n), 0);
    std::vector<KeyFrames> touch;
    std::vector<KeyClock> touchClock;
    *keys = 0;
    for (const KeyRange &r : options.touch) {
        touch.push_back({r});
        *keys |= uint8_t(1u << r.key);
    }
    for (const KeyClockRange &c : options.touchClock) {
        touchClock.push_back({c});
        *keys |= uint8_t(1u << c.key);
    }
    markNamed(touch, touchClock, times, [](const auto &r) { return uint8_t(1u << r.key()); }, &named);
    return named;
}

// The frames the user names quiet, by number or by clock.
std::vector<bool> userQuietFrames(const TruthOptions &options, const std::vector<qint64> &times, qint64 n)
{
    std::vector<uint8_t> marks(size_t(n), 0);
    std::vector<QuietRange> ranges;
    std::vector<QuietClock> clocks;
    for (const FrameRange &r : options.quiet)
        ranges.push_back({r});
    for (const ClockRange &c : options.quietClock)
        clocks.push_back({c});
    markNamed(ranges, clocks, times, [](const auto &) { return uint8_t(1); }, &marks);
    return std::vector<bool>(marks.begin(), marks.end());
}

// The user's touched frames of one key as spans.
std::vector<TouchSpan> namedSpans(const std::vector<uint8_t> &named, int key)
{
    std::vector<TouchSpan> spans;
    const qint64 n = qint64(named.size());
    for (qint64 i = 0; i < n;) {
        if (!(named[size_t(i)] & (1u << key))) {
            ++i;
            continue;
        }
        qint64 e = i;
        while (e < n && (named[size_t(e)] & (1u << key)))
            ++e;
        TouchSpan s;
        s.first = s.heldFirst = i + 1;
        s.last = s.heldLast = e;
        spans.push_back(s);
        i = e;
    }
    return spans;
}

// Key k's touches in the engineer's list, as frames from 0.
std::vector<FrameRange> listedOf(const TouchList &list, int k, const std::vector<qint64> &times, const Truth &t,
                                 qint64 n)
{
    std::vector<FrameRange> out;
    if (n > 0)
        for (const ListedTouch &l : list.touches)
            if (l.key == k)
                out.push_back(listedFrames(l, times, t, n));
    return out;
}

} // namespace

qint64 Truth::frames(double seconds) const
{
    return std::max<qint64>(1, qint64(std::ceil(seconds / secondsPerFrame - 1e-9)));
}

namespace {

// Each key's touches from its own values, the named keys' left out: keys at
// once, as many as their scratch allows (values, rest level, distances: 48
// bytes a frame).
void keysTouches(const TuneConfig &config, const ValueStore &values, const std::vector<qint64> &times,
                 const TruthOptions &options, uint8_t namedKeys, Truth *t)
{
    const qint64 n = values.frames();
    const double channels = double(config.decisionChannels(0).size());
    eachAtOnce(config.keys, 48 * n, [&](int k) {
        if (namedKeys & (1u << k))
            return;
        const std::vector<FrameRange> listed = listedOf(options.listed, k, times, *t, n);
        const bool says = options.listed.keys() & (1u << k);
        t->keys[size_t(k)] = findKeyTouches(keySignal(config, values, k), channels, *t, says ? &listed : nullptr);
    });
}

} // namespace

Truth findTruth(const TuneConfig &config, const ValueStore &values, const std::vector<qint64> &times,
                const TruthOptions &options)
{
    Truth t;
    const qint64 n = values.frames();
    t.secondsPerFrame = secondsPerFrame(times, options, &t);
    t.guardFrames = t.frames(TruthTimes::kGuard);

    uint8_t namedKeys = 0;
    const std::vector<uint8_t> named = namedTouchFrames(options, times, n, &namedKeys);
    t.userQuiet = !options.quiet.isEmpty() || !options.quietClock.isEmpty();
    const std::vector<bool> userQuiet = t.userQuiet ? userQuietFrames(options, times, n) : std::vector<bool>();

    t.keys.resize(size_t(config.keys));
    t.touched.assign(size_t(n), 0);
    std::vector<uint8_t> nearTouch(size_t(n), 0);
    keysTouches(config, values, times, options, namedKeys, &t);
    for (int k = 0; k < config.keys; ++k) {
        KeyTruth &kt = t.keys[size_t(k)];
        if (namedKeys & (1u << k)) {
            kt.named = true;
            kt.spans = namedSpans(named, k);
        } else {
            // Frames the user calls quiet hold no touch, whatever the values.
            if (t.userQuiet)
                kt.spans.erase(std::remove_if(kt.spans.begin(), kt.spans.end(),
                                              [&](const TouchSpan &s) {
                                                  for (qint64 f = s.first; f <= s.last; ++f)
                                                      if (userQuiet[size_t(f - 1)])
                                                          return true;
                                                  return false;
                                              }),
                               kt.spans.end());
        }
        for (const TouchSpan &s : kt.spans) {
            for (qint64 f = s.heldFirst; f <= s.heldLast; ++f)
                t.touched[size_t(f - 1)] |= uint8_t(1u << k);
            const qint64 guard = kt.named ? 0 : t.guardFrames;
            const qint64 from = std::min(s.first - guard, s.awayFirst), to = std::max(s.last + guard, s.awayLast);
            for (qint64 f = std::max<qint64>(1, from); f <= std::min(n, to); ++f)
                nearTouch[size_t(f - 1)] = 1;
        }
        for (const UnclearDrop &u : kt.unclear)
            for (qint64 f = std::max<qint64>(1, u.frames.first - t.guardFrames);
                 f <= std::min(n, u.frames.last + t.guardFrames); ++f)
                nearTouch[size_t(f - 1)] = 1;
    }
    t.quiet.assign(size_t(n), false);
    for (qint64 i = 0; i < n; ++i)
        t.quiet[size_t(i)] = t.userQuiet ? userQuiet[size_t(i)] && !named[size_t(i)] : !nearTouch[size_t(i)];
    return t;
}

} // namespace tuning
