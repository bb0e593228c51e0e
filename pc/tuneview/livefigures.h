// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the figures are worked out: while capturing, over the last ten
// seconds at most twice a second (the module is left alone, so the live
// replay goes on); after Stop or a load, once over the whole capture with
// the checked suggestion, when the decision has caught up, on a worker
// thread so the window repaints meanwhile.

#include "tuning/figures.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace tuneview {

class LiveDecision;

class LiveFigures : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 500;
    static constexpr double kRecentSeconds = 10;

    explicit LiveFigures(LiveDecision *decision, QObject *parent = nullptr);

    // Frames [first, last) of the live window moved in so that neither edge
    // cuts a touch: each edge at least guard frames from any frame in
    // which a key is pressed (pressed(i), frames from 0), and the end guard
    // frames back from the newest frame, where a landing may not show yet
    // (guard: a landing's frames and the debounce). A touch cut in half at
    // an edge would otherwise be too short to be told from noise and count
    // as quiet. The window as given when no such edges exist.
    static std::pair<qint64, qint64> steadyWindow(const std::function<bool(qint64)> &pressed, qint64 first,
                                                  qint64 last, qint64 guard);

    // Start: recent figures from now on. Stop or a load's end: the whole
    // capture's, when the worker is done (after a replay in progress).
    void setCapturing(bool capturing);
    const tuning::Analysis &analysis() const { return m_analysis; }
    // The capture was given another name (saved): the figures carry it.
    void setName(const QString &name) { m_analysis.name = name; }
    // The capture is gone (Reset): the figures shown let go of its values,
    // which only a report of it would draw, so that they are not kept
    // beside the next capture's.
    void forgetValues() { m_analysis.values = tuning::ValueStore(); }

signals:
    // New figures in analysis(): whole is false for the last seconds while
    // capturing.
    void figures(bool whole);
    // The library could not work them out.
    void failed(const QString &reason);

private:
    void recent();
    void whole();

    LiveDecision *m_decision;
    QTimer m_timer;
    bool m_capturing = false;
    tuning::Analysis m_analysis;
};

} // namespace tuneview
