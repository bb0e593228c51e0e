// SPDX-License-Identifier: GPL-3.0-or-later
#include "whatif.h"

#include "differencesweep.h"
#include "presswatch.h"
#include "replayjobs.h"

#include <algorithm>

namespace tuning {

namespace {

// Whether key k's presses are exact in the replay with config.
bool exactFor(const ValueStore &values, const Truth &truth, const TuneConfig &config, std::vector<uint8_t> *scratch,
              std::vector<KeyCheck> *checks, QString *error)
{
    std::vector<uint8_t> triggered;
    if (!replayValues(values, config, scratch, error, &triggered))
        return false;
    *checks = checkPresses(config, values, *scratch, triggered, truth);
    return true;
}

} // namespace

namespace {

// The replay's TouchResult and trigger words, kept from one candidate to the
// next so that a search of 256 differences allocates them once.
struct Scratch {
    std::vector<uint8_t> results, triggered;
};

bool replayExactInto(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                     const std::vector<int> &keys, bool *exact, QString *error, qint64 *replayed, Scratch *scratch);

} // namespace

bool replayExact(const ValueStore &values, const Truth &truth, const TuneConfig &config, const std::vector<int> &keys,
                 bool *exact, QString *error, qint64 *replayed)
{
    Scratch scratch;
    return replayExactInto(values, truth, config, keys, exact, error, replayed, &scratch);
}

namespace {

bool replayExactInto(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                     const std::vector<int> &keys, bool *exact, QString *error, qint64 *replayed, Scratch *scratch)
{
    *exact = false;
    Replayer replayer;
    if (!replayer.start(config, error))
        return false;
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
                return true;
            }
    }
    if (replayed)
        *replayed += n;
    bool twice = false;
    for (int k = 0; k < config.keys; ++k) {
        if (judged[size_t(k)] && !watches[size_t(k)].finish(n))
            return true;
        twice = twice || watches[size_t(k)].twice();
    }
    // No touch of any key reported twice: nothing is left for the whole
    // check to find. Else it tells whose values took a report away.
    if (!twice) {
        *exact = true;
        return true;
    }
    const std::vector<KeyCheck> checks = checkPresses(config, values, results, triggered, truth);
    *exact = std::all_of(keys.begin(), keys.end(), [&](int k) { return checks[size_t(k)].pressesRight(); });
    return true;
}

} // namespace

namespace {

// Whether each probe (a key and its difference, the other keys as in
// config) replays exact on judged and the key, in *exact. The probes of a
// key are swept in one pass (differencesweep.h), a run of differences a
// job, the jobs all at once (replayjobs.h).
bool probeDifferences(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                      const std::vector<std::pair<int, int>> &probes, const std::vector<int> &judged,
                      std::vector<bool> *exact, qint64 *replayed, QString *error)
{
    struct Run {
        int key, first, last;
    };
    std::vector<Run> runs;
    for (const auto &pr : probes)
        if (!runs.empty() && runs.back().key == pr.first && runs.back().last + 1 == pr.second)
            ++runs.back().last;
        else
            runs.push_back({pr.first, pr.second, pr.second});
    std::vector<std::vector<uint8_t>> answers;
    const bool ok = runReplayJobs(
        int(runs.size()),
        [&](int job, std::vector<uint8_t> *answer, QString *why) {
            const Run &run = runs[size_t(job)];
            std::vector<int> keys = judged;
            if (std::find(keys.begin(), keys.end(), run.key) == keys.end())
                keys.push_back(run.key);
            DifferenceSweep sweep;
            const Result<QString> swept =
                sweepDifferences(values, truth, config, run.key, keys, run.first, run.last, &sweep);
            if (!swept) {
                *why = swept.reason();
                return false;
            }
            std::vector<qint64> got{sweep.stepped};
            got.insert(got.end(), sweep.exact.begin(), sweep.exact.end());
            *answer = answerBytes(got);
            return true;
        },
        &answers, error);
    if (!ok)
        return false;
    exact->assign(probes.size(), false);
    size_t at = 0;
    for (size_t job = 0; job < runs.size(); ++job) {
        const std::vector<qint64> got = answerValues<qint64>(answers[job]);
        if (replayed)
            *replayed += got.at(0);
        for (int d = runs[job].first; d <= runs[job].last; ++d)
            (*exact)[at++] = got.at(size_t(d - runs[job].first + 1)) != 0;
    }
    return true;
}

} // namespace

bool cleanDifferencesOf(const ValueStore &values, const Truth &truth, const TuneConfig &config, int key,
                        const std::vector<int> &judged, std::vector<bool> *clean, qint64 *replayed, QString *error)
{
    std::vector<std::pair<int, int>> probes;
    for (int d = 0; d <= 255; ++d)
        probes.push_back({key, d});
    return probeDifferences(values, truth, config, probes, judged, clean, replayed, error);
}

bool cleanDifferences(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                      const std::vector<int> &keys, std::vector<std::vector<bool>> *clean, qint64 *replayed,
                      QString *error)
{
    clean->assign(size_t(config.keys), std::vector<bool>(256, false));
    // Every key's every difference at once.
    std::vector<std::pair<int, int>> probes;
    for (int k : keys)
        for (int d = 0; d <= 255; ++d)
            probes.push_back({k, d});
    std::vector<bool> exact;
    if (!probeDifferences(values, truth, config, probes, keys, &exact, replayed, error))
        return false;
    for (size_t job = 0; job < probes.size(); ++job)
        (*clean)[size_t(probes[job].first)][size_t(probes[job].second)] = exact[job];
    return true;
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

bool safeRanges(const ValueStore &values, const Truth &truth, const TuneConfig &config, const std::vector<int> &start,
                std::vector<SafeRange> *ranges, QString *error)
{
    ranges->assign(size_t(config.keys), SafeRange());
    if (start.empty())
        return true;
    std::vector<std::vector<bool>> clean;
    qint64 replayed = 0;
    if (!cleanDifferences(values, truth, config, start, &clean, &replayed, error))
        return false;
    for (int k : start)
        (*ranges)[size_t(k)] = safeRangeOf(clean[size_t(k)], config.differences[k]);
    return true;
}

bool debounceWhatIf(const ValueStore &values, const Truth &truth, const TuneConfig &config, DebounceWhatIf *out,
                    QString *error)
{
    out->checks.assign(DebounceWhatIf::kDebounces, {});
    const auto probe = [&config](int job) {
        TuneConfig c = config;
        c.debounce = job + 1;
        return c;
    };
    // Each debounce is a replay of its own; its check comes back.
    std::vector<std::vector<uint8_t>> answers;
    const bool replayed = runReplayJobs(
        DebounceWhatIf::kDebounces,
        [&](int job, std::vector<uint8_t> *answer, QString *why) {
            std::vector<uint8_t> results;
            std::vector<KeyCheck> checks;
            if (!exactFor(values, truth, probe(job), &results, &checks, why))
                return false;
            *answer = answerBytes(checks);
            return true;
        },
        &answers, error);
    if (!replayed)
        return false;
    for (int d = 1; d <= DebounceWhatIf::kDebounces; ++d)
        out->checks[size_t(d - 1)] = answerValues<KeyCheck>(answers[size_t(d - 1)]);
    return true;
}

} // namespace tuning
