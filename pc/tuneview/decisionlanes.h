// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Decision lanes: per key, the frames the module reports that key, shaded
// on a plot. A lane is a key's own axis rect (the key view) or a strip of a
// shared one (the plain view). Updates add only what the decision found
// since the last update, so they cost nothing between changes.

#include <QObject>
#include <QPair>
#include <QVector>

#include <cstdint>

class QCustomPlot;
class QCPAxisRect;
class QCPItemRect;

namespace tuneview {

class LiveDecision;

class DecisionLanes : public QObject
{
    Q_OBJECT
public:
    explicit DecisionLanes(QCustomPlot *plot, QObject *parent = nullptr);

    // Key's lane: rect from ratio top to ratio bottom of its height.
    void setLane(int key, QCPAxisRect *rect, double top = 0, double bottom = 1);
    // Removes every lane and its spans.
    void clearLanes();
    // The plot's key of frame f (from 1) is f + offset.
    void setKeyOffset(double offset);

    // Spans found since the last update added, the open ones widened to
    // the last decided frame. The caller replots.
    void update(const LiveDecision &decision);
    // Every span removed: call on LiveDecision::restarted.
    void clearSpans();

    // Key's spans as frames from 1, both ends included.
    QVector<QPair<qint64, qint64>> spans(int key) const;

private:
    struct Span {
        qint64 first = 0, last = 0;
        QCPItemRect *item = nullptr;
    };
    struct Lane {
        QCPAxisRect *rect = nullptr;
        double top = 0, bottom = 1;
        QVector<Span> spans;
        bool open = false;
    };
    void place(const Lane &lane, Span *span) const;
    void openSpan(int key, qint64 frame);

    QCustomPlot *m_plot;
    QVector<Lane> m_lanes;
    double m_offset = 0;
    size_t m_nextChange = 0;
    uint8_t m_state = 0;
};

} // namespace tuneview
