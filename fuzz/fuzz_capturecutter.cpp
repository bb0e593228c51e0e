// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary byte streams to palvitra-cli capture's frame cutter in
// arbitrary reads, then ends the stream.
//
// Input: byte 0 holds options (bit 0: checksum on), byte 1 seeds the read
// sizes, the rest is the stream. Checked on every input:
//  - the buffer stays within what a wait for the bytes behind a frame needs;
//  - every frame handed out is AA 55, N <= 32, 2N + 4 bytes, and with the
//    checksum on its checksum is right; every dropped one is wrong;
//  - every byte is in a frame, dropped, skipped or still in the buffer;
//  - the frames do not depend on how the stream was split into reads.

#include "cli/capturecutter.h"
#include "core/checksum.h"
#include "core/framecutter.h"

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

#define CHECK(cond)                                                                 \
    do {                                                                            \
        if (!(cond)) {                                                              \
            fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond);       \
            abort();                                                                \
        }                                                                           \
    } while (false)

bool sumOk(const QByteArray &f)
{
    return checkSumOf(f.constData(), f.size() - 1) == static_cast<unsigned char>(f[f.size() - 1]);
}

void checkFrame(const QByteArray &f)
{
    CHECK(f.size() >= 4);
    CHECK(static_cast<unsigned char>(f[0]) == 0xAA && static_cast<unsigned char>(f[1]) == 0x55);
    const int n = static_cast<unsigned char>(f[2]);
    CHECK(n <= framecutter::kMaxCount);
    CHECK(f.size() == 2 * n + 4);
}

struct Rng
{
    uint32_t s;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

int readSize(Rng &rng)
{
    static const int sizes[] = {1, 1, 2, 3, 5, 7, 12, 36, 64, 68, 99, 100, 101, 4096};
    return sizes[rng.next() % (sizeof sizes / sizeof sizes[0])];
}

struct Cut
{
    QVector<QByteArray> frames, rejected;
    long long accounted = 0; // frame bytes plus skipped bytes

    void take(const framecutter::Result &r, bool checksum)
    {
        CHECK(r.skippedBytes >= 0);
        accounted += r.skippedBytes;
        for (const QByteArray &f : r.frames) {
            checkFrame(f);
            CHECK(!checksum || sumOk(f));
            frames.append(f);
            accounted += f.size();
        }
        for (const QByteArray &f : r.rejected) {
            checkFrame(f);
            CHECK(checksum && !sumOk(f));
            rejected.append(f);
            accounted += f.size();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const bool checksum = data[0] & 1;
    Rng rng{0x9E3779B9u ^ (uint32_t(data[1]) * 0x01000193u)};
    const QByteArray stream(reinterpret_cast<const char *>(data + 2), int(size - 2));

    QByteArray buffer;
    int count = 0;
    Cut split;
    for (int at = 0; at < stream.size();) {
        const int n = qMin(readSize(rng), stream.size() - at);
        split.take(capturecutter::cut(buffer, stream.mid(at, n), checksum, count), checksum);
        at += n;
        // A frame waits for at most its own bytes, one inside it and the
        // two behind that; bytes without a sync pair are cleared as in the
        // window.
        CHECK(buffer.size() < framecutter::kClearLimit + 2 * framecutter::frameLength(framecutter::kMaxCount) + 2);
        CHECK(split.accounted + buffer.size() == at);
    }
    split.take(capturecutter::cutRest(buffer, checksum), checksum);
    CHECK(split.accounted + buffer.size() == stream.size());

    // The same stream in one read gives the same frames.
    QByteArray whole;
    int wholeCount = 0;
    Cut once;
    once.take(capturecutter::cut(whole, stream, checksum, wholeCount), checksum);
    once.take(capturecutter::cutRest(whole, checksum), checksum);
    CHECK(once.frames == split.frames);
    CHECK(once.rejected == split.rejected);
    return 0;
}
