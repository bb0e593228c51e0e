// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts the received byte stream into debug frames: AA 55, a count N (at most
// 32), N big-endian 16-bit values and an additive checksum, 2N + 4 bytes.
//
// The cutter holds no state of its own: the caller keeps the byte buffer and
// the pass counter between reads and hands them in with every new read, so
// the same routine serves the serial reader and tests that feed bytes
// directly.

#include <QByteArray>
#include <QVector>

namespace framecutter {

// The frame format's constants, defined here only: the serial reader, the
// capture files and the display take them from here.
constexpr unsigned char kSync1 = 0xAA;
constexpr unsigned char kSync2 = 0x55;
// Largest count the reader takes: 8 keys at four frequencies. The display
// has one palette colour, graph and check box per channel up to this.
constexpr int kMaxCount = 32;
// A buffer this long without any sync pair is given up.
constexpr int kClearLimit = 100;

constexpr int frameLength(int count) { return 2 * count + 4; }

// Why a cut ended. Every reason means the cutter waits for more bytes; they
// differ in what stays in the buffer.
enum class Stop {
    Short,         // fewer than 3 bytes left
    NoSync,        // no sync pair yet, fewer than kClearLimit bytes kept
    Cleared,       // no sync pair in kClearLimit or more bytes: buffer emptied
    CountPending,  // sync pair found, its count byte has not arrived
    FramePending,  // sync pair and count found, the frame is not complete
};

struct Result {
    QVector<QByteArray> frames;    // accepted frames, oldest first
    QVector<QByteArray> rejected;  // complete frames dropped by the checksum
    int skippedSyncs = 0;          // sync pairs given up because N > kMaxCount
    // Bytes that left the buffer in this call without being part of a
    // complete frame (accepted or rejected): junk in front of a sync pair,
    // sync pairs with N > kMaxCount, cleared buffers. What went in always
    // equals frames + rejected + skippedBytes + what stays in the buffer.
    int skippedBytes = 0;
    int passes = 0;                // passes of the cutting loop in this call
    Stop stop = Stop::Short;
};

// Appends bytes to buffer and cuts every complete frame out of it.
//
// Each pass of the loop adds 1 to noFrameCount; an accepted frame sets it
// back to 0, so the caller can tell a stream that no longer yields frames.
// With useCheckSum a frame whose last byte is not the sum of the others is
// dropped whole (and reported on the debug output). Bytes in front of a sync
// pair are discarded together with the frame that starts there.
//
// When kClearLimit or more bytes hold no sync pair they are dropped, except a
// final 0xAA, which may be the first half of a sync pair still on its way.
Result cut(QByteArray &buffer, const QByteArray &bytes, bool useCheckSum, int &noFrameCount);

// Position of the first AA 55 that starts at or after from and ends before
// size, or -1: the one search for a sync pair, shared with palvitra-cli's
// capture cutter.
int findSync(const char *data, int from, int size);

} // namespace framecutter
