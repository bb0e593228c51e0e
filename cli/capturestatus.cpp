// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturestatus.h"

#include "core/statusfigures.h"

namespace cli {

namespace {

// Bytes coming for this long without a frame: the status line says what to
// check.
constexpr int kNoFrameHintMs = 5000;

// Hours are not wrapped into days: 3725000 ms is 3725 s and gives 1:02:05.
QString clockText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

} // namespace

QString captureStatusText(const CaptureFigures &f)
{
    QString line = QStringLiteral("capture: %1, %2 frames, %3 frames/s, %4 dropped by checksum, %5 bytes skipped")
                       .arg(clockText(f.elapsedMs))
                       .arg(f.frames)
                       .arg(f.framesPerSecond)
                       .arg(f.rejected)
                       .arg(f.skipped);
    const qint64 quiet = statusfigures::noDataSeconds(f.quietMs);
    if (quiet > 0)
        line += QStringLiteral(", no data for %1 s").arg(quiet);
    // A port being waited for hides the hint, since wiring and baud rate say nothing while it is
    // gone.
    if (f.waitingForPort)
        line += QStringLiteral(", waiting for the port");
    else if (f.noFrameMs >= kNoFrameHintMs)
        line += QStringLiteral(", bytes but no frame for %1 s: check the baud rate, --no-checksum and the wiring")
                    .arg(f.noFrameMs / 1000);
    return line;
}

void StatusClock::note(qint64 now, quint64 bytes, qint64 frames)
{
    if (bytes != m_bytesSeen) {
        m_bytesSeen = bytes;
        m_lastDataAt = now;
    }
    if (frames != m_framesSeen) {
        m_framesSeen = frames;
        m_lastFrameAt = now;
    }
}

// Starts a new interval with each call, so call it once per printed line. The rejected, skipped
// and waitingForPort figures keep their defaults for the caller to fill.
CaptureFigures StatusClock::take(qint64 now, qint64 frames, qint64 framesShown)
{
    CaptureFigures f;
    // The time really passed, at least 1 ms so the division holds: 25 frames in 1250 ms give 20
    // per second.
    const double interval = qMax<qint64>(1, now - m_lastStatus) / 1000.0;
    f.elapsedMs = now;
    f.frames = framesShown;
    f.framesPerSecond = qRound64((frames - m_framesAtLastStatus) / interval);
    f.quietMs = now - m_lastDataAt;
    // Bytes and frames noted in the same call get equal stamps, which gives -1; only bytes newer
    // than the last frame count.
    f.noFrameMs = m_lastDataAt > m_lastFrameAt ? now - m_lastFrameAt : -1;
    m_lastStatus = now;
    m_framesAtLastStatus = frames;
    return f;
}

} // namespace cli
