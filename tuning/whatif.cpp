// SPDX-License-Identifier: GPL-3.0-or-later
#include "whatif.h"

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

// One key's presses followed frame by frame as the replay makes them: false
// as soon as a failure is settled that the whole check would find too (a
// press too short, meeting no touch, or held on through quiet frames; a
// touch whose frames have passed unreported). What it cannot settle early
// (a touch reported twice, which may be another key's doing) is left to
// the whole check.
class PressWatch
{
public:
    PressWatch(const TuneConfig &config, const Truth &truth, int key)
        : m_windows(pressWindows(config, truth, key)), m_met(m_windows.size(), false), m_bit(uint8_t(1u << key)),
          m_debounce(config.debounce), m_stuck(stuckFrames(truth))
    {
    }

    bool feed(qint64 frame, uint8_t result) // frame from 1
    {
        while (m_due < m_windows.size() && m_windows[m_due].last < frame) {
            if (!m_met[m_due])
                return false;
            ++m_due;
        }
        if (!(result & m_bit)) {
            if (m_inPress && (frame - m_first < m_debounce || !m_pressMet))
                return false;
            m_inPress = false;
            return true;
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
                m_met[s] = true;
                m_pressMet = true;
            }
        return covered || ++m_uncovered < m_stuck;
    }

private:
    std::vector<FrameRange> m_windows;
    std::vector<bool> m_met;
    uint8_t m_bit;
    qint64 m_debounce, m_stuck;
    size_t m_due = 0;
    bool m_inPress = false, m_pressMet = false;
    qint64 m_first = 0, m_uncovered = 0;
};

} // namespace

bool replayExact(const ValueStore &values, const Truth &truth, const TuneConfig &config, const std::vector<int> &keys,
                 bool *exact, QString *error, qint64 *replayed)
{
    *exact = false;
    Replayer replayer;
    if (!replayer.start(config, error))
        return false;
    std::vector<PressWatch> watches;
    for (int k : keys)
        watches.emplace_back(config, truth, k);
    const qint64 n = values.frames();
    std::vector<uint8_t> results(size_t(n), 0), triggered(size_t(n), 0);
    std::vector<uint16_t> v(size_t(values.channels()));
    for (qint64 i = 0; i < n; ++i) {
        values.frame(i, v.data());
        results[size_t(i)] = replayer.step(v.data());
        triggered[size_t(i)] = replayer.triggered();
        for (PressWatch &w : watches)
            if (!w.feed(i + 1, results[size_t(i)])) {
                if (replayed)
                    *replayed += i + 1;
                return true;
            }
    }
    if (replayed)
        *replayed += n;
    const std::vector<KeyCheck> checks = checkPresses(config, values, results, triggered, truth);
    *exact = std::all_of(keys.begin(), keys.end(), [&](int k) { return checks[size_t(k)].pressesRight(); });
    return true;
}

bool cleanDifferencesOf(const ValueStore &values, const Truth &truth, const TuneConfig &config, int key,
                        const std::vector<int> &judged, std::vector<bool> *clean, qint64 *replayed, QString *error)
{
    std::vector<int> keys = judged;
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        keys.push_back(key);
    clean->assign(256, false);
    for (int d = 0; d <= 255; ++d) {
        TuneConfig probe = config;
        probe.differences[key] = d;
        bool exact = false;
        if (!replayExact(values, truth, probe, keys, &exact, error, replayed))
            return false;
        (*clean)[size_t(d)] = exact;
    }
    return true;
}

bool cleanDifferences(const ValueStore &values, const Truth &truth, const TuneConfig &config,
                      const std::vector<int> &keys, std::vector<std::vector<bool>> *clean, qint64 *replayed,
                      QString *error)
{
    clean->assign(size_t(config.keys), std::vector<bool>(256, false));
    for (int k : keys)
        if (!cleanDifferencesOf(values, truth, config, k, keys, &(*clean)[size_t(k)], replayed, error))
            return false;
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
