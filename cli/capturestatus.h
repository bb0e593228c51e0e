// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status line palvitra-cli capture prints once a second: its figures
// kept as the capture runs, and its text.

#include <QString>

namespace cli {

// What one status line says.
struct CaptureFigures {
    qint64 elapsedMs = 0;
    qint64 frames = 0; // frames so far; on the last line, those in the file
    qint64 framesPerSecond = 0;
    quint64 rejected = 0; // dropped by the checksum
    quint64 skipped = 0;  // bytes skipped looking for a frame start
    qint64 quietMs = 0;   // since the last byte
    // Bytes but no frame for this long; -1 when frames come or nothing does.
    qint64 noFrameMs = -1;
    bool waitingForPort = false;
};

// "capture: h:mm:ss, N frames, ..." with what the line's state adds.
QString captureStatusText(const CaptureFigures &f);

// When bytes and frames last came and when the last status line went out,
// on the capture's clock.
class StatusClock
{
public:
    // After each wait: the byte and frame counts so far.
    void note(qint64 now, quint64 bytes, qint64 frames);
    // A port that came back starts the wait for its first frame afresh.
    void portBack(qint64 now) { m_lastFrameAt = now; }
    bool due(qint64 now) const { return now - m_lastStatus >= 1000; }
    // The figures of a line printed now (and counted as printed), frames
    // counted so far, framesShown the number the line gives.
    CaptureFigures take(qint64 now, qint64 frames, qint64 framesShown);

private:
    qint64 m_lastStatus = 0, m_lastDataAt = 0, m_lastFrameAt = 0;
    qint64 m_framesAtLastStatus = 0, m_framesSeen = 0;
    quint64 m_bytesSeen = 0;
};

} // namespace cli
