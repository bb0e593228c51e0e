// SPDX-License-Identifier: GPL-3.0-or-later
#include "decisionlanes.h"

#include "report/keyplot.h"
#include "livedecision.h"

#include <qcustomplot.h>

namespace tuneview {

// Turns a decision's list of touch changes into shaded rectangles, one per unbroken run of frames
// a key is reported. update() reads on from where the last call stopped, opens a span when a key's
// result bit rises and ends it when the bit falls; place() maps frames to plot coordinates. Read
// position and last result serve every lane, so clearSpans() resets both.
DecisionLanes::DecisionLanes(QCustomPlot *plot, QObject *parent) : QObject(parent), m_plot(plot) {}

void DecisionLanes::setLane(int key, QCPAxisRect *rect, double top, double bottom)
{
    if (key >= m_lanes.size())
        m_lanes.resize(key + 1);
    Lane &lane = m_lanes[key];
    lane.rect = rect;
    lane.top = top;
    lane.bottom = bottom;
    for (Span &s : lane.spans)
        place(lane, &s);
}

void DecisionLanes::clearLanes()
{
    // Must come first: the lanes hold the only list of items to remove. The rewind also lets lanes
    // set afterwards be filled from the first change.
    clearSpans();
    m_lanes.clear();
}

void DecisionLanes::setKeyOffset(double offset)
{
    m_offset = offset;
    for (Lane &lane : m_lanes)
        for (Span &s : lane.spans)
            place(lane, &s);
}

void DecisionLanes::clearSpans()
{
    for (Lane &lane : m_lanes) {
        for (const Span &s : lane.spans)
            m_plot->removeItem(s.item);
        lane.spans.clear();
        lane.open = false;
    }
    m_nextChange = 0;
    m_state = 0;
}

void DecisionLanes::place(const Lane &lane, Span *s) const
{
    // Half a frame each side gives a one-frame span width: frame 5 at offset 0 covers 4.5 to 5.5.
    s->item->topLeft->setCoords(double(s->first) + m_offset - 0.5, lane.top);
    s->item->bottomRight->setCoords(double(s->last) + m_offset + 0.5, lane.bottom);
}

void DecisionLanes::openSpan(int key, qint64 frame)
{
    Lane &lane = m_lanes[key];
    Span s;
    s.first = s.last = frame;
    s.item = keyplot::shadeFrames(m_plot, lane.rect, frame, frame, lane.top, lane.bottom);
    place(lane, &s);
    lane.spans.append(s);
    lane.open = true;
}

void DecisionLanes::update(const LiveDecision &decision)
{
    const std::vector<TouchChange> &changes = decision.changes();
    for (; m_nextChange < changes.size(); ++m_nextChange) {
        const TouchChange &c = changes[m_nextChange];
        for (int k = 0; k < m_lanes.size(); ++k) {
            Lane &lane = m_lanes[k];
            const bool on = c.result & (1u << k);
            // Keys skipped over by setLane() have no rect.
            if (!lane.rect || on == bool(m_state & (1u << k)))
                continue;
            if (on) {
                openSpan(k, c.frame);
            } else {
                // The change frame is already without the key: on at 10, off at 15 gives 10 to 14.
                lane.spans.last().last = c.frame - 1;
                place(lane, &lane.spans.last());
                lane.open = false;
            }
        }
        m_state = c.result;
    }
    for (Lane &lane : m_lanes)
        if (lane.open) {
            lane.spans.last().last = decision.decided();
            place(lane, &lane.spans.last());
        }
}

QVector<QPair<qint64, qint64>> DecisionLanes::spans(int key) const
{
    QVector<QPair<qint64, qint64>> out;
    if (key < m_lanes.size())
        for (const Span &s : m_lanes[key].spans)
            out.append({s.first, s.last});
    return out;
}

} // namespace tuneview
