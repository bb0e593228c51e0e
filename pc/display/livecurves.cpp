// SPDX-License-Identifier: GPL-3.0-or-later
#include "livecurves.h"

// Tracks each channel's window extremes in two monotonic queues and marks which curves await a
// refill.
void WindowExtremes::push(quint16 value)
{
    // Older values no smaller than the new one can't be the minimum again: 5, 7, 6 leaves 5, 6.
    while (!m_mins.empty() && m_mins.back().second >= value)
        m_mins.pop_back();
    m_mins.emplace_back(m_tail, value);
    while (!m_maxs.empty() && m_maxs.back().second <= value)
        m_maxs.pop_back();
    m_maxs.emplace_back(m_tail, value);
    ++m_tail;
}

void WindowExtremes::popFront()
{
    if (m_head == m_tail)
        return;
    // A later push may already have dropped the oldest value, hence the index check.
    if (!m_mins.empty() && m_mins.front().first == m_head)
        m_mins.pop_front();
    if (!m_maxs.empty() && m_maxs.front().first == m_head)
        m_maxs.pop_front();
    ++m_head;
}

LiveCurve &LiveCurves::at(int key)
{
    if (key >= int(m_curves.size()))
        m_curves.resize(size_t(key) + 1);
    // This reference may dangle once a higher key grows the vector.
    return m_curves[size_t(key)];
}

void LiveCurves::markDirty(int key, int x0)
{
    LiveCurve &c = at(key);
    if (!c.dirty) {
        c.dirty = true;
        ++m_dirtyCount;
    }
    c.x0 = x0;
}

void LiveCurves::clearDirty()
{
    for (LiveCurve &c : m_curves)
        c.dirty = false;
    m_dirtyCount = 0;
}

void LiveCurves::clear()
{
    m_curves.clear();
    m_dirtyCount = 0;
}
