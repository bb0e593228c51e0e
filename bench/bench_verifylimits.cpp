// SPDX-License-Identifier: GPL-3.0-or-later
// The production check through the real palvitra-cli: limits from three
// golden boards of the simulator, then verify --limits on a ten-minute
// capture of another board at 1,000 frames a second (600,000 frames, 4 keys
// in reliability mode, debounce 20 frames: 20 ms), against verify alone on the same capture (the
// replay check it contains, the least the verdict needs):
//   verify_limits_10min_s            wall clock of verify --limits
//   verify_limits_vs_verify_ratio    processor time of verify --limits / verify

#include "childrun.h"
#include "simcapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A board of the design at rate frames a second, keys pressed in turn.
bool recordCapture(childrun::Launcher *launch, const QString &sim, const QString &dir, const QString &capture,
                   int rate, int frames, int seed)
{
    return simcapture::record(launch, sim, dir, capture,
                              {"--rate", QString::number(rate), "--baud", "3000000", "--loop", "5", "--touch",
                               "0@0.5-1.3", "--touch", "1@1.5-2.3", "--touch", "2@2.5-3.3", "--touch", "3@3.5-4.3",
                               "--seed", QString::number(seed)},
                              frames);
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
    QStringList golden;
    for (int seed = 1; seed <= 3; ++seed) {
        golden << dir.filePath(QStringLiteral("golden%1.txt").arg(seed));
        if (!recordCapture(&launch, sim, dir.path(), golden.last(), 1000, 60000, seed)) {
            std::fprintf(stderr, "cannot record a golden board\n");
            return 1;
        }
    }
    const QString limits = dir.filePath(QStringLiteral("limits.toml"));
    const QString capture = dir.filePath(QStringLiteral("board.txt"));
    if (!launch.run(QStringList{cli, "limits", "--rate", "1000", "--debounce", "20", "-o", limits} + golden).ok
        || !recordCapture(&launch, sim, dir.path(), capture, 1000, 600000, 7)) {
        std::fprintf(stderr, "cannot make the limits or the board's capture\n");
        return 1;
    }
    const childrun::Run plain = launch.run({cli, "verify", "--rate", "1000", "--debounce", "20", capture});
    const childrun::Run limited = launch.run({cli, "verify", "--rate", "1000", "--debounce", "20", "--limits", limits, capture});
    if (!plain.ok || !limited.ok) {
        std::fprintf(stderr, "palvitra-cli verify failed on the capture\n");
        return 1;
    }
    std::fprintf(stderr, "processor time: verify %.3f s, verify --limits %.3f s; wall clock: %.3f s, %.3f s\n",
                 plain.cpuNs / 1e9, limited.cpuNs / 1e9, plain.ns / 1e9, limited.ns / 1e9);
    std::printf("BENCH verify_limits_10min_s %.3f s\n", limited.ns / 1e9);
    std::printf("BENCH verify_limits_vs_verify_ratio %.3f x\n", double(limited.cpuNs) / double(plain.cpuNs));
    return 0;
}
