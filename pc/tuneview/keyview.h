// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The key view: one axis rect per key, each of its channels drawn as value
// minus its frequency's reference level so the key's frequencies share one
// axis, with the reference and the trigger level (reference minus the key's
// touch difference) as lines, the decision channels drawn on top and starred (the others paler),
// channels named "K1 3M", and the key's decision lane behind the curves.
// Once whole-capture figures give a key a safe range of differences, a band
// at its rect's right edge spans the trigger levels for those differences.

#include "display/historycurve.h"
#include "report/keyplot.h"
#include "tuning/tuneconfig.h"
#include "tuning/valuestore.h"
#include "tuning/whatif.h"

#include <qcustomplot.h>

#include <QSharedPointer>
#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

class QCustomPlot;
class QCPAxisRect;
class QCPGraph;
class QCPRange;
class QCPAxisTicker;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QCPLegend;

namespace tuneview {

class DecisionLanes;

class KeyView : public QWidget
{
    Q_OBJECT
public:
    explicit KeyView(QWidget *parent = nullptr);

    // The panel's parameters: lays the keys out again when mode or key
    // count changed, else moves the levels. Replots.
    void setConfig(const tuning::TuneConfig &config);
    const tuning::TuneConfig &config() const { return m_config; }
    // The first frames of values drawn (frames numbered from 1), or only
    // those from frame first (from 0) on. Replots now unless told not to
    // (the caller replots). The curves are drawn from values itself at every
    // replot for the frames in view and the rects' width (every frame when
    // there are few enough, else each pixel column's extremes), so values
    // must stay alive while the view is drawn, until the next setData or
    // follow; frames stored since under its lineage are summarised at the
    // next setData, not read again.
    void setData(const tuning::ValueStore &values, qint64 frames, bool replot = true, qint64 first = 0);
    // The live view's setData (not replotted): about span frames ending at
    // the newest one, drawn as setData draws them: every frame when the
    // rects have room for two a pixel column, else each column's first,
    // lowest, highest and last frame. The columns then hold a whole number
    // of frames and lie on a fixed grid of frames, so a redraw takes only
    // the columns filled since (the newest one part-filled), drops those
    // scrolled out and keeps the rest. Anything else changed since (the
    // store or its lineage, the frames a column, a reference, fewer frames,
    // the view moved back) draws them whole. Returns the frames it drew,
    // for the frame axes once fitted.
    QCPRange follow(const tuning::ValueStore &values, qint64 frames, double span);
    // Capture channel shown or hidden (the window's check boxes).
    void setChannelVisible(int channel, bool visible);
    // Every frame across; top to bottom each key's shown values, its
    // reference and its trigger level.
    void fit(bool replot = true);
    // Each key's safe range of differences (by key; none where not found or
    // beyond the list), drawn as a band. Replots.
    void setSafeRanges(const std::vector<tuning::SafeRange> &ranges);
    // The key's band, nullptr without a safe range.
    QCPItemRect *safeBand(int key) const { return m_bands.value(key); }
    int safeBandCount() const;
    // The touches the engineer names (marked or from a touch list) per key,
    // frames from 1 both ends in, drawn as a strip along the key's top.
    // Replots.
    void setTouchMarks(const QVector<QVector<QPair<qint64, qint64>>> &marks);
    int touchMarkCount(int key) const;
    // The frame axes' ticker (the window's whole frame numbers).
    void setFrameTicker(const QSharedPointer<QCPAxisTicker> &ticker);

    QCustomPlot *plot() const { return m_plot; }
    QCPAxisRect *keyRect(int key) const { return m_rects.value(key); }
    QCPGraph *channelGraph(int channel) const { return m_graphs.value(channel); }
    QCPItemStraightLine *referenceLine(int key) const { return m_references.value(key).line; }
    QCPItemStraightLine *triggerLine(int key) const { return m_triggers.value(key).line; }
    QCPItemText *referenceLabel(int key) const { return m_references.value(key).label; }
    QCPItemText *triggerLabel(int key) const { return m_triggers.value(key).label; }
    QCPLegend *keyLegend(int key) const { return m_legends.value(key); }
    DecisionLanes *lanes() const { return m_lanes; }

    // "K1 3M".
    static QString channelName(const tuning::TuneConfig &config, int channel);

private:
    void layoutKeys();
    void addKey(int key);
    void placeLevels();
    void turnLabels(int key);
    bool isShort(int key) const;
    bool placeBeside();
    static constexpr int kBesideGap = 6; // pixels between a rect and a label beside it
    void showLevels(int key);
    void syncFrames(const QCPRange &range);
    void spaceFrameTicks();
    void placeBands();
    void placeMarks();
    QVector<int> channelRefs(int channels) const;
    // Frames a column and the frames shown for a followed view of span
    // frames ending at frames.
    QCPRange followRange(qint64 frames, double span, qint64 *column) const;
    // The setData curves' points for the frames in view, when the view, the
    // rects' width or a reference changed since they were last filled.
    void refillCurves();

    // A channel of the store from frame first on, as a history's series.
    struct StoreChannel {
        const tuning::ValueStore *store = nullptr;
        int channel = 0;
        qint64 first = 0;
        int frames = 0;
        int size() const { return frames; }
        quint16 at(int i) const { return store->at(first + i, channel); }
        const quint16 *run(int i, int *count) const
        {
            qint64 n = 0;
            const quint16 *values = store->run(first + i, channel, &n);
            *count = int(qMin<qint64>(n, frames - i));
            return values;
        }
    };
    using StoreCurve = HistoryCurveOf<StoreChannel>;
    // What setData draws from: each channel's summaries of the store.
    struct Stored {
        const tuning::ValueStore *store = nullptr;
        quint64 lineage = 0;
        qint64 first = 0;
        std::vector<std::unique_ptr<StoreCurve>> curves;
        // The graphs hold the curves' points (not follow's buckets) ...
        bool shown = false;
        // ... for these frames, pixels and references.
        QCPRange keys;
        int pixels = 0;
        QVector<int> refs;
    } m_stored;

    tuning::TuneConfig m_config;
    QCustomPlot *m_plot;
    DecisionLanes *m_lanes;
    QVector<QCPAxisRect *> m_rects;
    QVector<QCPLegend *> m_legends;
    QSharedPointer<QCPAxisTicker> m_ticker;
    QVector<QCPGraph *> m_graphs;
    // Each graph's lowest and highest point as setData left them (none when
    // it has no points): the fit need not search the points again.
    struct Span {
        double lowest = 0, highest = 0;
        bool known = false;
    };
    QVector<Span> m_spans;
    QVector<bool> m_hidden;
    QVector<keyplot::Level> m_references, m_triggers;
    std::vector<tuning::SafeRange> m_safe;
    QVector<QCPItemRect *> m_bands;     // per key, the interval around its suggestion
    QVector<QCPItemRect *> m_moreBands; // the key's other clean intervals
    QVector<QVector<QPair<qint64, qint64>>> m_marks;
    QVector<QCPItemRect *> m_markItems;
    qint64 m_frames = 0;
    QSize m_leastSize; // the plot's minimumSizeHint when last laid out
    QSize m_leastFor;  // the plot's size then
    // What follow last drew: from the frame before the view (from 0) to
    // done, the end of its last whole column; the points of a part-filled
    // one after it are drawn again with the next frames.
    struct Followed {
        const tuning::ValueStore *store = nullptr;
        quint64 lineage = 0;
        qint64 column = 0; // frames a column, 1 when every frame is drawn
        qint64 from = 0, done = 0;
        QVector<int> refs;
    } m_followed;
};

} // namespace tuneview
