// SPDX-License-Identifier: GPL-3.0-or-later
// The report against the stats it draws, through the real palvitra-cli, on
// a capture of 481,000 frames from the simulator (4 keys in reliability
// mode at 50 frames a second, every key touched once a second):
//   report_1m_vs_stats_ratio  processor time of report / that of stats
// A long capture dense with presses is the report's hard case: curves that
// swing up and down within every pixel column and a shade per press.

#include "childrun.h"
#include "simcapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFrames = 481000;

// The demo's four keys pressed in turn, once a second.
bool recordCapture(childrun::Launcher *launch, const QString &sim, const QString &dir, const QString &capture)
{
    return simcapture::record(launch, sim, dir, capture,
                              {"--rate", "50", "--loop", "1", "--touch", "0@0.1-0.3", "--touch", "1@0.35-0.5",
                               "--touch", "2@0.55-0.7", "--touch", "3@0.75-0.95"},
                              kFrames);
}

} // namespace

int main(int argc, char **argv)
{
    childrun::Launcher launch;
    if (!launch.start()) {
        std::fprintf(stderr, "cannot start the launcher\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    QString cli, sim;
    if (!simcapture::findPrograms(&cli, &sim))
        return 1;
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("capture.txt"));
    if (!recordCapture(&launch, sim, dir.path(), capture)) {
        std::fprintf(stderr, "cannot record the capture\n");
        return 1;
    }
    const childrun::Run stats = launch.run({cli, QStringLiteral("stats"), capture});
    const childrun::Run report =
        launch.run({cli, QStringLiteral("report"), capture, QStringLiteral("-o"), dir.filePath(QStringLiteral("r.png"))});
    if (!stats.ok || !report.ok) {
        std::fprintf(stderr, "palvitra-cli failed on the capture\n");
        return 1;
    }
    std::fprintf(stderr, "processor time: stats %.3f s, report %.3f s; wall clock: %.3f s, %.3f s\n",
                 stats.cpuNs / 1e9, report.cpuNs / 1e9, stats.ns / 1e9, report.ns / 1e9);
    std::printf("BENCH report_1m_vs_stats_ratio %.3f x\n", double(report.cpuNs) / double(stats.cpuNs));
    return 0;
}
