// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LIVECURVES_H
#define LIVECURVES_H

#include <QtGlobal>
#include <deque>
#include <utility>
#include <vector>

// Smallest and largest value of a sliding window that grows at the back and
// shrinks at the front, in amortised constant time per value. Mirrors one
// channel's live window so the value axis can grow per frame without a pass
// over the window.
class WindowExtremes
{
public:
    void push(quint16 value);
    void popFront();
    quint16 min() const { return m_mins.front().second; }
    quint16 max() const { return m_maxs.front().second; }

private:
    qint64 m_head = 0; // index of the oldest value still in the window
    qint64 m_tail = 0; // index the next value gets
    std::deque<std::pair<qint64, quint16>> m_mins; // increasing values
    std::deque<std::pair<qint64, quint16>> m_maxs; // decreasing values
};

// Per channel key: whether its graph still has to be refilled from its live
// window before the next replot, the key coordinate of the window's first
// point at its latest redraw, and the window's extremes.
struct LiveCurve
{
    bool dirty = false;
    int x0 = 0;
    WindowExtremes extremes;
};

class LiveCurves
{
public:
    LiveCurve &at(int key);
    void markDirty(int key, int x0);
    // Calls fill(key, x0) for every dirty key in ascending order, clearing
    // the marks.
    template <typename Fill>
    void takeDirty(Fill fill)
    {
        if (m_dirtyCount == 0)
            return;
        for (int key = 0; key < int(m_curves.size()); ++key) {
            LiveCurve &c = m_curves[size_t(key)];
            if (c.dirty) {
                c.dirty = false;
                fill(key, c.x0);
            }
        }
        m_dirtyCount = 0;
    }
    void clearDirty();
    void clear();

private:
    std::vector<LiveCurve> m_curves;
    int m_dirtyCount = 0;
};

#endif // LIVECURVES_H
