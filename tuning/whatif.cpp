// SPDX-License-Identifier: GPL-3.0-or-later
#include "whatif.h"

#include "replayjobs.h"

namespace tuning {

namespace {

// Whether key k's presses are exact in the replay with config.
bool exactFor(const ValueStore &values, const Truth &truth, const TuneConfig &config, std::vector<uint8_t> *scratch,
              std::vector<KeyCheck> *checks, QString *error)
{
    if (!replayValues(values, config, scratch, error))
        return false;
    *checks = checkPresses(config, *scratch, truth);
    return true;
}

// One edge for every key at once: each key's bad and good ends close in by
// halves, all keys probed in the same replay. A key's edge is then
// confirmed alone, the others as in config, and searched again alone where
// another key's probe had swayed it.
struct Edge {
    int bad = 0;  // not exact, or outside 0-255
    int good = 0; // exact
};

// Key k right in checks, and each of the keys in also.
bool allRight(const std::vector<KeyCheck> &checks, int k, const std::vector<int> &also)
{
    for (int j : also)
        if (!checks[size_t(j)].pressesRight())
            return false;
    return checks[size_t(k)].pressesRight();
}

// also: keys that must stay right besides the probed one; empty while all
// keys are probed at once, when each can only answer for itself.
bool closeEdges(const ValueStore &values, const Truth &truth, const TuneConfig &config, const std::vector<int> &keys,
                const std::vector<int> &also, std::vector<Edge> *edges, QString *error)
{
    std::vector<uint8_t> results;
    std::vector<KeyCheck> checks;
    for (;;) {
        TuneConfig probe = config;
        bool open = false;
        for (int k : keys) {
            const Edge &e = (*edges)[size_t(k)];
            if (std::abs(e.good - e.bad) > 1) {
                probe.differences[k] = (e.good + e.bad) / 2;
                open = true;
            }
        }
        if (!open)
            return true;
        if (!exactFor(values, truth, probe, &results, &checks, error))
            return false;
        for (int k : keys) {
            Edge &e = (*edges)[size_t(k)];
            if (std::abs(e.good - e.bad) > 1)
                (allRight(checks, k, also) ? e.good : e.bad) = probe.differences[k];
        }
    }
}

// Key k's edge checked with the others as in config: good exact for every
// key in keys and bad not (or outside 0-255).
bool edgeHolds(const ValueStore &values, const Truth &truth, const TuneConfig &config, const std::vector<int> &keys,
               int k, const Edge &e, bool *holds, QString *error)
{
    std::vector<uint8_t> results;
    std::vector<KeyCheck> checks;
    *holds = false;
    for (int d : {e.good, e.bad}) {
        if (d < 0 || d > 255)
            continue;
        TuneConfig probe = config;
        probe.differences[k] = d;
        if (!exactFor(values, truth, probe, &results, &checks, error))
            return false;
        if (allRight(checks, k, keys) != (d == e.good))
            return true;
    }
    *holds = true;
    return true;
}

// The lower (down) or upper edge of every key in keys.
bool findEdges(const ValueStore &values, const Truth &truth, const TuneConfig &config, const std::vector<int> &keys,
               bool down, std::vector<Edge> *edges, QString *error)
{
    edges->assign(8, Edge());
    for (int k : keys)
        (*edges)[size_t(k)] = {down ? -1 : 256, config.differences[k]};
    if (!closeEdges(values, truth, config, keys, {}, edges, error))
        return false;
    // Each key's edge is confirmed on its own replays, all keys at once; a
    // key searched again below changes no other key's confirmation.
    std::vector<std::vector<uint8_t>> held;
    const bool confirmed = runReplayJobs(
        int(keys.size()),
        [&](int job, std::vector<uint8_t> *answer, QString *why) {
            const int k = keys[size_t(job)];
            bool holds = false;
            if (!edgeHolds(values, truth, config, keys, k, (*edges)[size_t(k)], &holds, why))
                return false;
            *answer = {uint8_t(holds ? 1 : 0)};
            return true;
        },
        &held, error);
    if (!confirmed)
        return false;
    // A key whose edge does not hold is searched again alone, the others
    // as in config: each search its own, all at once.
    std::vector<int> again;
    for (size_t i = 0; i < keys.size(); ++i)
        if (held[i] != std::vector<uint8_t>{1})
            again.push_back(keys[i]);
    std::vector<std::vector<uint8_t>> searched;
    const bool ok = runReplayJobs(
        int(again.size()),
        [&](int job, std::vector<uint8_t> *answer, QString *why) {
            const int k = again[size_t(job)];
            std::vector<Edge> alone = *edges;
            alone[size_t(k)] = {down ? -1 : 256, config.differences[k]};
            if (!closeEdges(values, truth, config, {k}, keys, &alone, why))
                return false;
            *answer = answerBytes(std::vector<Edge>{alone[size_t(k)]});
            return true;
        },
        &searched, error);
    if (!ok)
        return false;
    for (size_t j = 0; j < again.size(); ++j)
        (*edges)[size_t(again[j])] = answerValues<Edge>(searched[j]).at(0);
    return true;
}

} // namespace

bool safeRanges(const ValueStore &values, const Truth &truth, const TuneConfig &config, const std::vector<int> &start,
                std::vector<SafeRange> *ranges, QString *error)
{
    ranges->assign(size_t(config.keys), SafeRange());
    if (start.empty())
        return true;
    // The lower and the upper edges are searched apart, each on its own.
    std::vector<std::vector<uint8_t>> answers;
    const bool found = runReplayJobs(
        2,
        [&](int job, std::vector<uint8_t> *answer, QString *why) {
            std::vector<Edge> edges;
            if (!findEdges(values, truth, config, start, job == 0, &edges, why))
                return false;
            *answer = answerBytes(edges);
            return true;
        },
        &answers, error);
    if (!found)
        return false;
    const std::vector<Edge> low = answerValues<Edge>(answers[0]);
    const std::vector<Edge> high = answerValues<Edge>(answers[1]);
    for (int k : start)
        (*ranges)[size_t(k)] = {low[size_t(k)].good, high[size_t(k)].good};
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
