// SPDX-License-Identifier: GPL-3.0-or-later
#include "differencesweep.h"

#include "presswatch.h"

#include "host/board.h"
#include "host/modulestate.h"

#include <algorithm>
#include <cstring>

namespace tuning {

namespace {

using touchsim::ModuleSeam;
using touchsim::ModuleState;

// How often the watches of the probes in step are brought up to date.
constexpr qint64 kCatchUpFrames = 1024;

// A frame whose TouchResult or trigger word differs from the baseline's.
struct Deviation {
    qint64 frame;
    uint8_t result, triggered;
};

// One difference's replay: in step with the baseline (its records the
// baseline's), on its own (records of its own), or settled not exact.
struct Probe {
    enum Course { InStep, Apart, Failed };
    int difference = 0;
    Course course = InStep;
    ModuleState records;             // while apart
    std::vector<PressWatch> watches; // every key's, fed up to frame `fed`
    qint64 fed = 0;
    std::vector<Deviation> deviations;
};

struct Sweep {
    Sweep(const ValueStore &v, const Truth &t, const TuneConfig &c, int k, const std::vector<int> &keys, int from,
          int to)
        : values(v), truth(t), config(c), key(k), first(from), last(to), judged(size_t(c.keys), false)
    {
        for (int j : keys)
            judged[size_t(j)] = true;
    }
    const ValueStore &values;
    const Truth &truth;
    const TuneConfig &config;
    int key;
    int first, last; // the differences swept
    std::vector<bool> judged; // by key
    // The baseline's TouchResult and trigger words, frame by frame.
    std::vector<uint8_t> results, triggered;
    std::vector<Probe> probes;
    qint64 stepped = 0;

    // The probe's watches given frames up to `upTo` (exclusive, 0-based)
    // in step with the baseline; false once a judged key fails.
    bool catchUp(Probe *p, qint64 upTo)
    {
        bool right = true;
        for (size_t k = 0; k < p->watches.size(); ++k)
            right = (p->watches[k].feedRun(p->fed, results.data() + p->fed, upTo - p->fed) || !judged[k]) && right;
        p->fed = upTo;
        return right;
    }
    // Frame i (0-based) of the probe's own replay, given its watches.
    bool feed(Probe *p, qint64 i, uint8_t result)
    {
        bool right = true;
        for (size_t k = 0; k < p->watches.size(); ++k)
            right = (p->watches[k].feed(i + 1, result) || !judged[k]) && right;
        p->fed = i + 1;
        return right;
    }
    // The module deciding frame i from records for the probe's difference.
    uint8_t decide(const Probe &p, const std::vector<uint8_t> &frame, uint8_t *trigger)
    {
        ModuleSeam::setDifference(key, p.difference);
        uint32_t word = 0;
        const uint8_t r = touchsim::Board::decide(frame.data(), frame.size(), &word);
        *trigger = uint8_t(word);
        ++stepped;
        return r;
    }
    // The probe's outcome of frame i (records: the module's after it): in
    // step again when they are the baseline's after the frame.
    void settle(Probe *p, qint64 i, uint8_t r, uint8_t t, const ModuleState &records, const ModuleState &after)
    {
        if (r != results[size_t(i)] || t != triggered[size_t(i)])
            p->deviations.push_back({i, r, t});
        if (p->course == Probe::InStep) {
            if (records == after)
                return;
            if (!catchUp(p, i)) {
                p->course = Probe::Failed;
                return;
            }
            p->course = Probe::Apart;
        }
        if (!feed(p, i, r)) {
            p->course = Probe::Failed;
            return;
        }
        p->records = records;
        if (records == after)
            p->course = Probe::InStep;
    }
    // Frame i for the probes in step at[from..to), by the module from the
    // baseline's records: where its decision settles over their range, one
    // replay stands for them all (none where the baseline's difference is
    // in it: they stay in step); else the range is halved.
    void inStep(qint64 i, const std::vector<uint8_t> &scan, const ModuleState &before, const ModuleState &after,
                const std::vector<Probe *> &at, size_t from, size_t to);
    void frame(qint64 i, const std::vector<uint8_t> &scan, const ModuleState &before, const ModuleState &after);
    // The probes apart and in step, and the range of those in step, as the
    // last frame left them.
    void survey()
    {
        apart = inStepCount = 0;
        inStepLo = 255;
        inStepHi = 0;
        for (const Probe *p : live) {
            apart += p->course == Probe::Apart;
            if (p->course == Probe::InStep) {
                ++inStepCount;
                inStepLo = std::min(inStepLo, p->difference & 0xFF);
                inStepHi = std::max(inStepHi, p->difference & 0xFF);
            }
        }
    }
    size_t apart = 0, inStepCount = 0;
    int inStepLo = 255, inStepHi = 0;
    bool wholeUnsettled = false; // this frame's whole range in step asked about already, and not settled
    std::vector<Probe *> inStepNow;
    std::vector<Probe *> live; // the probes not yet settled not exact, by difference
};

void Sweep::inStep(qint64 i, const std::vector<uint8_t> &scan, const ModuleState &before,
                   const ModuleState &after, const std::vector<Probe *> &at, size_t from, size_t to)
{
    const int base = config.differences[key] & 0xFF;
    const int lo = at[from]->difference & 0xFF, hi = at[to - 1]->difference & 0xFF;
    const bool holdsBase = lo <= base && base <= hi;
    ModuleSeam::restore(before);
    const bool asked = wholeUnsettled && from == 0 && to == at.size();
    if (to - from > 1 && !asked && ModuleSeam::sameDecisionOver(scan.data(), scan.size(), key, std::min(lo, base),
                                                      std::max(hi, base))) {
        return;
    }
    if (to - from > 2 && !holdsBase && ModuleSeam::sameDecisionOver(scan.data(), scan.size(), key, lo, hi)) {
        uint8_t t = 0;
        const uint8_t r = decide(*at[from], scan, &t);
        ModuleState records;
        ModuleSeam::save(&records);
        for (size_t j = from; j < to; ++j)
            settle(at[j], i, r, t, records, after);
        return;
    }
    if (to - from > 2) {
        // Halved at the widest gap between differences, else in the middle:
        // a difference far from the rest is the likeliest to decide apart.
        size_t mid = from + (to - from) / 2;
        int gap = 1;
        for (size_t j = from + 1; j < to; ++j)
            if (at[j]->difference - at[j - 1]->difference > gap) {
                gap = at[j]->difference - at[j - 1]->difference;
                mid = j;
            }
        inStep(i, scan, before, after, at, from, mid);
        inStep(i, scan, before, after, at, mid, to);
        return;
    }
    for (size_t j = from; j < to; ++j) {
        ModuleSeam::restore(before);
        uint8_t t = 0;
        const uint8_t r = decide(*at[j], scan, &t);
        ModuleState records;
        ModuleSeam::save(&records);
        settle(at[j], i, r, t, records, after);
    }
}

void Sweep::frame(qint64 i, const std::vector<uint8_t> &scan, const ModuleState &before, const ModuleState &after)
{
    // Those in step before the frame: the ones apart that come back in it
    // have had their frame.
    std::vector<Probe *> &at = inStepNow;
    at.clear();
    // Those settled not exact are followed no further.
    live.erase(std::remove_if(live.begin(), live.end(), [](const Probe *p) { return p->course == Probe::Failed; }),
               live.end());
    // A probe in step follows the baseline's results, but its watches may
    // have settled a failure from its time apart: they are brought up to
    // date now and then, so that it no longer widens the range asked about.
    const bool due = i % kCatchUpFrames == 0;
    for (Probe *p : live) {
        if (p->course != Probe::InStep)
            continue;
        if (due && !catchUp(p, i))
            p->course = Probe::Failed;
        else
            at.push_back(p);
    }
    for (Probe *p : live) {
        if (p->course != Probe::Apart)
            continue;
        ModuleSeam::restore(p->records);
        uint8_t t = 0;
        const uint8_t r = decide(*p, scan, &t);
        ModuleState records;
        ModuleSeam::save(&records);
        settle(p, i, r, t, records, after);
    }
    if (!at.empty())
        inStep(i, scan, before, after, at, 0, at.size());
    ModuleSeam::restore(after);
    ModuleSeam::setDifference(key, config.differences[key]);
}

} // namespace

namespace {

void sweepFrames(Sweep &s, Replayer &baseline, qint64 from, qint64 to);

// The sweep over frames [from, to), its baseline started afresh and taken
// to from; false in *usable where a stretch cannot start at from.
Result<QString> runPiece(Sweep &s, qint64 from, qint64 to, bool *usable)
{
    const TuneConfig &config = s.config;
    const ValueStore &values = s.values;
    std::vector<PressWatch> watches;
    for (int k = 0; k < config.keys; ++k)
        watches.emplace_back(config, s.truth, k);
    s.probes.clear();
    for (int d = s.first; d <= s.last; ++d) {
        Probe p;
        p.difference = d;
        p.watches = watches;
        for (PressWatch &w : p.watches)
            w.startAt(from + 1);
        p.fed = from;
        s.probes.push_back(std::move(p));
    }
    s.live.clear();
    for (Probe &p : s.probes)
        s.live.push_back(&p);
    Replayer baseline;
    if (auto started = baseline.start(config); !started)
        return started;
    const qint64 n = values.frames();
    s.results.assign(size_t(n), 0);
    s.triggered.assign(size_t(n), 0);
    std::vector<uint16_t> v(size_t(values.channels()));
    // The baseline alone up to the stretch: every difference is taken to
    // be in step with it there, which the stretch before confirms.
    uint8_t last = 0;
    for (qint64 i = 0; i < from; ++i) {
        values.frame(i, v.data());
        last = baseline.step(v.data());
        ++s.stepped;
    }
    *usable = from == 0
        || (last == 0
            && std::none_of(watches.begin(), watches.end(), [from](const PressWatch &w) { return w.across(from); }));
    if (*usable)
        sweepFrames(s, baseline, from, to);
    return Result<QString>::success();
}

// Frames [from, to) of the sweep, the baseline at from.
void sweepFrames(Sweep &s, Replayer &baseline, qint64 from, qint64 to)
{
    std::vector<uint16_t> v(size_t(s.values.channels()));
    ModuleState before, after;
    const int base = s.config.differences[s.key] & 0xFF;
    s.survey();
    for (qint64 i = from; i < to; ++i) {
        s.values.frame(i, v.data());
        const std::vector<uint8_t> &scan = baseline.buildFrame(v.data());
        // Most frames: none apart, and the decision settles the same for
        // all in step; the baseline's frame is then all there is to do.
        const bool quiet = s.apart == 0 && i % kCatchUpFrames != 0
            && (s.inStepCount == 0
                || ModuleSeam::sameDecisionOver(scan.data(), scan.size(), s.key, std::min(s.inStepLo, base),
                                                std::max(s.inStepHi, base)));
        s.wholeUnsettled = s.apart == 0 && i % kCatchUpFrames != 0 && !quiet;
        if (quiet) {
            s.results[size_t(i)] = baseline.stepBuilt();
            s.triggered[size_t(i)] = baseline.triggered();
            ++s.stepped;
            continue;
        }
        ModuleSeam::save(&before);
        s.results[size_t(i)] = baseline.stepBuilt();
        s.triggered[size_t(i)] = baseline.triggered();
        ++s.stepped;
        ModuleSeam::save(&after);
        s.frame(i, scan, before, after);
        s.survey();
    }
}

// Where a probe's stretch leaves it: settled not exact, or not yet (in
// step with the baseline at its end, or apart), and whether some touch
// was met twice (then only the whole check can tell).
SweepPiece::Course close(Sweep &s, Probe *p, qint64 to, bool *twice)
{
    *twice = false;
    const qint64 n = s.values.frames();
    if (p->course == Probe::Failed)
        return SweepPiece::Failed;
    if (to < n && p->course == Probe::Apart) {
        for (const PressWatch &w : p->watches)
            *twice = *twice || w.twice();
        return SweepPiece::Apart;
    }
    if (!s.catchUp(p, to))
        return SweepPiece::Failed;
    for (size_t k = 0; k < p->watches.size(); ++k) {
        PressWatch &w = p->watches[k];
        if (s.judged[k] && !(to == n ? w.finish(n) : w.closeBefore(to + 1)))
            return SweepPiece::Failed;
        *twice = *twice || w.twice();
    }
    return SweepPiece::InStep;
}

} // namespace

Result<QString> sweepPiece(const ValueStore &values, const Truth &truth, const TuneConfig &config, int key,
                           const std::vector<int> &judged, int first, int last, qint64 from, qint64 to,
                           SweepPiece *out)
{
    Sweep s(values, truth, config, key, judged, first, last);
    const Result<QString> ran = runPiece(s, from, to, &out->usable);
    if (!ran || !out->usable)
        return ran;
    out->stepped = s.stepped;
    out->course.clear();
    out->twice.clear();
    out->deviations.clear();
    for (Probe &p : s.probes) {
        bool twice = false;
        out->course.push_back(uint8_t(close(s, &p, to, &twice)));
        out->twice.push_back(twice ? 1 : 0);
        for (const Deviation &d : p.deviations)
            out->deviations.push_back({p.difference, d.frame, d.result, d.triggered});
    }
    return Result<QString>::success();
}

namespace {

template <typename T>
void put(std::vector<uint8_t> *out, T v)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    out->insert(out->end(), p, p + sizeof v);
}
template <typename T>
T take(const std::vector<uint8_t> &in, size_t *at)
{
    T v{};
    if (*at + sizeof v <= in.size())
        std::memcpy(&v, in.data() + *at, sizeof v);
    *at += sizeof v;
    return v;
}

} // namespace

std::vector<uint8_t> pieceBytes(const SweepPiece &piece)
{
    std::vector<uint8_t> out;
    put<uint8_t>(&out, piece.usable);
    put<qint64>(&out, piece.stepped);
    put<quint32>(&out, quint32(piece.course.size()));
    out.insert(out.end(), piece.course.begin(), piece.course.end());
    out.insert(out.end(), piece.twice.begin(), piece.twice.end());
    put<quint32>(&out, quint32(piece.deviations.size()));
    for (const SweepPiece::Deviation &d : piece.deviations) {
        put<qint32>(&out, d.difference);
        put<qint64>(&out, d.frame);
        put<uint8_t>(&out, d.result);
        put<uint8_t>(&out, d.triggered);
    }
    return out;
}

SweepPiece pieceOf(const std::vector<uint8_t> &bytes)
{
    SweepPiece piece;
    size_t at = 0;
    piece.usable = take<uint8_t>(bytes, &at) != 0;
    piece.stepped = take<qint64>(bytes, &at);
    const size_t n = take<quint32>(bytes, &at);
    for (size_t i = 0; i < n; ++i)
        piece.course.push_back(take<uint8_t>(bytes, &at));
    for (size_t i = 0; i < n; ++i)
        piece.twice.push_back(take<uint8_t>(bytes, &at));
    const size_t deviations = take<quint32>(bytes, &at);
    for (size_t i = 0; i < deviations && at < bytes.size(); ++i) {
        SweepPiece::Deviation d;
        d.difference = take<qint32>(bytes, &at);
        d.frame = take<qint64>(bytes, &at);
        d.result = take<uint8_t>(bytes, &at);
        d.triggered = take<uint8_t>(bytes, &at);
        piece.deviations.push_back(d);
    }
    return piece;
}

std::vector<qint64> stretchStarts(const TuneConfig &config, const Truth &truth, qint64 frames, int pieces)
{
    std::vector<PressWatch> watches;
    for (int k = 0; k < config.keys; ++k)
        watches.emplace_back(config, truth, k);
    const auto fits = [&](qint64 f) {
        return truth.quiet[size_t(f - 1)] && truth.quiet[size_t(f)]
            && std::none_of(watches.begin(), watches.end(), [f](const PressWatch &w) { return w.across(f); });
    };
    // A stretch first replays the baseline alone up to its start, a frame
    // of it about a quarter of a frame swept: the later stretches are made
    // shorter, so that all take about as long (start + 4 length the same).
    constexpr double kAloneShare = 0.25;
    std::vector<double> at{0};
    for (int j = 1; j <= pieces; ++j)
        at.push_back(at.back() + (1 - at.back()) * kAloneShare);
    std::vector<qint64> starts{0};
    for (int j = 1; j < pieces; ++j) {
        qint64 f = std::max(starts.back() + 1, qint64(double(frames) * at[size_t(j)] / at[size_t(pieces)]));
        while (f < frames && !fits(f))
            ++f;
        if (f < frames)
            starts.push_back(f);
    }
    return starts;
}

bool wholeCheckRight(const ValueStore &values, const Truth &truth, const TuneConfig &config, int key, int difference,
                     const std::vector<int> &judged, std::vector<uint8_t> results, std::vector<uint8_t> triggered,
                     const std::vector<SweepPiece::Deviation> &deviations)
{
    for (const SweepPiece::Deviation &d : deviations)
        if (d.difference == difference) {
            results[size_t(d.frame)] = d.result;
            triggered[size_t(d.frame)] = d.triggered;
        }
    TuneConfig probe = config;
    probe.differences[key] = difference;
    const std::vector<KeyCheck> checks = checkPresses(probe, values, results, triggered, truth);
    return std::all_of(judged.begin(), judged.end(), [&](int k) { return checks[size_t(k)].pressesRight(); });
}

Result<QString> sweepDifferences(const ValueStore &values, const Truth &truth, const TuneConfig &config, int key,
                                 const std::vector<int> &judged, int first, int last, DifferenceSweep *out)
{
    Sweep s(values, truth, config, key, judged, first, last);
    bool usable = true;
    const Result<QString> ran = runPiece(s, 0, values.frames(), &usable);
    if (!ran)
        return ran;
    out->exact.assign(s.probes.size(), 0);
    std::vector<SweepPiece::Deviation> deviations;
    for (size_t j = 0; j < s.probes.size(); ++j) {
        Probe &p = s.probes[j];
        bool twice = false;
        if (close(s, &p, values.frames(), &twice) == SweepPiece::Failed)
            continue;
        if (!twice) {
            out->exact[j] = 1;
            continue;
        }
        deviations.clear();
        for (const Deviation &d : p.deviations)
            deviations.push_back({p.difference, d.frame, d.result, d.triggered});
        out->exact[j] =
            wholeCheckRight(values, truth, config, key, p.difference, judged, s.results, s.triggered, deviations);
    }
    out->stepped = s.stepped;
    return Result<QString>::success();
}

} // namespace tuning
