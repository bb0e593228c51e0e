// SPDX-License-Identifier: GPL-3.0-or-later
// A night's capture (nightcapture.h: 1,440,000 stamped frames of 16
// channels) against the least a reader of it must do, side by side in one
// run, wall-clock times:
//   read_vs_minimal_ratio                  the capture reader (every frame
//                                          with its values and stamp, every
//                                          check) / the minimal reader
//   stats_night_vs_minimal_ratio           palvitra-cli stats of the night
//                                          / the minimal reader
//   verify_night_vs_minimal_ratio,         palvitra-cli verify, and report to
//   report_night_vs_minimal_ratio          a PNG, of the night / the minimal
//                                          reader
//   window_open_night_vs_minimal_ratio     the window: file chosen -> curves,
//                                          lanes, figures shown, the window
//                                          quiet / the minimal reader
//   window_open_night_peak_vs_containers_ratio
//                                          the growth of the resident
//                                          memory's peak during that load /
//                                          what the window's containers hold
//                                          (each line's text twice at two
//                                          bytes a character, 8 bytes a value,
//                                          64 bytes of headers a line)
//   keyview_night_first_draw_vs_minimal_ratio
//                                          the key view's first draw of the
//                                          whole night / the minimal reader
// BENCH_NIGHT_PARTS=read,stats,window,keyview picks parts; BENCH_NIGHT_SHOT=FILE.png
// saves the window after its load.

#include "childrun.h"
#include "mainwindow.h"
#include "nightcapture.h"
#include "windowload.h"

#include "cli/capturestream.h"
#include "core/stamp.h"
#include "tuneview/keyview.h"
#include "tuneview/livefigures.h"
#include "tuning/tuneconfig.h"
#include "tuning/valuestore.h"

#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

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

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The capture reader over the night as the figures take it: every frame's
// values and stamp. Wall-clock nanoseconds; *store, when given, gets the
// values.
qint64 readerRead(const QString &path, qint64 *frames, qint64 *sum, tuning::ValueStore *store = nullptr)
{
    QElapsedTimer t;
    t.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    cli::CaptureStream stream(&file, path, true);
    cli::CaptureFrame frame;
    quint16 values[64];
    int count = 0;
    *frames = 0;
    *sum = 0;
    if (store)
        store->reset(nightcapture::kChannels);
    while (stream.next(&frame)) {
        if (!cli::frameValues(frame.bytes, values, &count))
            return -1;
        for (int k = 0; k < count; ++k)
            *sum += values[k];
        *sum += timestamp::stampMs(frame.time) % 86400000;
        if (store)
            store->append(values);
        ++*frames;
    }
    if (stream.failed()) {
        std::fprintf(stderr, "%s\n", qPrintable(stream.error()));
        return -1;
    }
    return t.nsecsElapsed();
}

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool load(MainWindow &window, const QString &path, qint64 *wallNs, qint64 *guiNs, qint64 *guiCpuNs)
{
    qint64 cpuStart = 0;
    QElapsedTimer clock;
    const bool whole = windowload::loadUntilFigured(
        window, path,
        [&] {
            clock.start();
            cpuStart = threadCpuNs();
        },
        [&] {
            *guiNs = clock.nsecsElapsed();
            *guiCpuNs = threadCpuNs() - cpuStart;
        });
    *wallNs = clock.nsecsElapsed();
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
    const QString parts = qEnvironmentVariableIsSet("BENCH_NIGHT_PARTS") ? qEnvironmentVariable("BENCH_NIGHT_PARTS")
                                                                           : QStringLiteral("read,stats,window,keyview");
    const QString night = nightcapture::path();
    if (night.isEmpty()) {
        std::fprintf(stderr, "cannot make the night's capture\n");
        return 1;
    }
    nightcapture::MinimalResult minimal;
    const qint64 minimalNs = nightcapture::minimalBest(night, 3, &minimal);
    if (!minimal.ok || minimal.frames != nightcapture::kFrames) {
        std::fprintf(stderr, "the minimal reader read %lld frames\n", (long long)minimal.frames);
        return 1;
    }
    std::fprintf(stderr, "minimal reader: %.3f s\n", minimalNs / 1e9);
    const auto ratio = [minimalNs](qint64 ns) { return double(ns) / double(minimalNs); };

    // The window first: memory that the other parts free but the process
    // keeps would otherwise hide part of its growth.
    if (parts.contains(QLatin1String("window"))) {
        QTemporaryDir dir;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        const qint64 before = statusBytes("VmRSS");
        resetPeak();
        qint64 ns = 0, guiNs = 0, guiCpuNs = 0;
        if (!load(window, night, &ns, &guiNs, &guiCpuNs) || window.frameLines.size() != nightcapture::kFrames) {
            std::fprintf(stderr, "the window's load of the night failed\n");
            return 1;
        }
        const qint64 peak = statusBytes("VmHWM") - before;
        // BENCH_NIGHT_SHOT=FILE.png: the window as the load left it, to look at.
        if (qEnvironmentVariableIsSet("BENCH_NIGHT_SHOT"))
            window.grab().save(qEnvironmentVariable("BENCH_NIGHT_SHOT"));
        std::fprintf(stderr, "window: kept %.0f bytes a frame after the load\n",
                     double(statusBytes("VmRSS") - before) / nightcapture::kFrames);
        qint64 containers = 0;
        for (const QString &line : window.frameLines)
            containers += 2 * 2 * qint64(line.size()) + 8 * nightcapture::kChannels + 64;
        std::fprintf(stderr, "window: the load on the GUI thread %.2f s (%.2f s processor), the figures after it %.2f s\n",
                     guiNs / 1e9, guiCpuNs / 1e9, (ns - guiNs) / 1e9);
        std::fprintf(stderr, "window: %.2f s, peak growth %.0f bytes a frame, containers %.0f bytes a frame\n",
                     ns / 1e9, double(peak) / nightcapture::kFrames, double(containers) / nightcapture::kFrames);
        std::printf("BENCH window_open_night_vs_minimal_ratio %.2f x\n", ratio(ns));
        std::printf("BENCH window_open_night_peak_vs_containers_ratio %.3f x\n", double(peak) / double(containers));
        std::fflush(stdout);
    }
    tuning::ValueStore store;
    if (parts.contains(QLatin1String("read")) || parts.contains(QLatin1String("keyview"))) {
        qint64 best = -1;
        for (int i = 0; i < 2; ++i) {
            qint64 frames = 0, sum = 0;
            const qint64 ns = readerRead(night, &frames, &sum, i == 0 ? &store : nullptr);
            if (ns < 0 || frames != minimal.frames || sum != minimal.sum) {
                std::fprintf(stderr, "the reader read %lld frames, not those the minimal reader read\n",
                             (long long)frames);
                return 1;
            }
            if (i > 0 && (best < 0 || ns < best))
                best = ns;
        }
        std::fprintf(stderr, "capture reader: %.3f s\n", best / 1e9);
        if (parts.contains(QLatin1String("read")))
            std::printf("BENCH read_vs_minimal_ratio %.2f x\n", ratio(best));
        std::fflush(stdout);
    }

    if (parts.contains(QLatin1String("stats"))) {
        const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../cli/palvitra-cli"));
        const childrun::Run stats = launch.run({cli, QStringLiteral("stats"), night});
        if (!stats.ok) {
            std::fprintf(stderr, "palvitra-cli stats failed on the night\n");
            return 1;
        }
        std::fprintf(stderr, "stats: %.2f s wall, %.2f s processor, peak %ld KiB\n", stats.ns / 1e9,
                     stats.cpuNs / 1e9, stats.peakKiB);
        std::printf("BENCH stats_night_vs_minimal_ratio %.2f x\n", ratio(stats.ns));
        std::fflush(stdout);
        // verify and report share the analysis; report draws the picture too.
        QTemporaryDir out;
        const QStringList others[] = {{cli, QStringLiteral("verify"), night},
                                      {cli, QStringLiteral("report"), night, QStringLiteral("-o"),
                                       out.filePath(QStringLiteral("night.png"))}};
        for (const QStringList &command : others) {
            const childrun::Run run = launch.run(command);
            if (!run.ok) {
                std::fprintf(stderr, "palvitra-cli %s failed on the night\n", qPrintable(command.at(1)));
                return 1;
            }
            std::fprintf(stderr, "%s: %.2f s wall, %.2f s processor\n", qPrintable(command.at(1)), run.ns / 1e9,
                         run.cpuNs / 1e9);
            std::printf("BENCH %s_night_vs_minimal_ratio %.2f x\n", qPrintable(command.at(1)), ratio(run.ns));
            std::fflush(stdout);
        }
    }

    if (parts.contains(QLatin1String("keyview"))) {
        tuneview::KeyView view;
        view.resize(1600, 900);
        view.setConfig(tuning::TuneConfig::moduleDefaults());
        view.show();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        view.setData(store, store.frames());
        const qint64 ns = t.nsecsElapsed();
        std::fprintf(stderr, "key view's first draw of the night: %.3f s\n", ns / 1e9);
        std::printf("BENCH keyview_night_first_draw_vs_minimal_ratio %.2f x\n", ratio(ns));
        std::fflush(stdout);
    }
    return 0;
}
