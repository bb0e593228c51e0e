// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One channel's long history drawn from a few points instead of all of them:
// a plot shows at most one line per pixel column, so per column the lowest
// and the highest sample are what the line needs. Zoomed in far enough, the
// samples themselves. Outside the shown keys a coarse envelope of the whole
// series keeps its full key span and its true extremes in the graph, so
// whatever rescales the axes from the graph still sees the whole history.

#include <QList>
#include <QVector>

#include <qcustomplot.h>

class HistoryCurve
{
public:
    // Buckets of the envelope over the whole series.
    static constexpr int kEnvelopeBuckets = 4096;

    // series: read in place, never copied; it must stay alive and unchanged
    // for as long as this object is used. Its block summaries are computed
    // here, once (a pass over the series).
    explicit HistoryCurve(const QList<quint16> &series);

    int size() const { return m_series->size(); }

    // The points, keys ascending, a graph needs to draw keys lower … upper
    // across pixels columns (the key axis' range and its width in pixels):
    // - up to 2 keys a column: every sample in view;
    // - more: in each column the first and the last sample and the lowest and
    //   the highest one, at their own keys and in their order, so the plot
    //   draws each column from its true extremes as it does from every point;
    // - the sample just beyond each side, so the line runs to the edges;
    // - outside that, the envelope; the first and the last sample always.
    // Empty for an empty series.
    QVector<QCPGraphData> points(double lower, double upper, int pixels) const;

private:
    // Lowest and highest value of a run of samples and where each first
    // occurs (absolute index).
    struct Extremes
    {
        quint16 min = 0xFFFF;
        quint16 max = 0;
        int minAt = -1;
        int maxAt = -1;
        void take(quint16 value, int at)
        {
            // Strict comparisons: the first of equal values is kept.
            if (minAt < 0 || value < min) {
                min = value;
                minAt = at;
            }
            if (maxAt < 0 || value > max) {
                max = value;
                maxAt = at;
            }
        }
        void take(const Extremes &other)
        {
            if (other.minAt >= 0)
                take(other.min, other.minAt);
            if (other.maxAt >= 0)
                take(other.max, other.maxAt);
        }
    };
    // A block's extremes, their places as offsets from its first sample.
    struct Block
    {
        quint16 min;
        quint16 max;
        quint8 minAt;
        quint8 maxAt;
    };
    static constexpr int kFineShift = 6;    // blocks of 64 samples
    static constexpr int kCoarseShift = 8;  // blocks of 256 samples

    // Points written in key order into room made beforehand, growing it
    // when short; a point at or before the last one's key is left out.
    class Writer;

    // Samples from to to - 1; cost about (to - from) / 256 + 130.
    Extremes extremes(int from, int to) const;
    Extremes blockExtremes(const QVector<Block> &level, int shift, int index) const;
    // Samples first to end - 1 of the view lower … upper on pixels columns,
    // column by column.
    void writeColumns(int first, int end, double lower, double upper, int pixels, Writer &out) const;
    // The minimum and the maximum, in the order they occur.
    static void writeExtremes(const Extremes &e, Writer &out);
    void writeSamples(int from, int to, Writer &out) const;
    // The envelope's buckets that lie wholly before from, then the rest of
    // the samples before from.
    void writeEnvelopeBefore(int from, Writer &out) const;
    // The rest of the envelope's bucket holding from, then the buckets after.
    void writeEnvelopeFrom(int from, Writer &out) const;

    const QList<quint16> *m_series;
    QVector<Block> m_fine;
    QVector<Block> m_coarse;
    // Samples per envelope bucket, and each bucket's extremes.
    int m_envelopeStep = 1;
    QVector<Extremes> m_envelope;
};
