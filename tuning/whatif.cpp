// SPDX-License-Identifier: GPL-3.0-or-later
#include "whatif.h"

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
    for (int k : keys) {
        bool holds = false;
        if (!edgeHolds(values, truth, config, keys, k, (*edges)[size_t(k)], &holds, error))
            return false;
        if (holds)
            continue;
        (*edges)[size_t(k)] = {down ? -1 : 256, config.differences[k]};
        if (!closeEdges(values, truth, config, {k}, keys, edges, error))
            return false;
    }
    return true;
}

} // namespace

bool safeRanges(const ValueStore &values, const Truth &truth, const TuneConfig &config, const std::vector<int> &start,
                std::vector<SafeRange> *ranges, QString *error)
{
    ranges->assign(size_t(config.keys), SafeRange());
    if (start.empty())
        return true;
    std::vector<Edge> low, high;
    if (!findEdges(values, truth, config, start, true, &low, error)
        || !findEdges(values, truth, config, start, false, &high, error))
        return false;
    for (int k : start)
        (*ranges)[size_t(k)] = {low[size_t(k)].good, high[size_t(k)].good};
    return true;
}

bool debounceWhatIf(const ValueStore &values, const Truth &truth, const TuneConfig &config, DebounceWhatIf *out,
                    QString *error)
{
    std::vector<uint8_t> results;
    out->checks.assign(DebounceWhatIf::kDebounces, {});
    for (int d = 1; d <= DebounceWhatIf::kDebounces; ++d) {
        TuneConfig probe = config;
        probe.debounce = d;
        if (!exactFor(values, truth, probe, &results, &out->checks[size_t(d - 1)], error))
            return false;
    }
    return true;
}

} // namespace tuning
