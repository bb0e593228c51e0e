// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the window takes live frames, and what a stored frame costs.
//
// live_fps_ratio_16 / live_fps_ratio_32: frames are posted to the shown
// window as queued calls of on_SerialDataReceive from a producer thread, as
// the serial worker does, while the plot replots. The producer keeps a
// bounded number of frames in flight, so what is measured is the highest rate
// the GUI thread sustains without a growing backlog. The result is divided by
// the frame rate of the fastest offered line, 2,000,000 baud = 200,000 bytes/s.
//
// live_fps_ratio_16_today_view: the same in today's view, the plot drawn and
// the module deciding unseen (the other two run in the key view).
//
// memory_bytes_per_frame_16: resident memory added per frame after 1,000,000
// frames of 16 values and showAllData.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <qcustomplot.h>

#include "livewindow.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

using livewindow::framesOf;
using livewindow::residentBytes;
using livewindow::showReset;

constexpr double kLineBytesPerSecond = 200000.0;

// Emits frames from its own thread, like the worker's datareceive.
class Producer : public QObject
{
    Q_OBJECT
public:
signals:
    void datareceive(QByteArray serialData);
};

double liveFramesPerSecond(int channels, bool keyView = true)
{
    MainWindow w;
    showReset(w, keyView);

    QCustomPlot *plot = w.findChild<QCustomPlot *>(QStringLiteral("widgetPlot"));
    int replots = 0;
    QObject::connect(plot, &QCustomPlot::afterReplot, [&replots] { ++replots; });

    // Frames handled so far, published for the producer.
    std::atomic<int> handled{0};
    QTimer publish;
    QObject::connect(&publish, &QTimer::timeout, [&] { handled.store(w.frameCount); });
    publish.start(5);

    // Frames made up front so the producer costs little.
    const QVector<QByteArray> frames = framesOf(channels);

    Producer producer;
    QObject::connect(&producer, &Producer::datareceive, &w, &MainWindow::on_SerialDataReceive,
                     Qt::QueuedConnection);
    std::atomic<bool> stop{false};
    std::thread thread([&] {
        const int inFlight = 3000;
        int sent = 0;
        while (!stop.load()) {
            if (sent - handled.load() >= inFlight) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            emit producer.datareceive(frames[sent % frames.size()]);
            ++sent;
        }
    });

    auto runFor = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    runFor(500); // warm-up: channels set up, windows filled
    const int frames0 = w.frameCount;
    const int replots0 = replots;
    QElapsedTimer t;
    t.start();
    runFor(3000);
    const double seconds = t.nsecsElapsed() / 1e9;
    const int frames1 = w.frameCount;
    const int replots1 = replots;
    stop.store(true);
    thread.join();
    QCoreApplication::processEvents();

    const double fps = (frames1 - frames0) / seconds;
    std::fprintf(stderr, "# %d channels%s: %.0f frames/s, %.1f replots/s\n", channels,
                 keyView ? " (key view)" : "", fps,
                 (replots1 - replots0) / seconds);
    return fps;
}

double memoryPerFrame16()
{
    MainWindow w;
    showReset(w);
    const QVector<QByteArray> frames = framesOf(16);
    QCoreApplication::processEvents();
    const long before = residentBytes();
    const int count = 1000000;
    for (int n = 0; n < count; ++n) {
        w.on_SerialDataReceive(frames[n % frames.size()]);
        if (n % 10000 == 0)
            QCoreApplication::processEvents();
    }
    w.showAllData();
    QCoreApplication::processEvents();
    const long after = residentBytes();
    return double(after - before) / count;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The memory first: what the other parts free but the process keeps
    // would be taken again and hide most of the growth.
    const double bytesPerFrame = memoryPerFrame16();
    const double fps16 = liveFramesPerSecond(16);
    const double fps32 = liveFramesPerSecond(32);
    std::printf("BENCH live_fps_ratio_16 %.2f x\n", fps16 / (kLineBytesPerSecond / 36.0));
    std::printf("BENCH live_fps_ratio_32 %.2f x\n", fps32 / (kLineBytesPerSecond / 68.0));
    std::fflush(stdout);
    std::printf("BENCH live_fps_ratio_16_today_view %.2f x\n",
                liveFramesPerSecond(16, false) / (kLineBytesPerSecond / 36.0));
    std::fflush(stdout);
    std::printf("BENCH memory_bytes_per_frame_16 %.0f bytes\n", bytesPerFrame);
    return 0;
}

#include "bench_live.moc"
