// SPDX-License-Identifier: GPL-3.0-or-later
#include "liveplot.h"

#include "channelpalette.h"
#include "eventstep.h"
#include "frameticker.h"
#include "core/platform.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <limits>

namespace {

// Graph points are dropped with removeBefore, which keeps the container's
// storage for the refill; every key coordinate lies below this.
constexpr double kRemoveAllKeys = 100000000;

int truncateToInt(double v)
{
    // Truncation toward zero; far-off pixels clamp instead of overflowing.
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

// Every point (j, values[j]) of a history, copied in slices with the
// window's events processed in between (step(share done), which returns false
// to stop); the graph takes them in one piece at the end.
QVector<QCPGraphData> everyPoint(const QList<quint16> &values, const std::function<bool(double)> &step)
{
    // Reserved, not initialised: the memory is first touched slice by slice,
    // between the window's events.
    QVector<QCPGraphData> points;
    points.reserve(values.size());
    for (int j = 0; j < values.size(); ++j) {
        points.append(QCPGraphData(double(j), double(values.at(j))));
        if ((j & 0xFFFF) == 0xFFFF && !step(double(j) / values.size()))
            break;
    }
    return points;
}

} // namespace

LivePlot::LivePlot(QCustomPlot *plot, const QMap<int, QList<quint16>> *windows, QObject *parent)
    : QObject(parent)
    , plot(plot)
    , windows(windows)
{
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectAxes);
    plot->legend->setVisible(false);
    plot->xAxis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10, false));
    plot->yAxis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10, false));
    plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new FrameTicker));
    // Live curves are refilled from their windows once per replot, not once
    // per frame.
    connect(plot, &QCustomPlot::beforeReplot, this, &LivePlot::rebuild);
    // Long histories are refilled once the plot's layout, and with it the
    // key axis' width in pixels, is known, before anything is drawn.
    connect(plot, &QCustomPlot::afterLayout, this, &LivePlot::refillHistory);
    connect(plot, &QCustomPlot::afterReplot, this, [this] { lastReplotTick = platform::tickCount(); });
    replotTimer.setSingleShot(true);
    connect(&replotTimer, &QTimer::timeout, this, [this] { this->plot->replot(QCustomPlot::rpQueuedReplot); });
}

void LivePlot::addGraphs(int first, int end)
{
    for (int i = first; i < end; ++i) {
        QCPGraph *graph = plot->addGraph();
        graph->setName(QString::number(i + 1));
        graph->setPen(QPen(channelColors.at(i % channelColors.size())));
        plot->replot(QCustomPlot::rpRefreshHint);
    }
}

void LivePlot::redrawFrame(int count, int firstChannel, int frameCount)
{
    // Each graph would be refilled from its window, the key axis set to the
    // window's span and the graph's axes rescaled with only-enlarge; the axes
    // get exactly that result here and the points are refilled before the
    // next replot.
    const int graphs = plot->graphCount();
    bool drawn = false;
    QCPRange keyRange;
    QCPRange valueRange = plot->yAxis->range();
    for (int k = 0; k < count; ++k) {
        const int key = firstChannel + k;
        if (key >= graphs)
            continue;
        const int windowSize = windows->value(key).size();
        const int x0 = qMax(0, frameCount - windowSize);
        liveCurves.markDirty(key, x0);
        keyRange = QCPRange(x0, frameCount);
        keyRange.expand(QCPRange(x0, x0 + windowSize - 1));
        const WindowExtremes &extremes = liveCurves.at(key).extremes;
        valueRange.expand(QCPRange(extremes.min(), extremes.max()));
        drawn = true;
    }
    if (drawn) {
        plot->xAxis->setRange(keyRange);
        plot->yAxis->setRange(valueRange);
        requestReplot();
    }
}

void LivePlot::requestReplot()
{
    // Hidden in its window (the key view in its place): drawn once it is
    // shown again.
    if (replotTimer.isActive() || (plot->isHidden() && plot->parentWidget()))
        return;
    const quint32 since = quint32(platform::tickCount() - lastReplotTick);
    if (since >= kReplotMs)
        plot->replot(QCustomPlot::rpQueuedReplot);
    else
        replotTimer.start(int(kReplotMs - since));
}

void LivePlot::rebuild()
{
    liveCurves.takeDirty([this](int key, int x0) {
        QCPGraph *graph = key < plot->graphCount() ? plot->graph(key) : nullptr;
        if (!graph)
            return;
        // The channel is live again: its series may grow from here.
        history.erase(key);
        graph->data()->removeBefore(kRemoveAllKeys);
        const QList<quint16> window = windows->value(key);
        for (int j = 0; j < window.size(); ++j)
            graph->addData(double(x0 + j), double(window.at(j)));
    });
}

void LivePlot::showHistory(const QMap<int, QList<quint16>> &series, int channelCount,
                           const std::function<void(int)> &progress)
{
    liveCurves.clearDirty();
    history.clear();
    const quint64 clearsBefore = clears;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    // Progress after share of channel i; false once the display was reset
    // meanwhile, and the series with it.
    const auto step = [&](int i, double share) {
        if (sinceEvents.elapsed() >= eventstep::kMs) {
            progress(900 + int((i + share) * 100 / channelCount));
            sinceEvents.restart();
        }
        return clears == clearsBefore;
    };
    for (int i = 0; i < channelCount && i < plot->graphCount(); ++i) {
        const auto found = series.constFind(i);
        if (found != series.constEnd() && found->size() > kHistoryPoints) {
            // Only the block summaries are computed here; the points follow
            // at the replot.
            history.emplace(i, HistoryCurve(*found));
            if (!step(i, 1))
                return;
            continue;
        }
        const QVector<QCPGraphData> points = everyPoint(series.value(i), [&](double share) { return step(i, share); });
        if (clears != clearsBefore)
            return;
        QCPGraph *graph = plot->graph(i);
        graph->data()->removeBefore(kRemoveAllKeys);
        graph->data()->add(points, true);
    }
    if (channelCount > 0) {
        const int n = series.value(0).size();
        plot->xAxis->setRange(qMax(0, n - kShownKeys), n);
    }
    historyPixels = 0;
    plot->replot(QCustomPlot::rpImmediateRefresh);
}

void LivePlot::refillHistory()
{
    const QCPRange keys = plot->xAxis->range();
    const int pixels = qMax(1, plot->xAxis->axisRect()->width());
    if (history.empty() || (keys == historyKeys && pixels == historyPixels))
        return;
    historyKeys = keys;
    historyPixels = pixels;
    for (const auto &[index, curve] : history) {
        if (index < plot->graphCount())
            plot->graph(index)->data()->set(curve.points(keys.lower, keys.upper, pixels), true);
    }
}

void LivePlot::clear()
{
    ++clears;
    history.clear();
    plot->clearGraphs();
    liveCurves.clear();
    plot->xAxis->setRange(-5, 5);
    plot->yAxis->setRange(-5, 5);
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void LivePlot::fitAll(int channelCount)
{
    // The graphs must hold their current windows before they are measured.
    rebuild();
    plot->xAxis->scaleRange(1e-6, 0);
    plot->yAxis->scaleRange(1e-6, 0);
    for (int i = 0; i < channelCount && i < plot->graphCount(); ++i) {
        plot->graph(i)->rescaleAxes(true);
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

QPoint LivePlot::pixelToValue(const QPoint &pixel) const
{
    return QPoint(truncateToInt(plot->xAxis->pixelToCoord(pixel.x())),
                  truncateToInt(plot->yAxis->pixelToCoord(pixel.y())));
}

void LivePlot::chooseWheelZoom(double factorH, double factorV)
{
    QCPAxisRect *rect = plot->axisRect(0);
    if (plot->xAxis->selectedParts().testFlag(QCPAxis::spAxis)) {
        rect->setRangeZoom(plot->xAxis->orientation());
        rect->setRangeZoomFactor(factorH, 1.0);
    } else if (plot->yAxis->selectedParts().testFlag(QCPAxis::spAxis)) {
        rect->setRangeZoom(plot->yAxis->orientation());
        rect->setRangeZoomFactor(1.0, factorV);
    } else {
        rect->setRangeZoom(Qt::Horizontal | Qt::Vertical);
        rect->setRangeZoomFactor(factorH, factorV);
    }
}

int LivePlot::frameAt(const QPointF &pos) const
{
    return pixelToValue(QPoint(qRound(pos.x()), 0)).x();
}

QString LivePlot::readoutAt(const QPointF &pos, const std::function<QString(int)> &timeAt) const
{
    const QPoint keyValue = pixelToValue(QPoint(qRound(pos.x()), qRound(pos.y())));
    const int key = keyValue.x();
    const int value = keyValue.y();
    if (key <= 0 || value <= 0)
        return QString();
    // A frame taken with time stamps has its reception time after " | ";
    // anything else gives no time line.
    const QString time = timeAt(key);
    return time.isEmpty() ? QString::asprintf("x=%d\ny=%d", key, value)
                          : QString::asprintf("x=%d\ny=%d\n%s", key, value, time.toUtf8().constData());
}
