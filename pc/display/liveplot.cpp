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
    , m_plot(plot)
    , m_windows(windows)
{
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectAxes);
    m_plot->legend->setVisible(false);
    m_plot->xAxis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10, false));
    m_plot->yAxis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10, false));
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new FrameTicker));
    // Live curves are refilled from their windows once per replot, not once
    // per frame.
    connect(m_plot, &QCustomPlot::beforeReplot, this, &LivePlot::rebuild);
    // Long histories are refilled once the plot's layout, and with it the
    // key axis' width in pixels, is known, before anything is drawn.
    connect(m_plot, &QCustomPlot::afterLayout, this, &LivePlot::refillHistory);
    connect(m_plot, &QCustomPlot::afterReplot, this, [this] { m_lastReplotTick = platform::tickCount(); });
    m_replotTimer.setSingleShot(true);
    connect(&m_replotTimer, &QTimer::timeout, this, [this] { this->m_plot->replot(QCustomPlot::rpQueuedReplot); });
}

void LivePlot::addGraphs(int first, int end)
{
    for (int i = first; i < end; ++i) {
        QCPGraph *graph = m_plot->addGraph();
        graph->setName(QString::number(i + 1));
        graph->setPen(QPen(channelColors.at(i % channelColors.size())));
        m_plot->replot(QCustomPlot::rpRefreshHint);
    }
}

void LivePlot::redrawFrame(int count, int firstChannel, int frameCount)
{
    // Each graph would be refilled from its window, the key axis set to the
    // window's span and the graph's axes rescaled with only-enlarge; the axes
    // get exactly that result here and the points are refilled before the
    // next replot.
    const int graphs = m_plot->graphCount();
    bool drawn = false;
    QCPRange keyRange;
    QCPRange valueRange = m_plot->yAxis->range();
    for (int k = 0; k < count; ++k) {
        const int key = firstChannel + k;
        if (key >= graphs)
            continue;
        const auto window = m_windows->constFind(key);
        const int windowSize = window == m_windows->cend() ? 0 : window->size();
        const int x0 = qMax(0, frameCount - windowSize);
        m_liveCurves.markDirty(key, x0);
        keyRange = QCPRange(x0, frameCount);
        keyRange.expand(QCPRange(x0, x0 + windowSize - 1));
        const WindowExtremes &extremes = m_liveCurves.at(key).extremes;
        valueRange.expand(QCPRange(extremes.min(), extremes.max()));
        drawn = true;
    }
    if (drawn) {
        m_plot->xAxis->setRange(keyRange);
        m_plot->yAxis->setRange(valueRange);
        requestReplot();
    }
}

void LivePlot::redrawRun(const RunRedraw &run)
{
    // Each frame's redraw marks its keys with their window's x0 and sets the
    // key axis from its last key's window; the value axis only ever grows,
    // by every window each key had.
    const int graphs = m_plot->graphCount();
    QCPRange valueRange = m_plot->yAxis->range();
    for (const RunRedraw::Key &k : run.keys) {
        if (k.key >= graphs)
            continue;
        m_liveCurves.markDirty(k.key, k.x0);
        valueRange.expand(QCPRange(k.min, k.max));
    }
    if (!run.drawn)
        return;
    QCPRange keyRange(run.lastKeyX0, run.frameCount);
    keyRange.expand(QCPRange(run.lastKeyX0, run.lastKeyX0 + run.lastKeyWindow - 1));
    m_plot->xAxis->setRange(keyRange);
    m_plot->yAxis->setRange(valueRange);
    requestReplot();
}

int LivePlot::graphCount() const
{
    return m_plot->graphCount();
}

void LivePlot::requestReplot()
{
    // Hidden in its window (the key view in its place): drawn once it is
    // shown again.
    if (m_replotTimer.isActive() || (m_plot->isHidden() && m_plot->parentWidget()))
        return;
    const quint32 since = quint32(platform::tickCount() - m_lastReplotTick);
    if (since >= kReplotMs)
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    else
        m_replotTimer.start(int(kReplotMs - since));
}

void LivePlot::rebuild()
{
    m_liveCurves.takeDirty([this](int key, int x0) {
        QCPGraph *graph = key < m_plot->graphCount() ? m_plot->graph(key) : nullptr;
        if (!graph)
            return;
        // The channel is live again: its series may grow from here.
        m_history.erase(key);
        graph->data()->removeBefore(kRemoveAllKeys);
        const QList<quint16> window = m_windows->value(key);
        for (int j = 0; j < window.size(); ++j)
            graph->addData(double(x0 + j), double(window.at(j)));
    });
}

void LivePlot::showHistory(const QMap<int, QList<quint16>> &series, int channelCount,
                           const std::function<void(int)> &progress)
{
    m_liveCurves.clearDirty();
    m_history.clear();
    const quint64 clearsBefore = m_clears;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    // Progress after share of channel i; false once the display was reset
    // meanwhile, and the series with it.
    const auto step = [&](int i, double share) {
        if (sinceEvents.elapsed() >= eventstep::kMs) {
            progress(900 + int((i + share) * 100 / channelCount));
            sinceEvents.restart();
        }
        return m_clears == clearsBefore;
    };
    for (int i = 0; i < channelCount && i < m_plot->graphCount(); ++i) {
        const auto found = series.constFind(i);
        if (found != series.constEnd() && found->size() > kHistoryPoints) {
            // Only the block summaries are computed here; the points follow
            // at the replot.
            m_history.emplace(i, HistoryCurve(*found));
            if (!step(i, 1))
                return;
            continue;
        }
        const QVector<QCPGraphData> points = everyPoint(series.value(i), [&](double share) { return step(i, share); });
        if (m_clears != clearsBefore)
            return;
        QCPGraph *graph = m_plot->graph(i);
        graph->data()->removeBefore(kRemoveAllKeys);
        graph->data()->add(points, true);
    }
    if (channelCount > 0) {
        const int n = series.value(0).size();
        m_plot->xAxis->setRange(qMax(0, n - kShownKeys), n);
    }
    m_historyPixels = 0;
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
}

void LivePlot::refillHistory()
{
    const QCPRange keys = m_plot->xAxis->range();
    const int pixels = qMax(1, m_plot->xAxis->axisRect()->width());
    if (m_history.empty() || (keys == m_historyKeys && pixels == m_historyPixels))
        return;
    m_historyKeys = keys;
    m_historyPixels = pixels;
    for (const auto &[index, curve] : m_history) {
        if (index < m_plot->graphCount())
            m_plot->graph(index)->data()->set(curve.points(keys.lower, keys.upper, pixels), true);
    }
}

void LivePlot::clear()
{
    ++m_clears;
    m_history.clear();
    m_plot->clearGraphs();
    m_liveCurves.clear();
    m_plot->xAxis->setRange(-5, 5);
    m_plot->yAxis->setRange(-5, 5);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void LivePlot::fitAll(int channelCount)
{
    // The graphs must hold their current windows before they are measured.
    rebuild();
    m_plot->xAxis->scaleRange(1e-6, 0);
    m_plot->yAxis->scaleRange(1e-6, 0);
    for (int i = 0; i < channelCount && i < m_plot->graphCount(); ++i) {
        m_plot->graph(i)->rescaleAxes(true);
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

QPoint LivePlot::pixelToValue(const QPoint &pixel) const
{
    return QPoint(truncateToInt(m_plot->xAxis->pixelToCoord(pixel.x())),
                  truncateToInt(m_plot->yAxis->pixelToCoord(pixel.y())));
}

void LivePlot::chooseWheelZoom(double factorH, double factorV)
{
    QCPAxisRect *rect = m_plot->axisRect(0);
    if (m_plot->xAxis->selectedParts().testFlag(QCPAxis::spAxis)) {
        rect->setRangeZoom(m_plot->xAxis->orientation());
        rect->setRangeZoomFactor(factorH, 1.0);
    } else if (m_plot->yAxis->selectedParts().testFlag(QCPAxis::spAxis)) {
        rect->setRangeZoom(m_plot->yAxis->orientation());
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
