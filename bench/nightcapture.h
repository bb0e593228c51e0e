// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The night the night benchmarks share: 8 hours of a 4-key board in
// reliability mode (16 channels) at 50 frames a second, 1,440,000 frames
// as the simulated board sends them, each written as the window's stamped
// capture line. Made once with the simulator and kept beside the benchmark
// programs in the build folder, never in the sources. Also the least a
// reader of it must do, which the night's ratios are taken against.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace nightcapture {

constexpr qint64 kFrames = 1440000;
constexpr int kChannels = 16;

// The simulator's options: every key pressed a few times every five minutes.
inline QStringList simulatorOptions()
{
    return {QStringLiteral("--keys"), QStringLiteral("4"), QStringLiteral("--touch"), QStringLiteral("0@30-30.8"),
            QStringLiteral("--touch"), QStringLiteral("1@95-95.6"), QStringLiteral("--touch"),
            QStringLiteral("2@170-171"), QStringLiteral("--touch"), QStringLiteral("3@240-240.5:45"),
            QStringLiteral("--loop"), QStringLiteral("300"), QStringLiteral("--seed"), QStringLiteral("3")};
}

// The night's capture, made now with the simulator unless the build folder
// holds it already; empty when the simulator fails. Its stamps start at
// 22:00, so they run across midnight.
inline QString path()
{
    const QDir here(QCoreApplication::applicationDirPath());
    const QString file = here.filePath(QStringLiteral("night-1440000-v2.txt"));
    if (QFile::exists(file))
        return file;
    const QString sim = here.filePath(QStringLiteral("../sim/touchboard-sim"));
    const QString part = file + QStringLiteral(".part");
    QStringList args = simulatorOptions();
    args << QStringLiteral("--capture") << part << QStringLiteral("--capture-start")
         << QStringLiteral("2026-03-05 22:00:00") << QStringLiteral("--fast") << QStringLiteral("--frames")
         << QString::number(kFrames);
    std::fprintf(stderr, "making the night with the simulator (once, kept as %s)\n", qPrintable(file));
    QProcess run;
    run.setStandardOutputFile(QProcess::nullDevice());
    run.setStandardErrorFile(QProcess::nullDevice());
    run.start(sim, args);
    if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return QString();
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
