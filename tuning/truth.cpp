// SPDX-License-Identifier: GPL-3.0-or-later
#include "truth.h"

#include "stamprate.h"

#include <algorithm>
#include <cmath>

namespace tuning {

namespace {

constexpr qint64 MsPerDay = 24LL * 3600 * 1000;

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

// The value below which a quarter of v lies above: the rest level of a block
// that is touched for up to three quarters of its frames.
int restLevel(std::vector<int> &v)
{
    const size_t at = v.size() * 3 / 4;
    std::nth_element(v.begin(), v.begin() + long(at), v.end());
    return v[at];
}

// x less the rest level, followed block by block (a slow drift) and
// interpolated between block centres.
void subtractRest(std::vector<int> *x, qint64 blockFrames)
{
    const qint64 n = qint64(x->size());
    if (n == 0)
        return;
    const qint64 blocks = std::max<qint64>(1, n / blockFrames);
    std::vector<double> centre, level;
    std::vector<int> scratch;
    for (qint64 b = 0; b < blocks; ++b) {
        const qint64 from = b * n / blocks, to = (b + 1) * n / blocks;
        scratch.assign(x->begin() + from, x->begin() + to);
        centre.push_back((from + to - 1) / 2.0);
        level.push_back(restLevel(scratch));
    }
    size_t j = 0;
    for (qint64 i = 0; i < n; ++i) {
        while (j + 1 < centre.size() && centre[j + 1] < i)
            ++j;
        double rest = level[j];
        if (j + 1 < centre.size() && i > centre[j]) {
            const double f = (i - centre[j]) / (centre[j + 1] - centre[j]);
            rest = level[j] + f * (level[j + 1] - level[j]);
        }
        (*x)[size_t(i)] -= int(std::lround(rest));
    }
}

struct Histogram {
    int lo = 0;
    std::vector<qint64> counts;

    explicit Histogram(const std::vector<int> &y)
    {
        const auto mm = std::minmax_element(y.begin(), y.end());
        lo = *mm.first;
        counts.assign(size_t(*mm.second - lo + 1), 0);
        for (int v : y)
            ++counts[size_t(v - lo)];
    }
    // The level that best splits the values in two (largest variance
    // between the groups): values up to it form the lower group.
    int split() const
    {
        long double total = 0, sum = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            total += counts[i];
            sum += (long double)counts[i] * i;
        }
        long double w = 0, s = 0, best = -1;
        int at = lo;
        for (size_t i = 0; i + 1 < counts.size(); ++i) {
            w += counts[i];
            s += (long double)counts[i] * i;
            if (w == 0 || w == total)
                continue;
            const long double m0 = s / w, m1 = (sum - s) / (total - w);
            const long double between = w * (total - w) * (m0 - m1) * (m0 - m1);
            if (between > best) {
                best = between;
                at = lo + int(i);
            }
        }
        return at;
    }
    // Median and standard deviation of the values from a to b.
    void figures(int a, int b, double *median, double *sd) const
    {
        qint64 n = 0;
        long double s = 0, sq = 0;
        for (int v = a; v <= b; ++v) {
            const qint64 c = counts[size_t(v - lo)];
            n += c;
            s += (long double)c * v;
            sq += (long double)c * v * v;
        }
        qint64 seen = 0;
        *median = a;
        for (int v = a; v <= b; ++v) {
            seen += counts[size_t(v - lo)];
            if (2 * seen >= n) {
                *median = v;
                break;
            }
        }
        const long double mean = n ? s / n : 0;
        *sd = n ? double(std::sqrt(std::max<long double>(sq / n - mean * mean, 0))) : 0;
    }
};

// Spans where y stays in the lower group, with hysteresis around the split;
// dips shorter than a touch dropped, rises shorter than a lift merged.
std::vector<TouchSpan> spansBelow(const std::vector<int> &y, double enter, double leave, const Truth &t)
{
    std::vector<TouchSpan> spans;
    const qint64 n = qint64(y.size());
    qint64 start = -1;
    for (qint64 i = 0; i <= n; ++i) {
        if (start < 0 && i < n && y[size_t(i)] <= enter) {
            start = i;
        } else if (start >= 0 && (i == n || y[size_t(i)] >= leave)) {
            TouchSpan s;
            s.first = start + 1;
            s.last = i;
            if (!spans.empty() && s.first - spans.back().last - 1 < t.frames(TruthTimes::kMergeGap))
                spans.back().last = s.last;
            else
                spans.push_back(s);
            start = -1;
        }
    }
    const qint64 minFrames = t.frames(TruthTimes::kMinTouch);
    spans.erase(std::remove_if(spans.begin(), spans.end(),
                               [&](const TouchSpan &s) { return s.last - s.first + 1 < minFrames; }),
                spans.end());
    return spans;
}

// The edges of a touch judged by its values, so that they hold at any rate
// the capture is taken to have: a frame still above the touched band is the
// finger landing or lifting, not held; one below the quiet band is not quiet.
struct Bands {
    double quietBelow = 0;   // values under this have left the quiet group
    double touchedAbove = 0; // values over this are not yet (or no longer) held
};

// The held frames of each span and their depth below the quiet level: the
// span less the guard and less the frames at either end above the touched
// band; and the frames about it that lie below the quiet band.
void holdSpans(const std::vector<int> &y, double quietLevel, double channels, bool named, const Truth &t,
               const Bands &bands, std::vector<TouchSpan> *spans)
{
    std::vector<int> held;
    const qint64 n = qint64(y.size());
    for (TouchSpan &s : *spans) {
        const qint64 guard = named ? 0 : t.guardFrames;
        s.heldFirst = s.first + guard;
        s.heldLast = s.last - guard;
        s.awayFirst = s.first;
        s.awayLast = s.last;
        if (!named) {
            while (s.heldFirst <= s.heldLast && y[size_t(s.heldFirst - 1)] > bands.touchedAbove)
                ++s.heldFirst;
            while (s.heldLast >= s.heldFirst && y[size_t(s.heldLast - 1)] > bands.touchedAbove)
                --s.heldLast;
            while (s.awayFirst > 1 && y[size_t(s.awayFirst - 2)] < bands.quietBelow)
                --s.awayFirst;
            while (s.awayLast < n && y[size_t(s.awayLast)] < bands.quietBelow)
                ++s.awayLast;
        }
        held.clear();
        for (qint64 f = s.heldFirst; f <= s.heldLast; ++f)
            held.push_back(y[size_t(f - 1)]);
        if (held.empty())
            continue;
        std::nth_element(held.begin(), held.begin() + long(held.size() / 2), held.end());
        s.depth = (quietLevel - held[held.size() / 2]) / channels;
    }
}

KeyTruth findKeyTouches(std::vector<int> y, double channels, const Truth &t)
{
    KeyTruth kt;
    if (y.empty()) {
        kt.split = false;
        kt.noSplit = QStringLiteral("no frames");
        return kt;
    }
    // Blocks of many frames too, so that a rate taken too low still gives
    // each block more quiet frames than touched ones.
    subtractRest(&y, std::max<qint64>(t.frames(TruthTimes::kBaselineBlock), 4096));
    const Histogram h(y);
    const int cut = h.split();
    double qMedian = 0, qSd = 0, tMedian = 0, tSd = 0;
    h.figures(cut + 1, h.lo + int(h.counts.size()) - 1, &qMedian, &qSd);
    h.figures(h.lo, cut, &tMedian, &tSd);
    const double depth = qMedian - tMedian;
    kt.quietLevel = qMedian / channels;
    kt.touchedLevel = tMedian / channels;
    // Two groups stand apart when the lower one lies several spreads of
    // the upper one below it; one group of noise splits at about two.
    if (depth < 4 * std::max(qSd, 1.0)) {
        kt.split = false;
        kt.noSplit = QStringLiteral("the values form one group (its lower part lies %1 counts below the rest, noise sd %2)")
                         .arg(depth / channels, 0, 'f', 1)
                         .arg(qSd / channels, 0, 'f', 1);
        return kt;
    }
    const double mid = qMedian - depth / 2;
    kt.spans = spansBelow(y, mid - depth / 6, mid + depth / 6, t);
    if (kt.spans.empty()) {
        kt.split = false;
        kt.noSplit = QStringLiteral("no dip of the values lasts %1 s").arg(TruthTimes::kMinTouch);
        return kt;
    }
    // A landing or lift lies beyond a spread of the noise from either
    // level; a frame of noise alone rarely does for long, so the edges stop
    // a frame or two past the finger.
    Bands bands;
    const double spread = std::min(std::max(qSd, 1.0), depth / 4);
    bands.quietBelow = qMedian - spread;
    bands.touchedAbove = tMedian + spread;
    holdSpans(y, qMedian, channels, false, t, bands, &kt.spans);
    return kt;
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
            if (c.clock().contains(int(((times[size_t(i)] % MsPerDay) + MsPerDay) % MsPerDay)))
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

} // namespace

qint64 Truth::frames(double seconds) const
{
    return std::max<qint64>(1, qint64(std::ceil(seconds / secondsPerFrame - 1e-9)));
}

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
    const double channels = double(config.decisionChannels(0).size());
    for (int k = 0; k < config.keys; ++k) {
        KeyTruth &kt = t.keys[size_t(k)];
        if (namedKeys & (1u << k)) {
            kt.named = true;
            kt.spans = namedSpans(named, k);
        } else {
            kt = findKeyTouches(keySignal(config, values, k), channels, t);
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
    }
    t.quiet.assign(size_t(n), false);
    for (qint64 i = 0; i < n; ++i)
        t.quiet[size_t(i)] = t.userQuiet ? userQuiet[size_t(i)] && !named[size_t(i)] : !nearTouch[size_t(i)];
    return t;
}

} // namespace tuning
