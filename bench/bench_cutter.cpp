// SPDX-License-Identifier: GPL-3.0-or-later
// Frame-cutter throughput against the fastest line the reader is offered
// (2,000,000 baud, 10 bits per byte: 200,000 bytes/s). Streams of valid
// frames of 36 bytes (four keys at four frequencies, the default) and of
// 68 bytes (the largest frame) are fed in 64-byte reads with the checksum
// checked; the figure is the slower of the two, in multiples of the line.

#include "debugframes.h"
#include "core/framecutter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QVector>

#include <cstdio>

namespace {

constexpr double kLineBytesPerSecond = 200000.0;

QByteArray frame(int count, int seed)
{
    return debugframes::generateFrame(count, [seed](int i) { return (seed * 131 + i * 977) & 0xFFFF; });
}

// Bytes per second at which the cutter takes frames of the given count.
double throughput(int count)
{
    QByteArray stream;
    int frames = 0;
    while (stream.size() < (8 << 20)) {
        stream += frame(count, frames);
        ++frames;
    }
    QVector<QByteArray> reads;
    for (int at = 0; at < stream.size(); at += 64)
        reads.append(stream.mid(at, 64));

    double best = 0;
    for (int run = 0; run < 5; ++run) {
        QByteArray buffer;
        int noFrameCount = 0;
        int taken = 0;
        QElapsedTimer clock;
        clock.start();
        for (const QByteArray &r : reads)
            taken += framecutter::cut(buffer, r, true, noFrameCount).frames.size();
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (taken != frames) {
            std::fprintf(stderr, "cutter lost frames: %d of %d\n", taken, frames);
            return 0;
        }
        best = qMax(best, stream.size() / seconds);
    }
    return best;
}

} // namespace

int main()
{
    const double r36 = throughput(16) / kLineBytesPerSecond;
    const double r68 = throughput(32) / kLineBytesPerSecond;
    std::printf("BENCH cutter_line_ratio_36 %.1f x\n", r36);
    std::printf("BENCH cutter_line_ratio_68 %.1f x\n", r68);
    std::printf("BENCH cutter_line_ratio %.1f x\n", qMin(r36, r68));
    return 0;
}
