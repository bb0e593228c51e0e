// SPDX-License-Identifier: GPL-3.0-or-later
// Big captures loaded into the window:
//   load_peak_bytes_per_frame_16   growth of the resident memory's peak during
//                                  the load of 1,000,000 frames of 16
//                                  channels, its figures included / frames
//   load_whole_3m_vs_stats_ratio   processor time of the window's load of
//                                  3,000,000 such frames (file chosen ->
//                                  window idle with curves, lanes and
//                                  figures) / that of palvitra-cli stats on
//                                  the same file
// Times are processor times (the load runs on the GUI thread, stats in a
// child of its own), which other work on a shared machine disturbs far less
// than wall-clock times; the wall-clock figures go to standard error.
// BENCH_BIGLOAD_PEAK_ONLY=1 measures the first alone.

#include "childrun.h"
#include "tuneview/livefigures.h"
#include "mainwindow.h"
#include "referencecapture.h"
#include "windowload.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

qint64 processCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The peak of the resident memory starts again from what is resident now.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

bool writeFrames(const QString &path, int millions)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray million = referencecapture::makeCapture();
    for (int i = 0; i < millions; ++i) {
        if (f.write(million) != million.size())
            return false;
    }
    return true;
}

// Loads path into window as the operator does; the processor and wall time
// from the file chosen until the window is idle with the whole capture's
// figures (computed on a worker once the frames are in).
bool load(MainWindow &window, const QString &path, qint64 *cpuNs, qint64 *wallNs)
{
    QElapsedTimer clock;
    qint64 cpu = 0;
    const bool whole = windowload::loadUntilFigured(
        window, path,
        [&] {
            clock.start();
            cpu = processCpuNs();
        },
        [] {});
    *wallNs = clock.nsecsElapsed();
    *cpuNs = processCpuNs() - cpu;
    return whole;
}

} // namespace

int main(int argc, char **argv)
{
    childrun::Launcher launch;
    if (!launch.start()) {
        std::fprintf(stderr, "cannot start the launcher\n");
        return 1;
    }
    QApplication app(argc, argv);
    const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../cli/palvitra-cli"));
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const QString one = dir.filePath(QStringLiteral("1m.txt"));
    const QString three = dir.filePath(QStringLiteral("3m.txt"));
    if (!writeFrames(one, 1) || (!qEnvironmentVariableIsSet("BENCH_BIGLOAD_PEAK_ONLY") && !writeFrames(three, 3))) {
        std::fprintf(stderr, "cannot write the captures\n");
        return 1;
    }

    qint64 cpuNs = 0, wallNs = 0;
    {
        MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        const qint64 before = statusBytes("VmRSS");
        resetPeak();
        if (!load(window, one, &cpuNs, &wallNs) || window.frameLines.size() != referencecapture::kFrames) {
            std::fprintf(stderr, "the load of 1,000,000 frames failed\n");
            return 1;
        }
        const qint64 peak = statusBytes("VmHWM") - before;
        const qint64 kept = statusBytes("VmRSS") - before;
        std::fprintf(stderr, "1,000,000 frames: %.2f s, peak growth %.0f bytes a frame, kept %.0f bytes a frame\n",
                     wallNs / 1e9, double(peak) / referencecapture::kFrames, double(kept) / referencecapture::kFrames);
        std::printf("BENCH load_peak_bytes_per_frame_16 %.0f bytes\n", double(peak) / referencecapture::kFrames);
        std::fflush(stdout);
    }

    if (qEnvironmentVariableIsSet("BENCH_BIGLOAD_PEAK_ONLY"))
        return 0;
    const childrun::Run stats = launch.run({cli, QStringLiteral("stats"), three});
    if (!stats.ok) {
        std::fprintf(stderr, "palvitra-cli stats failed on the capture\n");
        return 1;
    }
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    if (!load(window, three, &cpuNs, &wallNs) || window.frameLines.size() != 3 * referencecapture::kFrames) {
        std::fprintf(stderr, "the load of 3,000,000 frames failed\n");
        return 1;
    }
    std::fprintf(stderr, "3,000,000 frames: load %.2f s processor, %.2f s wall; stats %.2f s processor, %.2f s wall\n",
                 cpuNs / 1e9, wallNs / 1e9, stats.cpuNs / 1e9, stats.ns / 1e9);
    std::printf("BENCH load_whole_3m_vs_stats_ratio %.3f x\n", double(cpuNs) / double(stats.cpuNs));
    return 0;
}
