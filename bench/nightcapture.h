// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The night the night benchmarks share: 8 hours of a 4-key board in
// reliability mode (16 channels) at 50 frames a second, 1,440,000 frames
// as the simulated board sends them, each written as the window's stamped
// capture line. Made once with the simulator and kept beside the benchmark
// programs in the build folder, never in the sources. Also the least a
// reader of it must do, which the night's ratios are taken against.

#include "core/stamp.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace nightcapture {

constexpr qint64 Frames = 1440000;
constexpr int Channels = 16;
constexpr int FrameMs = 20;

// The simulator's options: every key pressed a few times every five minutes.
inline QStringList simulatorOptions()
{
    return {QStringLiteral("--keys"), QStringLiteral("4"), QStringLiteral("--touch"), QStringLiteral("0@30-30.8"),
            QStringLiteral("--touch"), QStringLiteral("1@95-95.6"), QStringLiteral("--touch"),
            QStringLiteral("2@170-171"), QStringLiteral("--touch"), QStringLiteral("3@240-240.5:45"),
            QStringLiteral("--loop"), QStringLiteral("300"), QStringLiteral("--seed"), QStringLiteral("3")};
}

// "yyyy-MM-dd hh:mm:ss.zzz" of the night's frame k: from 22:00 on, so the
// stamps run across midnight.
inline void writeStamp(char *out, qint64 k)
{
    const qint64 ms = (22LL * 3600 + 0) * 1000 + k * FrameMs;
    const QDate day = QDate(2026, 3, 5).addDays(ms / 86400000);
    const int inDay = int(ms % 86400000);
    std::snprintf(out, 24, "%04d-%02d-%02d %02d:%02d:%02d.%03d", day.year(), day.month(), day.day(),
                  inDay / 3600000, inDay / 60000 % 60, inDay / 1000 % 60, inDay % 1000);
}

// The night's capture, made now unless the build folder holds it already;
// empty when the simulator fails.
inline QString path()
{
    const QDir here(QCoreApplication::applicationDirPath());
    const QString file = here.filePath(QStringLiteral("night-1440000-v1.txt"));
    if (QFile::exists(file))
        return file;
    const QString sim = here.filePath(QStringLiteral("../sim/touchboard-sim"));
    const QString raw = file + QStringLiteral(".bin");
    QStringList args = simulatorOptions();
    args << QStringLiteral("--device") << raw << QStringLiteral("--fast") << QStringLiteral("--frames")
         << QString::number(Frames);
    std::fprintf(stderr, "making the night with the simulator (once, kept as %s)\n", qPrintable(file));
    QProcess run;
    run.setStandardOutputFile(QProcess::nullDevice());
    run.setStandardErrorFile(QProcess::nullDevice());
    run.start(sim, args);
    if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return QString();
    QFile in(raw);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray data = in.readAll();
    in.close();
    QFile::remove(raw);
    const QString part = file + QStringLiteral(".part");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    static const char hex[] = "0123456789ABCDEF";
    QByteArray buf;
    buf.reserve(1 << 22);
    qint64 k = 0;
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const int size = data.size();
    for (int i = 0; i + 3 <= size && k < Frames;) {
        if (b[i] != 0xAA || b[i + 1] != 0x55) {
            ++i;
            continue;
        }
        const int len = 2 * b[i + 2] + 4;
        if (i + len > size)
            break;
        for (int j = 0; j < len; ++j) {
            if (j)
                buf.append(' ');
            buf.append(hex[b[i + j] >> 4]).append(hex[b[i + j] & 15]);
        }
        char stamp[24];
        writeStamp(stamp, k++);
        buf.append(" | ").append(stamp, timestamp::kTimeStampLength).append("\r\n");
        i += len;
        if (buf.size() > (1 << 22) - 4096) {
            out.write(buf);
            buf.resize(0);
        }
    }
    out.write(buf);
    if (k != Frames || !out.flush())
        return QString();
    out.close();
    return QFile::rename(part, file) ? file : QString();
}

struct MinimalResult {
    qint64 frames = 0;
    qint64 sum = 0; // of every value and every stamp's milliseconds of the day
    bool ok = true;
};

inline int hexValue(uchar c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The least a reader of the night must do, on one core: the file read,
// each line found, its hex pairs decoded, the sync, the count and the
// checksum checked, the stamp's clock digits read. Wall-clock nanoseconds.
inline qint64 minimalRead(const QString &file, MinimalResult *r)
{
    QElapsedTimer t;
    t.start();
    *r = MinimalResult();
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0) {
        r->ok = false;
        return 0;
    }
    std::vector<char> buf(size_t(1) << 20);
    size_t have = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data() + have, buf.size() - have);
        if (n < 0) {
            r->ok = false;
            break;
        }
        have += size_t(n);
        const char *p = buf.data();
        const char *end = p + have;
        for (;;) {
            const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!lf && n > 0)
                break;
            const char *e = lf ? lf : end;
            if (e > p && e[-1] == '\r')
                --e;
            if (e > p) {
                uchar bytes[40];
                int count = 0;
                const char *q = p;
                while (q + 2 <= e && count < 40) {
                    bytes[count++] = uchar(hexValue(uchar(q[0])) << 4 | hexValue(uchar(q[1])));
                    if (q + 2 == e || q[3] == '|')
                        break;
                    q += 3;
                }
                unsigned sum = 0;
                for (int i = 0; i + 1 < count; ++i)
                    sum += bytes[i];
                r->ok = r->ok && count >= 4 && bytes[0] == 0xAA && bytes[1] == 0x55 && 2 * bytes[2] + 4 == count
                        && uchar(sum) == bytes[count - 1];
                for (int k = 0; k < bytes[2] && 4 + 2 * k < count; ++k)
                    r->sum += bytes[3 + 2 * k] << 8 | bytes[4 + 2 * k];
                const char *clock = e - 12; // hh:mm:ss.zzz
                const auto two = [](const char *d) { return (d[0] - '0') * 10 + (d[1] - '0'); };
                r->sum += ((two(clock) * 60 + two(clock + 3)) * 60 + two(clock + 6)) * 1000
                          + (clock[9] - '0') * 100 + two(clock + 10);
                ++r->frames;
            }
            if (!lf)
                break;
            p = lf + 1;
        }
        if (n == 0)
            break;
        have = size_t(end - p);
        std::memmove(buf.data(), p, have);
    }
    ::close(fd);
    return t.nsecsElapsed();
}

// The fastest of runs minimal reads: the reference time.
inline qint64 minimalBest(const QString &file, int runs, MinimalResult *r)
{
    qint64 best = 0;
    for (int i = 0; i < runs; ++i) {
        const qint64 ns = minimalRead(file, r);
        if (i == 0 || ns < best)
            best = ns;
    }
    return best;
}

} // namespace nightcapture
