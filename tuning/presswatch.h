// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A key's presses followed frame by frame as a replay makes them, for a
// replay that may stop at the first failure it settles.

#include "replaycheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tuning {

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

    // The frames from + 1 .. from + count with results[0 ..], as feed()
    // would take them one by one; a run where the key is off and no press
    // is held only moves past the touches it leaves behind, so it is
    // skipped in one step. False once a failure is settled.
    bool feedRun(qint64 from, const uint8_t *results, qint64 count)
    {
        qint64 i = 0;
        while (i < count) {
            if (!m_inPress && !(results[i] & m_bit)) {
                const qint64 on = nextOn(results, i, count);
                passTo(from + on);
                i = on;
                continue;
            }
            feed(from + i + 1, results[i]);
            ++i;
        }
        return !m_failed;
    }

    // Taken up at frame (from 1) in a stretch of the frames where no press
    // is held and no touch's frames run across: the touches before it are
    // another stretch's to judge.
    void startAt(qint64 frame)
    {
        while (m_due < m_windows.size() && m_windows[m_due].last < frame)
            ++m_due;
    }
    // The touches whose frames end before frame (from 1), judged: false
    // once a failure is settled.
    bool closeBefore(qint64 frame)
    {
        passTo(frame);
        return !m_failed;
    }
    // Whether a touch's frames hold both frame and frame + 1 (from 1).
    bool across(qint64 frame) const
    {
        return std::any_of(m_windows.begin(), m_windows.end(),
                           [frame](const FrameRange &w) { return w.first <= frame && w.last > frame; });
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
    // The first i in from..count - 1 whose result holds the key, else count.
    qint64 nextOn(const uint8_t *results, qint64 from, qint64 count) const
    {
        const uint64_t mask = uint64_t(m_bit) * 0x0101010101010101ull;
        qint64 i = from;
        for (; i + 8 <= count; i += 8) {
            uint64_t word;
            std::memcpy(&word, results + i, 8);
            if (word & mask)
                break;
        }
        for (; i < count; ++i)
            if (results[i] & m_bit)
                return i;
        return count;
    }
    // What feed() does with the key off and no press held, up to frame
    // (from 1; the frames before it fed likewise).
    void passTo(qint64 frame)
    {
        while (m_due < m_windows.size() && m_windows[m_due].last < frame) {
            m_failed = m_failed || !m_met[m_due];
            ++m_due;
        }
    }

    std::vector<FrameRange> m_windows;
    std::vector<bool> m_met;
    std::vector<qint64> m_metBy; // the first frame of the press that met it
    uint8_t m_bit;
    qint64 m_debounce, m_stuck;
    size_t m_due = 0;
    bool m_inPress = false, m_pressMet = false, m_twice = false, m_failed = false;
    qint64 m_first = 0, m_uncovered = 0;
};


} // namespace tuning
