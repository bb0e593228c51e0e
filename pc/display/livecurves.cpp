// SPDX-License-Identifier: GPL-3.0-or-later
#include "livecurves.h"

void WindowExtremes::push(quint16 value)
{
    while (!mins.empty() && mins.back().second >= value)
        mins.pop_back();
    mins.emplace_back(tail, value);
    while (!maxs.empty() && maxs.back().second <= value)
        maxs.pop_back();
    maxs.emplace_back(tail, value);
    ++tail;
}

void WindowExtremes::popFront()
{
    if (head == tail)
        return;
    if (!mins.empty() && mins.front().first == head)
        mins.pop_front();
    if (!maxs.empty() && maxs.front().first == head)
        maxs.pop_front();
    ++head;
}

LiveCurve &LiveCurves::at(int key)
{
    if (key >= int(curves.size()))
        curves.resize(size_t(key) + 1);
    return curves[size_t(key)];
}

void LiveCurves::markDirty(int key, int x0)
{
    LiveCurve &c = at(key);
    if (!c.dirty) {
        c.dirty = true;
        ++dirtyCount;
    }
    c.x0 = x0;
}

void LiveCurves::clearDirty()
{
    for (LiveCurve &c : curves)
        c.dirty = false;
    dirtyCount = 0;
}

void LiveCurves::clear()
{
    curves.clear();
    dirtyCount = 0;
}
