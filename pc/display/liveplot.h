// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot's side of the channel store: one graph per channel, the live
// curves redrawn from the channels' windows at most every kReplotMs however
// fast frames come, the full histories put on screen in slices (a long one
// as the few points its shown keys need, refilled when they change), the
// conversions between the plot's pixels and its keys and values, and what the
// mouse over the plot reads from them.

#include "framestore.h"
#include "historycurve.h"
#include "livecurves.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <map>

class QCustomPlot;

class LivePlot : public QObject
{
public:
    // Shortest time between two replots that live frames ask for: at most
    // about 30 redraws a second, as many as the eye can use.
    static constexpr quint32 kReplotMs = 33;
    // The whole capture is shown on its last this many keys.
    static constexpr int kShownKeys = 200;
    // A history of more values than this is drawn from the points its shown
    // keys need (HistoryCurve); a shorter one has every point in its graph.
    static constexpr int kHistoryPoints = 100000;

    // windows: the channels' live windows, owned by the caller and read when
    // a replot is due. The plot is dragged and wheel-zoomed, its axes
    // selectable and arrow-headed, the key axis in whole frame numbers; no
    // legend.
    LivePlot(QCustomPlot *plot, const QMap<int, QList<quint16>> *windows, QObject *parent);

    // The live windows' extremes and redraw marks.
    LiveCurves &curves() { return m_liveCurves; }

    // Graphs first to end - 1, named by their channel's number from 1, in
    // the channel's colour.
    void addGraphs(int first, int end);
    // The frame's channels were appended (frameCount frames now): the axes
    // over their windows, their curves refilled at the next replot, which is
    // asked for within the redraw limit.
    void redrawFrame(int count, int firstChannel, int frameCount);
    // A run of frames was appended (FrameStore::endRun): the curves and axes
    // as redrawFrame after each of them would have left them.
    void redrawRun(const RunRedraw &run);
    int graphCount() const;
    // Refills the marked curves from their windows (before every replot).
    void rebuild();
    // The full series of channels below channelCount replace the live
    // curves; between slices of a long history progress(900 … 1000) is called,
    // which may process events. A series longer than kHistoryPoints is read in
    // place until clear(), a new showHistory or a live frame of its channel:
    // it must stay alive and unchanged until then.
    void showHistory(const QMap<int, QList<quint16>> &series, int channelCount,
                     const std::function<void(int)> &progress);
    // No graphs, axes at -5 … 5; no series is read any more.
    void clear();
    // Every curve below channelCount in view.
    void fitAll(int channelCount);

    // Key and value under a plot pixel, truncated toward zero.
    QPoint pixelToValue(const QPoint &pixel) const;
    // The wheel zooms the selected axis only, or both when none is.
    void chooseWheelZoom(double factorH, double factorV);
    // The frame number under the pixel column of pos; below 1 left of the
    // first frame.
    int frameAt(const QPointF &pos) const;
    // The hover readout at pos: "x=key\ny=value", then the time timeAt gives
    // for the key if any; empty unless key and value are both above 0.
    QString readoutAt(const QPointF &pos, const std::function<QString(int)> &timeAt) const;

private:
    void requestReplot();
    // The long histories' graphs refilled for the key range in view, if it
    // or the key axis' width changed since the last fill (after the layout
    // step of every replot, before the drawing).
    void refillHistory();

    QCustomPlot *m_plot;
    const QMap<int, QList<quint16>> *m_windows;
    LiveCurves m_liveCurves;
    // A request within the limit waits here; what the redraw shows is still
    // the state after the last frame.
    QTimer m_replotTimer;
    quint32 m_lastReplotTick = 0;
    // The long histories on screen by graph index, and the key range and
    // width they were last filled for.
    std::map<int, HistoryCurve> m_history;
    QCPRange m_historyKeys;
    int m_historyPixels = 0;
    // Counts clear()s: a long step that processed events finds out whether
    // the series it reads are still there.
    quint64 m_clears = 0;
};
