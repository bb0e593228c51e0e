// SPDX-License-Identifier: GPL-3.0-or-later
// New parameters in the window, against palvitra-cli replay on the same
// capture of 1,000,000 frames (4 keys in reliability mode, the demo's
// touches from the simulator's key model at 100 frames a second):
//   window_retune_1m_ratio  the shown window (key view on, the frames fed as
//                           the serial worker hands them over) with a touch
//                           difference changed in its tuning panel: the
//                           whole replay in pieces through the event loop,
//                           lanes, events and the key view repainted
//                           meanwhile, until it is done / palvitra-cli
//                           replay with that difference
// Processor times (both single-threaded; the companion's as a child's), which
// other work on a shared machine disturbs far less than wall-clock times;
// the wall-clock figures are printed on standard error beside them.

#include "debugframes.h"
#include "core/hextext.h"
#include "sim/keymodel.h"
#include "tuneview/livedecision.h"
#include "mainwindow.h"
#include "tuningwiring.h"
#include "tuneview/tuningpanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QSettings>
#include <QSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

constexpr int kFrames = 1000000;

qint64 ownCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

qint64 childrenCpuNs()
{
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000000000LL
        + (qint64(u.ru_utime.tv_usec) + u.ru_stime.tv_usec) * 1000LL;
}

// The frames as debug frames, and the same as a capture file.
QVector<QByteArray> makeFrames(const QString &path)
{
    touchsim::KeyModelConfig mc;
    mc.noise = 6;
    mc.loopPeriod = 6;
    mc.touches = {{0, 0.5, 1.5}, {1, 2.0, 3.0}, {2, 3.5, 4.5}, {3, 5.0, 5.8}};
    touchsim::KeyModel model(mc);
    QVector<QByteArray> frames;
    frames.reserve(kFrames);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray text;
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> scan = model.scanFrame(i / 100.0);
        QVector<int> frame(16);
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 4; ++k)
                frame[k * 4 + b] = scan[size_t(3 + 2 * (b * 4 + k))] | (scan[size_t(4 + 2 * (b * 4 + k))] << 8);
        frames.append(debugframes::makeFrame(frame));
        text += toHexText(frames.last()).toLatin1() + "\r\n";
        if (text.size() > (1 << 22)) {
            f.write(text);
            text.clear();
        }
    }
    f.write(text);
    return frames;
}

struct Timing {
    qint64 cpuNs = 0, wallNs = 0;
};

Timing cliReplay(const QString &cli, const QString &capture)
{
    QElapsedTimer wall;
    const qint64 cpu = childrenCpuNs();
    wall.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(cli, {QStringLiteral("replay"), QStringLiteral("--dif"), QStringLiteral("40"), capture});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return {};
    return {childrenCpuNs() - cpu, wall.nsecsElapsed()};
}

// Until the figures of the whole capture, worked out on their own thread
// after each replay, are done: they hold the module meanwhile.
void waitIdle(tuneview::LiveDecision *d)
{
    while (d->figuresRunning() || d->waiting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Every difference 40, the last one set in the panel as the user would.
Timing windowRetune(MainWindow *w, int *pieces)
{
    TuningWiring *bench = w->findChild<TuningWiring *>();
    tuneview::LiveDecision *d = bench->decision();
    tuning::TuneConfig c = bench->panel()->config();
    for (int &dif : c.differences)
        dif = 30;
    bench->panel()->setConfig(c);
    QEventLoop loop;
    QObject::connect(d, &tuneview::LiveDecision::retuned, &loop, &QEventLoop::quit);
    QObject::connect(d, &tuneview::LiveDecision::progress, &loop, [pieces] { ++*pieces; });
    QElapsedTimer wall;
    const qint64 cpu = ownCpuNs();
    wall.start();
    for (int k = 0; k < c.keys; ++k)
        bench->panel()->differenceBox(k)->setValue(40);
    if (!d->waiting())
        return {}; // no replay began
    loop.exec();
    return {ownCpuNs() - cpu, wall.nsecsElapsed()};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString cli = QStringLiteral(PALVITRA_CLI);
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("capture.txt"));
    const QVector<QByteArray> frames = makeFrames(capture);

    // The panel remembers what is set in it: not in the user's settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    MainWindow w;
    w.show();
    QCoreApplication::processEvents();
    w.findChild<TuningWiring *>()->panel()->setConfig(tuning::TuneConfig::moduleDefaults());
    w.on_pushButtonReset_clicked();
    w.findChild<QCheckBox *>(QStringLiteral("checkBoxKeyView"))->setChecked(true);
    tuneview::LiveDecision *d = w.findChild<TuningWiring *>()->decision();
    const qint64 liveCpu = ownCpuNs();
    for (int i = 0; i < kFrames; ++i) {
        w.on_SerialDataReceive(frames[i]);
        if (i % 10000 == 0)
            QCoreApplication::processEvents();
    }
    const double liveS = (ownCpuNs() - liveCpu) / 1e9;
    w.on_pushButtonStop_clicked();
    waitIdle(d);

    Timing best[2];
    int pieces = 0;
    for (int round = 0; round < 2; ++round) {
        const Timing c = cliReplay(cli, capture);
        const Timing t = windowRetune(&w, &pieces);
        waitIdle(d);
        if (c.cpuNs <= 0 || t.cpuNs <= 0 || d->decided() != kFrames) {
            std::fprintf(stderr, "a replay failed\n");
            return 1;
        }
        best[0] = round == 0 || c.cpuNs < best[0].cpuNs ? c : best[0];
        best[1] = round == 0 || t.cpuNs < best[1].cpuNs ? t : best[1];
    }
    std::fprintf(stderr,
                 "processor time: palvitra-cli replay %.3f s, window retune %.3f s in %d pieces (the window's "
                 "live store and decision, frame by frame: %.3f s); wall clock: %.3f s, %.3f s (ratio %.3f); %zu changes\n",
                 best[0].cpuNs / 1e9, best[1].cpuNs / 1e9, pieces / 2, liveS, best[0].wallNs / 1e9,
                 best[1].wallNs / 1e9, double(best[1].wallNs) / double(best[0].wallNs), d->changes().size());
    std::printf("BENCH window_retune_1m_ratio %.3f x\n", double(best[1].cpuNs) / double(best[0].cpuNs));
    return 0;
}
