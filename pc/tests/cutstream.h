// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stream of debug frames as a board that resets mid-frame and a noisy line
// deliver it: intact frames, some preceded by a stub (the first 3 to 35 bytes
// of a frame cut short), some by noise that holds false sync pairs
// (AA 55 10, as a frame of 16 values starts, and AA 55 with an impossible
// count), some by a whole frame whose own checksum is wrong. Every intact
// frame carries its sequence number, so a lost one shows. Noise bytes hold
// no AA but for the false sync pairs put in them.

#include "core/checksum.h"
#include "core/framecutter.h"
#include "debugframes.h"

#include <QByteArray>
#include <QVector>

#include <random>

namespace cutstream {

struct Stream
{
    QByteArray bytes;
    QVector<QByteArray> intact;   // in the order sent
    QVector<QByteArray> allWhole; // the intact ones and those with a wrong checksum
    int badFrames = 0;          // whole frames whose checksum is wrong
    int stubs = 0;
    int falseSyncs = 0;
};

struct Mix
{
    int frames = 3000;
    int count = 16;       // values a frame
    int stubPercent = 5;  // frames preceded by a stub
    int noisePercent = 5; // frames preceded by noise with a false sync pair
    int badPercent = 2;   // frames preceded by a whole frame with a wrong checksum
    unsigned seed = 1;
};

inline QByteArray sequenceFrame(int count, int n, bool goodSum = true)
{
    return debugframes::generateFrame(
        count, [n](int k) { return k == 0 ? (n & 0xFFFF) : ((n * 31 + k * 977) & 0xFFFF); }, goodSum);
}

inline Stream make(const Mix &mix)
{
    std::mt19937 random(mix.seed);
    const auto below = [&random](int n) { return int(random() % unsigned(n)); };
    // Noise bytes without AA, so that only the false sync pairs placed in it
    // look like frame starts.
    const auto noiseByte = [&] {
        const int b = below(255);
        return char(b >= 0xAA ? b + 1 : b);
    };
    Stream s;
    for (int n = 0; n < mix.frames; ++n) {
        QByteArray junk;
        if (below(100) < mix.stubPercent) {
            // 3 to 35 bytes, and always short of a whole frame.
            const QByteArray cut = sequenceFrame(mix.count, 50000 + n);
            junk += cut.left(3 + below(qMin(33, cut.size() - 3)));
            ++s.stubs;
        }
        if (below(100) < mix.noisePercent) {
            // 6 to 29 bytes with a false sync pair somewhere inside.
            QByteArray noise;
            const int length = 6 + below(24);
            for (int i = 0; i < length; ++i)
                noise += noiseByte();
            const int at = below(length - 2);
            noise[at] = char(0xAA);
            noise[at + 1] = char(0x55);
            noise[at + 2] = below(4) == 0 ? char(0x21 + below(0xDE)) : char(0x10);
            junk += noise;
            ++s.falseSyncs;
        }
        // Junk where a sync pair starts what any reader takes for a whole
        // frame is one: a false frame that ends right at a sync pair, or
        // lies within the junk with a right checksum by chance. A byte put
        // in makes it junk again.
        for (int q = junk.indexOf("\xAA\x55"); q >= 0;) {
            const int c = q + 2 < junk.size() ? quint8(junk[q + 2]) : 255;
            const int e = q + framecutter::frameLength(c);
            const bool frameLike = c <= framecutter::kMaxCount && e <= junk.size()
                                   && (e == junk.size() || junk.mid(e, 2) == "\xAA\x55"
                                       || checkSumOf(junk.constData() + q, e - q - 1) == quint8(junk[e - 1]));
            if (frameLike) {
                junk.insert(e - 1, noiseByte());
                q = junk.indexOf("\xAA\x55");
            } else {
                q = junk.indexOf("\xAA\x55", q + 1);
            }
        }
        s.bytes += junk;
        if (below(100) < mix.badPercent) {
            s.bytes += sequenceFrame(mix.count, 100000 + n, false);
            s.allWhole.append(s.bytes.right(framecutter::frameLength(mix.count)));
            ++s.badFrames;
        }
        const QByteArray frame = sequenceFrame(mix.count, n);
        s.bytes += frame;
        s.intact.append(frame);
        s.allWhole.append(frame);
    }
    return s;
}

} // namespace cutstream
