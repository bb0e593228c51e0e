// SPDX-License-Identifier: GPL-3.0-or-later
#include "livefigures.h"

#include "livedecision.h"

namespace tuneview {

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
    if (!m_decision->waiting())
        whole();
}

void LiveFigures::recent()
{
    QString error;
    if (m_decision->recentFigures(kRecentSeconds, &m_analysis, &error))
        emit figures(false);
    else
        emit failed(error);
}

void LiveFigures::whole()
{
    m_decision->startWholeFigures();
}

} // namespace tuneview
