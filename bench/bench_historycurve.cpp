// SPDX-License-Identifier: GPL-3.0-or-later
// Long histories on the plot, 16 channels of 1,000,000 values each:
//   history_show_16x1m_ms             processor time of LivePlot::showHistory
//                                     (block summaries and the first fill)
//   history_show_vs_every_point_ratio that time / the time every point takes
//                                     to go into the graphs, as before
//   history_drag_replot_16x1m_ms      processor time of one drag step (key
//                                     range moved, graphs refilled, replot),
//                                     averaged over steps at the whole view
//                                     and at 50,000 keys
//   history_drag_vs_every_point_ratio that time / the same steps on a plot
//                                     with every point in its graphs, as
//                                     before; both run side by side here

#include "display/liveplot.h"
#include "noisykey.h"
#include "storemembers.h"

#include <qcustomplot.h>

#include <QApplication>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kChannels = 16;
constexpr int kValues = 1000000;

qint64 processCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Processor time of one drag step over the plot, averaged: the view moved by
// a tenth of its span, 20 times, at the whole series and at 50,000 keys.
double dragStepNs(QCustomPlot &plot)
{
    qint64 total = 0;
    int steps = 0;
    for (double span : {double(kValues), 50000.0}) {
        plot.xAxis->setRange(0, span);
        plot.replot();
        for (int i = 0; i < 20; ++i, ++steps) {
            const qint64 start = processCpuNs();
            plot.xAxis->moveRange(span / 10);
            plot.replot();
            total += processCpuNs() - start;
        }
    }
    return double(total) / steps;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    StoreMembers store;
    for (int c = 0; c < kChannels; ++c)
        store.channelSeries[c] = noisykey::withSpikes(kValues, 1000 + 100 * c);

    QCustomPlot drawn;
    LivePlot live(&drawn, &store.channelWindow, nullptr);
    drawn.resize(1000, 600);
    drawn.show();
    live.addGraphs(0, kChannels);
    QCoreApplication::processEvents();
    const qint64 showStart = processCpuNs();
    live.showHistory(store.channelSeries, kChannels, [](int) {});
    const qint64 showNs = processCpuNs() - showStart;

    QCustomPlot every;
    LivePlot everyLive(&every, &store.channelWindow, nullptr);
    every.resize(drawn.size());
    every.show();
    everyLive.addGraphs(0, kChannels);
    const qint64 everyStart = processCpuNs();
    for (int c = 0; c < kChannels; ++c) {
        QVector<QCPGraphData> points;
        points.reserve(kValues);
        for (int j = 0; j < kValues; ++j)
            points.append(QCPGraphData(j, store.channelSeries[c].at(j)));
        every.graph(c)->data()->set(points, true);
    }
    every.replot();
    const qint64 everyShowNs = processCpuNs() - everyStart;
    every.yAxis->setRange(drawn.yAxis->range());
    QCoreApplication::processEvents();

    // Alternated, so both see the same state of a shared machine.
    double drawnNs = 0;
    double everyNs = 0;
    for (int round = 0; round < 3; ++round) {
        drawnNs += dragStepNs(drawn);
        everyNs += dragStepNs(every);
    }
    std::printf("BENCH history_show_16x1m_ms %.1f ms\n", showNs / 1e6);
    std::printf("BENCH history_show_vs_every_point_ratio %.3f x\n", double(showNs) / double(everyShowNs));
    std::printf("BENCH history_drag_replot_16x1m_ms %.2f ms\n", drawnNs / 3 / 1e6);
    std::printf("BENCH history_drag_vs_every_point_ratio %.3f x\n", drawnNs / everyNs);
    std::fprintf(stderr, "every point: %.2f ms a drag step\n", everyNs / 3 / 1e6);
    return 0;
}
