// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The touch module keeps its state in the firmware's records: one module a
// process. The live replay and the whole-capture figures (on this thread or
// on a worker) take turns with it; this records whose turn it is and what
// the replay must do before its next frame.

#include <QtGlobal>

#include <utility>

namespace tuneview {

class ModuleTurns
{
public:
    // A start or a retune of the replay: figures begun before it describe
    // another capture or other parameters.
    void newReplay() { ++m_replays; }
    // The replay starts the module from power-on. False while the figures'
    // worker holds the module: the start then waits for takeWaitingStart.
    bool replayStarts(bool workerHolds)
    {
        m_lent = false;
        m_startWaits = workerHolds;
        return !workerHolds;
    }
    // The figures run the module: the replay's state is gone, and its next
    // frame must replay the capture from power-on first.
    void lendToFigures() { m_lent = true; }
    bool replayIntact() const { return !m_lent; }
    // A ticket for figures begun now; current() while no start or retune
    // came since.
    quint64 ticket() const { return m_replays; }
    bool current(quint64 ticket) const { return ticket == m_replays; }
    // The worker gave the module back: true once when a start waited.
    bool takeWaitingStart() { return std::exchange(m_startWaits, false); }

private:
    quint64 m_replays = 0;
    bool m_lent = false;
    bool m_startWaits = false;
};

} // namespace tuneview
