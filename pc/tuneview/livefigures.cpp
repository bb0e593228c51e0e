// SPDX-License-Identifier: GPL-3.0-or-later
#include "livefigures.h"

#include "livedecision.h"

#include <algorithm>

namespace tuneview {

// Chooses which figures to ask of the decision and passes the outcome on by signal. While
// capturing, a timer has recent() write straight into m_analysis; otherwise whole() starts the
// worker, whose result is moved in when it ends. m_capturing decides which of the decision's
// signals still count.
LiveFigures::LiveFigures(LiveDecision *decision, QObject *parent) : QObject(parent), m_decision(decision)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LiveFigures::recent);
    // New parameters after Stop replay the capture: its figures follow.
    connect(decision, &LiveDecision::retuned, this, [this] {
        if (!m_capturing)
            whole();
    });
    connect(decision, &LiveDecision::wholeFiguresDone, this, [this](bool ok, const QString &error) {
        if (m_capturing)
            return;
        if (!ok) {
            emit failed(error);
            return;
        }
        m_analysis = m_decision->takeWholeFigures();
        emit figures(true);
    });
}

void LiveFigures::setCapturing(bool capturing)
{
    m_capturing = capturing;
    if (capturing) {
        m_timer.start();
        return;
    }
    m_timer.stop();
    // While frames still wait, the retune's end asks for the figures through retuned(), so they
    // are not begun here before the replay has caught up.
    if (!m_decision->waiting())
        whole();
}

void LiveFigures::recent()
{
    if (const auto done = m_decision->recentFigures(kRecentSeconds, &m_analysis); done)
        emit figures(false);
    else
        emit failed(done.reason());
}

std::pair<qint64, qint64> LiveFigures::steadyWindow(const std::function<bool(qint64)> &pressed, qint64 first,
                                                    qint64 last, qint64 guard)
{
    // Presses up to guard frames before first count too, so a touch ending just outside still
    // pushes the start inwards. With first 100, last 600, guard 20 and presses in frames 95 to
    // 110, counting starts at 80 and the result is {131, 580}.
    const qint64 from = std::max<qint64>(0, first - guard);
    // before[i - from]: frames with a press before frame i.
    std::vector<qint64> before(size_t(last - from + 1), 0);
    for (qint64 i = from; i < last; ++i)
        before[size_t(i - from + 1)] = before[size_t(i - from)] + (pressed(i) ? 1 : 0);
    const auto calm = [&](qint64 i) { // no press within guard frames of frame i
        const qint64 lo = std::max(from, i - guard), hi = std::min(last, i + guard + 1);
        return before[size_t(hi - from)] == before[size_t(lo - from)];
    };
    qint64 begin = first, end = last - guard;
    while (begin < end && !calm(begin))
        ++begin;
    while (end > begin && !calm(end - 1))
        --end;
    if (end - begin < guard)
        return {first, last};
    return {begin, end};
}

void LiveFigures::whole()
{
    m_decision->startWholeFigures();
}

} // namespace tuneview
