// SPDX-License-Identifier: GPL-3.0-or-later
#include "whatif.h"

#include "atonce.h"
#include "differencesweep.h"
#include "presswatch.h"
#include "replayjobs.h"

#include <algorithm>
#include <cstring>

namespace tuning {

namespace {

// Stretches of the frames a key's differences are swept in at most.
constexpr int kMaxStretches = 4;

// Whether key k's presses are exact in the replay with config.
Result<QString> exactFor(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                         std::vector<uint8_t> *scratch, std::vector<KeyCheck> *checks)
{
    std::vector<uint8_t> triggered;
    if (auto replayed = replayValues(values, config, scratch, &triggered); !replayed)
        return replayed;
    *checks = checkPresses(config, values, *scratch, triggered, truth);
    return Result<QString>::success();
}

} // namespace

namespace {

// The replay's TouchResult and trigger words, kept from one candidate to the
// next so that a search of 256 differences allocates them once.
struct Scratch {
    std::vector<uint8_t> results, triggered;
};

Result<QString> replayExactInto(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                                const std::vector<int> &keys, bool *exact, qint64 *replayed, Scratch *scratch);

} // namespace

Result<QString> replayExact(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                            const std::vector<int> &keys, bool *exact, qint64 *replayed)
{
    Scratch scratch;
    return replayExactInto(values, truth, config, keys, exact, replayed, &scratch);
}

namespace {

Result<QString> replayExactInto(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                                const std::vector<int> &keys, bool *exact, qint64 *replayed, Scratch *scratch)
{
    *exact = false;
    Replayer replayer;
    if (auto started = replayer.start(config); !started)
        return started;
    // Every key is followed; only the judged ones stop the replay.
    std::vector<PressWatch> watches;
    std::vector<bool> judged(size_t(config.keys), false);
    for (int k = 0; k < config.keys; ++k)
        watches.emplace_back(config, truth, k);
    for (int k : keys)
        judged[size_t(k)] = true;
    const qint64 n = values.frames();
    std::vector<uint8_t> &results = scratch->results, &triggered = scratch->triggered;
    results.resize(size_t(n));
    triggered.resize(size_t(n));
    std::vector<uint16_t> v(size_t(values.channels()));
    for (qint64 i = 0; i < n; ++i) {
        values.frame(i, v.data());
        results[size_t(i)] = replayer.step(v.data());
        triggered[size_t(i)] = replayer.triggered();
        for (int k = 0; k < config.keys; ++k)
            if (!watches[size_t(k)].feed(i + 1, results[size_t(i)]) && judged[size_t(k)]) {
                if (replayed)
                    *replayed += i + 1;
                return Result<QString>::success();
            }
    }
    if (replayed)
        *replayed += n;
    bool twice = false;
    for (int k = 0; k < config.keys; ++k) {
        if (judged[size_t(k)] && !watches[size_t(k)].finish(n))
            return Result<QString>::success();
        twice = twice || watches[size_t(k)].twice();
    }
    // No touch of any key reported twice: nothing is left for the whole
    // check to find. Else it tells whose values took a report away.
    if (!twice) {
        *exact = true;
        return Result<QString>::success();
    }
    const std::vector<KeyCheck> checks = checkPresses(config, values, results, triggered, truth);
    *exact = std::all_of(keys.begin(), keys.end(), [&](int k) { return checks[size_t(k)].pressesRight(); });
    return Result<QString>::success();
}

} // namespace

namespace {

struct Run {
    int key, first, last;
};

// The probes as runs of differences of one key.
std::vector<Run> runsOf(const std::vector<std::pair<int, int>> &probes)
{
    std::vector<Run> runs;
    for (const auto &pr : probes)
        if (!runs.empty() && runs.back().key == pr.first && runs.back().last + 1 == pr.second)
            ++runs.back().last;
        else
            runs.push_back({pr.first, pr.second, pr.second});
    return runs;
}

std::vector<int> judgedWith(const std::vector<int> &judged, int key)
{
    std::vector<int> keys = judged;
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        keys.push_back(key);
    return keys;
}

// Each run swept in one pass, a run a job.
Result<QString> sweepRuns(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                          const std::vector<Run> &runs, const std::vector<int> &judged,
                          std::vector<std::vector<uint8_t>> *exact, qint64 *replayed)
{
    std::vector<std::vector<uint8_t>> answers;
    const Result<QString> ran = runReplayJobs(
        int(runs.size()),
        [&](int job, std::vector<uint8_t> *answer) {
            const Run &run = runs[size_t(job)];
            DifferenceSweep sweep;
            const Result<QString> swept = sweepDifferences(values, truth, config, run.key, judgedWith(judged, run.key),
                                                           run.first, run.last, &sweep);
            if (!swept)
                return swept;
            *answer = sweep.exact;
            answer->resize(answer->size() + sizeof(qint64));
            std::memcpy(answer->data() + sweep.exact.size(), &sweep.stepped, sizeof(qint64));
            return Result<QString>::success();
        },
        &answers);
    if (!ran)
        return ran;
    exact->clear();
    for (size_t job = 0; job < runs.size(); ++job) {
        const size_t count = size_t(runs[job].last - runs[job].first + 1);
        qint64 stepped = 0;
        std::memcpy(&stepped, answers[job].data() + count, sizeof stepped);
        if (replayed)
            *replayed += stepped;
        exact->emplace_back(answers[job].begin(), answers[job].begin() + std::ptrdiff_t(count));
    }
    return Result<QString>::success();
}

// What is left after the stretches are joined: a run whose stretches did
// not start in step swept whole, a difference apart where a stretch ends
// replayed alone, one whose touch was met twice checked whole.
struct Rest {
    enum Kind { WholeRun, Alone, WholeCheck };
    Kind kind;
    size_t run;
    int difference;
};

// Each run cut into stretches of the frames, the stretches of all runs at
// once (with the baseline's replay for the whole checks), then joined, and
// what they left open settled at once too.
struct Stretches {
    const ValueStore &values;
    const Truth &truth;
    const TuneConfig &config;
    const std::vector<Run> &runs;
    const std::vector<int> &judged;
    const std::vector<qint64> &starts;
    std::vector<uint8_t> results, triggered; // the baseline's
    std::vector<std::vector<SweepPiece::Deviation>> deviations; // a run's
    std::vector<std::vector<Rest>> rest;                         // a run's

    Result<QString> sweep(std::vector<std::vector<uint8_t>> *exact, qint64 *replayed);
    struct RunDone;
    void sweepRun(size_t r, std::vector<uint8_t> *exact, RunDone *done);
    Result<QString> stretchJob(int job, std::vector<uint8_t> *answer) const;
    void join(size_t r, const std::vector<SweepPiece> &got, std::vector<uint8_t> *exact);
    Result<QString> restJob(const Rest &item, std::vector<uint8_t> *answer) const;
};

Result<QString> Stretches::stretchJob(int job, std::vector<uint8_t> *answer) const
{
    const int pieces = int(starts.size());
    if (job == int(runs.size()) * pieces) {
        std::vector<uint8_t> r, t;
        if (auto done = replayValues(values, config, &r, &t); !done)
            return done;
        *answer = r;
        answer->insert(answer->end(), t.begin(), t.end());
        return Result<QString>::success();
    }
    const Run &run = runs[size_t(job / pieces)];
    const int piece = job % pieces;
    const qint64 to = piece + 1 < pieces ? starts[size_t(piece + 1)] : values.frames();
    SweepPiece out;
    const Result<QString> swept = sweepPiece(values, truth, config, run.key, judgedWith(judged, run.key), run.first,
                                             run.last, starts[size_t(piece)], to, &out);
    if (!swept)
        return swept;
    *answer = pieceBytes(out);
    return Result<QString>::success();
}

// Run r's stretches joined, difference by difference in order: settled not
// exact where one says so, left open where one ends apart (before the
// last) or a touch was met twice, else exact.
void Stretches::join(size_t r, const std::vector<SweepPiece> &got, std::vector<uint8_t> *exact)
{
    const size_t count = size_t(runs[r].last - runs[r].first + 1);
    exact->assign(count, 0);
    if (std::any_of(got.begin(), got.end(), [](const SweepPiece &p) { return !p.usable; })) {
        rest[r].push_back({Rest::WholeRun, r, 0});
        return;
    }
    for (const SweepPiece &p : got)
        deviations[r].insert(deviations[r].end(), p.deviations.begin(), p.deviations.end());
    for (size_t j = 0; j < count; ++j) {
        bool twice = false, settled = false;
        for (size_t piece = 0; piece < got.size() && !settled; ++piece) {
            const SweepPiece &p = got[piece];
            twice = twice || p.twice[j];
            if (p.course[j] == SweepPiece::Failed) {
                settled = true;
            } else if (p.course[j] == SweepPiece::Apart && piece + 1 < got.size()) {
                rest[r].push_back({Rest::Alone, r, runs[r].first + int(j)});
                settled = true;
            }
        }
        if (settled)
            continue;
        if (twice)
            rest[r].push_back({Rest::WholeCheck, r, runs[r].first + int(j)});
        else
            (*exact)[j] = 1;
    }
}

Result<QString> Stretches::restJob(const Rest &item, std::vector<uint8_t> *answer) const
{
    const Run &run = runs[item.run];
    const std::vector<int> keys = judgedWith(judged, run.key);
    if (item.kind == Rest::WholeRun) {
        DifferenceSweep sweep;
        const Result<QString> swept = sweepDifferences(values, truth, config, run.key, keys, run.first, run.last,
                                                       &sweep);
        if (!swept)
            return swept;
        *answer = sweep.exact;
        return Result<QString>::success();
    }
    bool right = false;
    if (item.kind == Rest::WholeCheck) {
        right = wholeCheckRight(values, truth, config, run.key, item.difference, keys, results, triggered,
                                deviations[item.run]);
    } else {
        TuneConfig probe = config;
        probe.differences[run.key] = item.difference;
        if (auto done = replayExact(values, truth, probe, keys, &right); !done)
            return done;
    }
    *answer = {uint8_t(right ? 1 : 0)};
    return Result<QString>::success();
}

// What a run's own jobs left: its stretches' and its replays' outcomes,
// the replays it needed and their answers, the frames its stretches stepped.
struct Stretches::RunDone {
    Result<QString> stretched = Result<QString>::success();
    Result<QString> replayedRest = Result<QString>::success();
    std::vector<Rest> replays;
    std::vector<std::vector<uint8_t>> answers;
    std::vector<uint8_t> baseline; // run 0's: the baseline's results, then its trigger words
    qint64 stepped = 0;
};

// Run r's stretches (run 0's with the baseline's replay) joined, and the
// replays they leave run at once: a run need not wait for the others' to
// end before its own replays start.
void Stretches::sweepRun(size_t r, std::vector<uint8_t> *exact, RunDone *done)
{
    const int pieces = int(starts.size());
    const int jobs = pieces + (r == 0 ? 1 : 0);
    std::vector<std::vector<uint8_t>> answers;
    done->stretched = runReplayJobs(
        jobs,
        [this, r, pieces](int job, std::vector<uint8_t> *answer) {
            return stretchJob(job < pieces ? int(r) * pieces + job : int(runs.size()) * pieces, answer);
        },
        &answers);
    if (!done->stretched)
        return;
    if (r == 0)
        done->baseline = std::move(answers.back());
    std::vector<SweepPiece> got;
    for (int piece = 0; piece < pieces; ++piece) {
        got.push_back(pieceOf(answers[size_t(piece)]));
        done->stepped += got.back().stepped;
    }
    join(r, got, exact);
    for (const Rest &item : rest[r])
        if (item.kind != Rest::WholeCheck)
            done->replays.push_back(item);
    done->replayedRest = runReplayJobs(
        int(done->replays.size()),
        [this, done](int job, std::vector<uint8_t> *answer) { return restJob(done->replays[size_t(job)], answer); },
        &done->answers);
}

Result<QString> Stretches::sweep(std::vector<std::vector<uint8_t>> *exact, qint64 *replayed)
{
    const qint64 n = values.frames();
    deviations.assign(runs.size(), {});
    rest.assign(runs.size(), {});
    exact->assign(runs.size(), {});
    std::vector<RunDone> done(runs.size());
    // The runs side by side, each on a thread of its own: their jobs run
    // in child processes, a lone replay left here under the module's lock.
    eachAtOnce(int(runs.size()), 0, [&](int r) { sweepRun(size_t(r), &(*exact)[size_t(r)], &done[size_t(r)]); });
    for (const RunDone &d : done)
        if (!d.stretched)
            return d.stretched;
    results.assign(done.front().baseline.begin(), done.front().baseline.begin() + std::ptrdiff_t(n));
    triggered.assign(done.front().baseline.begin() + std::ptrdiff_t(n), done.front().baseline.end());
    for (const RunDone &d : done) {
        if (replayed)
            *replayed += d.stepped;
    }
    for (const RunDone &d : done)
        if (!d.replayedRest)
            return d.replayedRest;
    // The whole checks read the replays' words only: threads here.
    std::vector<Rest> items, checks;
    std::vector<std::vector<uint8_t>> answers;
    for (size_t r = 0; r < runs.size(); ++r) {
        items.insert(items.end(), done[r].replays.begin(), done[r].replays.end());
        answers.insert(answers.end(), done[r].answers.begin(), done[r].answers.end());
        for (const Rest &item : rest[r])
            if (item.kind == Rest::WholeCheck)
                checks.push_back(item);
    }
    std::vector<std::vector<uint8_t>> checked(checks.size());
    eachAtOnce(int(checks.size()), 2 * n, [&](int job) { (void)restJob(checks[size_t(job)], &checked[size_t(job)]); });
    answers.insert(answers.end(), checked.begin(), checked.end());
    items.insert(items.end(), checks.begin(), checks.end());
    for (size_t job = 0; job < items.size(); ++job) {
        const Rest &item = items[job];
        if (item.kind == Rest::WholeRun)
            (*exact)[item.run] = answers[job];
        else
            (*exact)[item.run][size_t(item.difference - runs[item.run].first)] = answers[job].at(0);
    }
    return Result<QString>::success();
}

// Whether each probe (a key and its difference, the other keys as in
// config) replays exact on judged and the key, in *exact. The probes of a
// key are swept in one pass (differencesweep.h): where there are
// processors to spare, in stretches of the frames at once.
Result<QString> probeDifferences(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                                 const std::vector<std::pair<int, int>> &probes, const std::vector<int> &judged,
                                 std::vector<bool> *exact, qint64 *replayed, int stretches = 0)
{
    const std::vector<Run> runs = runsOf(probes);
    const int pieces = stretches > 0 ? stretches
        : runs.empty()               ? 1
                                     : std::min(kMaxStretches, replayWorkers() / int(runs.size()));
    const std::vector<qint64> starts =
        pieces > 1 ? stretchStarts(config, truth, values.frames(), pieces) : std::vector<qint64>{0};
    std::vector<std::vector<uint8_t>> swept;
    Stretches stretched{values, truth, config, runs, judged, starts, {}, {}, {}, {}};
    const Result<QString> ran = starts.size() > 1 ? stretched.sweep(&swept, replayed)
                                                  : sweepRuns(values, truth, config, runs, judged, &swept, replayed);
    if (!ran)
        return ran;
    exact->clear();
    for (const std::vector<uint8_t> &run : swept)
        for (uint8_t e : run)
            exact->push_back(e != 0);
    return Result<QString>::success();
}

} // namespace

Result<QString> cleanDifferencesOf(const ValueStore &values, const Truth &truth, const TuneConfig &config, int key,
                                   const std::vector<int> &judged, std::vector<bool> *clean, qint64 *replayed)
{
    std::vector<std::pair<int, int>> probes;
    for (int d = 0; d <= 255; ++d)
        probes.push_back({key, d});
    return probeDifferences(values, truth, config, probes, judged, clean, replayed);
}

Result<QString> cleanDifferences(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                                 const std::vector<int> &keys, std::vector<std::vector<bool>> *clean,
                                 qint64 *replayed)
{
    return cleanDifferencesIn(values, truth, config, keys, 0, clean, replayed);
}

Result<QString> cleanDifferencesIn(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                                   const std::vector<int> &keys, int stretches, std::vector<std::vector<bool>> *clean,
                                   qint64 *replayed)
{
    clean->assign(size_t(config.keys), std::vector<bool>(256, false));
    // Every key's every difference at once.
    std::vector<std::pair<int, int>> probes;
    for (int k : keys)
        for (int d = 0; d <= 255; ++d)
            probes.push_back({k, d});
    std::vector<bool> exact;
    if (auto probed = probeDifferences(values, truth, config, probes, keys, &exact, replayed, stretches); !probed)
        return probed;
    for (size_t job = 0; job < probes.size(); ++job)
        (*clean)[size_t(probes[job].first)][size_t(probes[job].second)] = exact[job];
    return Result<QString>::success();
}

SafeRange safeRangeOf(const std::vector<bool> &clean, int at)
{
    SafeRange r;
    for (int d = 0; d < int(clean.size()); ++d) {
        if (!clean[size_t(d)])
            continue;
        int e = d;
        while (e + 1 < int(clean.size()) && clean[size_t(e + 1)])
            ++e;
        r.sets.push_back({d, e});
        if (at >= d && at <= e) {
            r.lo = d;
            r.hi = e;
        }
        d = e;
    }
    return r;
}

Result<QString> safeRanges(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                           const std::vector<int> &start, std::vector<SafeRange> *ranges)
{
    ranges->assign(size_t(config.keys), SafeRange());
    if (start.empty())
        return Result<QString>::success();
    std::vector<std::vector<bool>> clean;
    qint64 replayed = 0;
    if (auto found = cleanDifferences(values, truth, config, start, &clean, &replayed); !found)
        return found;
    for (int k : start)
        (*ranges)[size_t(k)] = safeRangeOf(clean[size_t(k)], config.differences[k]);
    return Result<QString>::success();
}

Result<QString> debounceWhatIf(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                               DebounceWhatIf *out)
{
    out->checks.assign(DebounceWhatIf::kDebounces, {});
    const auto probe = [&config](int job) {
        TuneConfig c = config;
        c.debounce = job + 1;
        return c;
    };
    // Each debounce is a replay of its own; its check comes back.
    std::vector<std::vector<uint8_t>> answers;
    const Result<QString> replayed = runReplayJobs(
        DebounceWhatIf::kDebounces,
        [&](int job, std::vector<uint8_t> *answer) {
            std::vector<uint8_t> results;
            std::vector<KeyCheck> checks;
            if (auto done = exactFor(values, truth, probe(job), &results, &checks); !done)
                return done;
            *answer = answerBytes(checks);
            return Result<QString>::success();
        },
        &answers);
    if (!replayed)
        return replayed;
    for (int d = 1; d <= DebounceWhatIf::kDebounces; ++d)
        out->checks[size_t(d - 1)] = answerValues<KeyCheck>(answers[size_t(d - 1)]);
    return Result<QString>::success();
}

} // namespace tuning
