// SPDX-License-Identifier: GPL-3.0-or-later
// capture --around against plain capture, both reading a simulated board
// at 1,000 frames a second (4 keys in reliability mode, 2,000,000 baud,
// key 0 touched for 0.4 s every 5 s) for 15,000 frames, one after the other:
//   capture_around_1000fps_cpu_ratio  processor time of capture --around
//                                     presses / that of plain capture
//   capture_around_1000fps_rss_ratio  peak resident memory of the same /
//                                     that of plain capture (the ring holds
//                                     only the --pre window)
// Each run ends at its 15,000th frame: a frame lost would leave it waiting.

#include "childrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFrames = 15000;

// One capture of the board on its own pseudo-terminal.
childrun::Run captureBoard(childrun::Launcher *launch, const QString &sim, const QString &cli, const QStringList &extra,
                           const QString &out)
{
    QProcess board;
    board.start(sim, {"--rate", "1000", "--baud", "2000000", "--loop", "5", "--touch", "0@1-1.4", "--frames",
                      QString::number(kFrames)});
    childrun::Run r;
    if (!board.waitForReadyRead(20000))
        return r;
    const QString port = QString::fromLocal8Bit(board.readLine()).trimmed().remove(QStringLiteral("port: "));
    r = launch->run(QStringList{cli, "capture", "--port", port, "--baud", "2000000", "--frames",
                                QString::number(kFrames), "-o", out}
                    + extra);
    board.terminate();
    board.waitForFinished(10000);
    return r;
}

qint64 lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().count('\n');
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
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString cli = bin.filePath(QStringLiteral("../cli/palvitra-cli"));
    const QString sim = bin.filePath(QStringLiteral("../sim/touchboard-sim"));
    QTemporaryDir dir;
    const QString plainOut = dir.filePath(QStringLiteral("plain.txt")), aroundOut = dir.filePath(QStringLiteral("around.txt"));
    const childrun::Run plain = captureBoard(&launch, sim, cli, {"--timestamps"}, plainOut);
    const childrun::Run around =
        captureBoard(&launch, sim, cli, {"--around", "presses", "--pre", "0.2", "--post", "0.2"}, aroundOut);
    if (!plain.ok || !around.ok || lines(plainOut) != kFrames) {
        std::fprintf(stderr, "a capture failed\n");
        return 1;
    }
    std::fprintf(stderr, "processor time: plain %.3f s, --around %.3f s (%lld of %d frames kept); peak memory %ld KiB, %ld KiB\n",
                 plain.cpuNs / 1e9, around.cpuNs / 1e9, (long long)lines(aroundOut), kFrames, plain.peakKiB,
                 around.peakKiB);
    std::printf("BENCH capture_around_1000fps_cpu_ratio %.3f x\n", double(around.cpuNs) / double(plain.cpuNs));
    std::printf("BENCH capture_around_1000fps_rss_ratio %.3f x\n", double(around.peakKiB) / double(plain.peakKiB));
    return 0;
}
