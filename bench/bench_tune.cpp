// SPDX-License-Identifier: GPL-3.0-or-later
// Tuning from a capture of 1,000,000 frames of 16 channels (4 keys in
// reliability mode), through the real palvitra-cli, against the plain parse
// of the same file that load_1m_vs_parse_ratio uses:
//   tune_1m_vs_parse_ratio     (replay + stats) / reference parse
//   tune_peak_bytes_per_frame  the larger peak resident memory of the two
//                              runs / frames
// Each run is a child process, so neither this program's copy of the file
// nor its libraries count towards the peak. Times are processor times (all
// three are single-threaded), which other work on a shared machine
// disturbs far less than wall-clock times; the wall-clock ratio is printed
// on standard error beside it.

#include "childrun.h"
#include "referencecapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using childrun::cpuNow;
using childrun::Launcher;
using childrun::Run;
using referencecapture::kFrames;
using referencecapture::makeCapture;
using referencecapture::referenceParse;

} // namespace

int main(int argc, char **argv)
{
    Launcher launch;
    if (!launch.start()) {
        std::fprintf(stderr, "cannot start the launcher\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../cli/palvitra-cli"));
    if (!QFile::exists(cli)) {
        std::fprintf(stderr, "palvitra-cli not built: %s\n", qPrintable(cli));
        return 1;
    }
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("capture.txt"));
    {
        QFile f(capture);
        f.open(QIODevice::WriteOnly);
        f.write(makeCapture());
    }

    qint64 sum = 0;
    qint64 cpu = cpuNow();
    const qint64 ref1 = referenceParse(capture, &sum);
    const qint64 refCpu1 = cpuNow() - cpu;
    const Run replay = launch.run({cli, QStringLiteral("replay"), capture});
    const Run stats = launch.run({cli, QStringLiteral("stats"), capture});
    cpu = cpuNow();
    const qint64 ref2 = referenceParse(capture, &sum);
    const qint64 refCpu2 = cpuNow() - cpu;
    const qint64 ref = qMin(ref1, ref2);
    const qint64 refCpu = qMin(refCpu1, refCpu2);
    if (!replay.ok || !stats.ok) {
        std::fprintf(stderr, "palvitra-cli failed on the capture\n");
        return 1;
    }
    std::fprintf(stderr,
                 "processor time: reference parse %.3f s, replay %.3f s, stats %.3f s; wall clock: %.3f s, %.3f s, "
                 "%.3f s (ratio %.3f); peak memory: replay %ld KiB, stats %ld KiB\n",
                 refCpu / 1e9, replay.cpuNs / 1e9, stats.cpuNs / 1e9, ref / 1e9, replay.ns / 1e9, stats.ns / 1e9,
                 double(replay.ns + stats.ns) / double(ref), replay.peakKiB, stats.peakKiB);
    std::printf("BENCH tune_1m_vs_parse_ratio %.3f x\n", double(replay.cpuNs + stats.cpuNs) / double(refCpu));
    std::printf("BENCH tune_peak_bytes_per_frame %.1f bytes\n",
                double(qMax(replay.peakKiB, stats.peakKiB)) * 1024.0 / kFrames);
    return 0;
}
