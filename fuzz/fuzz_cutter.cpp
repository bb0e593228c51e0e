// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary byte streams to the frame cutter in arbitrary reads.
//
// Input: byte 0 holds options (bit 0: checksum on), byte 1 seeds the read
// sizes, the rest is the stream. Megabyte streams are left to the unit test:
// one of them costs as much as a thousand short runs here. Checked on every input:
//  - the buffer never holds 100 bytes or more after a read;
//  - every frame handed out is AA 55, N <= 32, 2N + 4 bytes, and with the
//    checksum on its checksum is right; every rejected one is wrong;
//  - the frames do not depend on how the stream was split into reads;
//  - frames and pass counts equal those of a plain step-by-step cutter.

#include "core/checksum.h"
#include "core/framecutter.h"

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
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
    unsigned s = 0;
    for (int i = 0; i + 1 < f.size(); ++i)
        s += static_cast<unsigned char>(f[i]);
    return (s & 0xFF) == static_cast<unsigned char>(f[f.size() - 1]);
}

void checkFrame(const QByteArray &f)
{
    CHECK(f.size() >= 4);
    CHECK(static_cast<unsigned char>(f[0]) == 0xAA && static_cast<unsigned char>(f[1]) == 0x55);
    const int n = static_cast<unsigned char>(f[2]);
    CHECK(n <= framecutter::kMaxCount);
    CHECK(f.size() == 2 * n + 4);
}

// The cutting loop step by step on a plain buffer, removing consumed bytes
// from the front every time: slow, but obviously the acceptance rules.
struct Reference
{
    QByteArray buffer;
    int noFrameCount = 0;
    QVector<QByteArray> frames, rejected;

    void read(const QByteArray &bytes, bool checksum)
    {
        buffer.append(bytes);
        const QByteArray header("\xAA\x55", 2);
        while (buffer.size() >= 3) {
            ++noFrameCount;
            const int p = buffer.indexOf(header);
            if (p < 0) {
                if (buffer.size() >= 100) {
                    const bool halfSync = static_cast<unsigned char>(buffer.back()) == 0xAA;
                    buffer = halfSync ? QByteArray(1, char(0xAA)) : QByteArray();
                }
                return;
            }
            if (p + 2 >= buffer.size())
                return;
            const int n = static_cast<unsigned char>(buffer[p + 2]);
            if (n > 32) {
                buffer.remove(0, p + 2);
                continue;
            }
            const int len = 2 * n + 4;
            if (p + len > buffer.size())
                return;
            const QByteArray frame = buffer.mid(p, len);
            buffer.remove(0, p + len);
            if (!checksum || sumOk(frame)) {
                frames.append(frame);
                noFrameCount = 0;
            } else {
                rejected.append(frame);
            }
        }
    }
};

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
    static const int sizes[] = {1, 1, 2, 3, 5, 7, 36, 64, 68, 99, 100, 101, 4096};
    return sizes[rng.next() % (sizeof sizes / sizeof sizes[0])];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet); // checksum messages would drown the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const bool checksum = data[0] & 1;
    Rng rng{0x9E3779B9u ^ (uint32_t(data[1]) * 0x01000193u)};
    QByteArray stream(reinterpret_cast<const char *>(data + 2), int(size - 2));
    const bool withReference = stream.size() <= (1 << 13);

    QByteArray buffer;
    int count = 0;
    Reference ref;
    QVector<QByteArray> frames, rejected;
    long long accounted = 0; // frame bytes plus skipped bytes
    for (int at = 0; at < stream.size();) {
        const int n = qMin(readSize(rng), stream.size() - at);
        const QByteArray bytes = stream.mid(at, n);
        at += n;

        const int before = count;
        const framecutter::Result r = framecutter::cut(buffer, bytes, checksum, count);
        CHECK(buffer.size() < framecutter::kClearLimit);
        CHECK(r.passes >= 0);
        CHECK(r.skippedBytes >= 0);
        accounted += r.skippedBytes;
        CHECK(r.frames.isEmpty() ? count == before + r.passes : count <= r.passes);
        for (const QByteArray &f : r.frames) {
            checkFrame(f);
            CHECK(!checksum || verifyCheckSum(f, f.size()));
            frames.append(f);
            accounted += f.size();
        }
        for (const QByteArray &f : r.rejected) {
            checkFrame(f);
            CHECK(checksum && !sumOk(f));
            rejected.append(f);
            accounted += f.size();
        }
        CHECK(accounted + buffer.size() == at);
        if (withReference) {
            ref.read(bytes, checksum);
            CHECK(ref.frames.size() == frames.size());
            CHECK(ref.rejected.size() == rejected.size());
            CHECK(r.frames.isEmpty() || ref.frames.back() == frames.back());
            CHECK(ref.noFrameCount == count);
            CHECK(ref.buffer.endsWith(buffer));
        }
    }

    // The same stream in one read gives the same frames.
    QByteArray whole;
    int wholeCount = 0;
    const framecutter::Result once = framecutter::cut(whole, stream, checksum, wholeCount);
    CHECK(once.frames == frames);
    CHECK(once.rejected == rejected);
    if (withReference) {
        CHECK(ref.frames == frames);
        CHECK(ref.rejected == rejected);
    }
    return 0;
}
