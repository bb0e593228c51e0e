// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// capture --around: only the frames around what happened are kept. An
// event is a change of the module's TouchResult, decided live by the
// module's host build (the tuning library's replay, the configuration as
// given), or a decision channel more than N counts below its running rest
// level (near misses the module did not report). Frames from the pre time
// before an event to the post time after it are kept, overlapping windows
// merged (and windows too close to leave a gap the readers name); only the
// pre window's frames (or those since a window just ended) are held, in a
// ring.

#include "tuning/tuneconfig.h"
#include "common/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

namespace cli {

struct AroundOptions {
    // The capture readers name a jump in the time stamps a gap from a second
    // and 50 frames' time on: windows closer than this (with a margin) are
    // merged, the frames between them kept, so every jump the file holds is
    // named as one.
    static constexpr qint64 kMergeMs = 1200;
    static constexpr qint64 kMergeFrames = 60;

    enum Kind { None, Presses, Dip };
    Kind kind = None;
    int dip = 0;          // counts below the rest level
    double preSeconds = 1;
    double postSeconds = 1;
    bool windowGiven = false; // --pre or --post on the command line
    QStringList tuneArgs; // --mode, --keys, --ths, --dif, --tkfs, --debounce as given
};

// "presses" or "dip:N" into *o, or what is wrong.
Result<QString> parseAround(const QString &text, AroundOptions *o);

class AroundFilter
{
public:
    // The configuration read and the module started.
    Result<QString> start(const AroundOptions &options);
    // One frame (its bytes, its capture line, its arrival on the capture's
    // clock in ms): appends to out the lines now due, returns how many.
    qint64 take(const QByteArray &frame, const QByteArray &line, qint64 ms, QByteArray *out);
    qint64 events() const { return m_events; }
    qint64 kept() const { return m_kept; }
    // Frames held for a pre window now.
    qint64 held() const { return qint64(m_ring.size()); }
    // ", 3 events, 1200 frames kept" for the status line.
    QString statusText() const;
    // Once, after the first frame that does not fit the configuration: why
    // (no event can be found in such frames); else empty.
    QString takeWarning();

private:
    bool isEvent(const QByteArray &frame);

    AroundOptions m_o;
    tuning::TuneConfig m_config;
    tuning::Replayer m_replayer;
    uint8_t m_result = 0;
    std::vector<int> m_decision;  // channels the dip watches
    std::vector<double> m_rest;   // their running rest levels
    bool m_dipping = false;
    bool m_started = false;
    std::vector<quint16> m_values;
    std::deque<std::pair<qint64, QByteArray>> m_ring;
    // The ring holds every frame since the last one kept (none kept yet:
    // false).
    bool m_ringFromKept = false;
    qint64 m_lastKeptMs = 0;
    qint64 m_keepUntil = -1;
    qint64 m_events = 0;
    qint64 m_kept = 0;
    QString m_warning;
    bool m_warned = false;
};

} // namespace cli
