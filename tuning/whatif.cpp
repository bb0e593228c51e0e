// SPDX-License-Identifier: GPL-3.0-or-later
#include "whatif.h"

#include "replayjobs.h"

#include <algorithm>

namespace tuning {

namespace {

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

// One key's presses followed frame by frame as the replay makes them: false
// as soon as a failure is settled that the whole check would find too (a
// press meeting no touch or held on through quiet frames, a touch whose
// frames have passed unreported). What it cannot settle early (a touch
// reported twice or a press cut short, which may be another key's doing)
// is left to the whole check.
class PressWatch
{
public:
    PressWatch(const TuneConfig &config, const Truth &truth, int key)
        : m_windows(pressWindows(config, truth, key)), m_met(m_windows.size(), false),
          m_metBy(m_windows.size(), 0), m_bit(uint8_t(1u << key)),
          m_debounce(config.debounce), m_stuck(stuckFrames(truth))
    {
    }

    // False once a failure is settled; it goes on following the presses
    // after one, for twice().
    bool feed(qint64 frame, uint8_t result) // frame from 1
    {
        while (m_due < m_windows.size() && m_windows[m_due].last < frame) {
            m_failed = m_failed || !m_met[m_due];
            ++m_due;
        }
        if (!(result & m_bit)) {
            if (m_inPress && !m_pressMet)
                m_failed = true;
            // A press cut short may be another key's doing: the whole check
            // tells whose.
            m_twice = m_twice || (m_inPress && frame - m_first < m_debounce);
            m_inPress = false;
            return !m_failed;
        }
        if (!m_inPress) {
            m_inPress = true;
            m_first = frame;
            m_pressMet = false;
            m_uncovered = 0;
        }
        bool covered = false;
        for (size_t s = m_due; s < m_windows.size() && m_windows[s].first <= frame; ++s)
            if (m_windows[s].last >= frame) {
                covered = true;
                // A touch met by a second press: reported more than once,
                // by this key's values or another's.
                m_twice = m_twice || (m_met[s] && m_metBy[s] != m_first);
                m_met[s] = true;
                m_metBy[s] = m_first;
                m_pressMet = true;
            }
        if (!covered && ++m_uncovered >= m_stuck)
            m_failed = true;
        return !m_failed;
    }

    // After the last frame (frames of them): false when a press still held
    // meets no touch, or a touch went unreported.
    bool finish(qint64 frames)
    {
        if (m_failed || (m_inPress && !m_pressMet))
            return false;
        m_twice = m_twice || (m_inPress && frames + 1 - m_first < m_debounce);
        return std::all_of(m_met.begin() + long(m_due), m_met.end(), [](bool met) { return met; });
    }
    // Whether some touch was met by more than one press, or a press was cut
    // short: then only the whole check can judge.
    bool twice() const { return m_twice; }

private:
    std::vector<FrameRange> m_windows;
    std::vector<bool> m_met;
    std::vector<qint64> m_metBy; // the first frame of the press that met it
    uint8_t m_bit;
    qint64 m_debounce, m_stuck;
    size_t m_due = 0;
    bool m_inPress = false, m_pressMet = false, m_twice = false, m_failed = false;
    qint64 m_first = 0, m_uncovered = 0;
};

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

// Whether each probe (a key and its difference, the other keys as in
// config) replays exact on judged and the key, in *exact; each probe a
// replay of its own, all at once (replayjobs.h).
Result<QString> probeDifferences(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                                 const std::vector<std::pair<int, int>> &probes, const std::vector<int> &judged,
                                 std::vector<bool> *exact, qint64 *replayed)
{
    std::vector<std::vector<uint8_t>> answers;
    const Result<QString> ran = runReplayJobs(
        int(probes.size()),
        [&](int job, std::vector<uint8_t> *answer) {
            const int key = probes[size_t(job)].first;
            std::vector<int> keys = judged;
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
            TuneConfig probe = config;
            probe.differences[key] = probes[size_t(job)].second;
            bool isExact = false;
            qint64 frames = 0;
            Scratch scratch;
            if (auto done = replayExactInto(values, truth, probe, keys, &isExact, &frames, &scratch); !done)
                return done;
            *answer = answerBytes(std::vector<qint64>{isExact ? 1 : 0, frames});
            return Result<QString>::success();
        },
        &answers);
    if (!ran)
        return ran;
    exact->assign(probes.size(), false);
    for (size_t job = 0; job < probes.size(); ++job) {
        const std::vector<qint64> got = answerValues<qint64>(answers[job]);
        (*exact)[job] = got.at(0) != 0;
        if (replayed)
            *replayed += got.at(1);
    }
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
    clean->assign(size_t(config.keys), std::vector<bool>(256, false));
    // Every key's every difference at once.
    std::vector<std::pair<int, int>> probes;
    for (int k : keys)
        for (int d = 0; d <= 255; ++d)
            probes.push_back({k, d});
    std::vector<bool> exact;
    if (auto probed = probeDifferences(values, truth, config, probes, keys, &exact, replayed); !probed)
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
