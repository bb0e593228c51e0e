// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One channel's long history drawn from a few points instead of all of them:
// a plot shows at most one line per pixel column, so per column the lowest
// and the highest sample are what the line needs. Zoomed in far enough, the
// samples themselves. Outside the shown keys a coarse envelope of the whole
// series keeps its full key span and its true extremes in the graph, so
// whatever rescales the axes from the graph still sees the whole history.
//
// The series is any type with int size() and quint16 at(int) (a list of
// the window's values, a channel of the key view's store); HistoryCurve
// reads a QList<quint16>.

#include <QList>
#include <QVector>

#include <qcustomplot.h>

#include <cmath>
#include <type_traits>
#include <utility>

template <typename Series>
class HistoryCurveOf
{
public:
    // Buckets of the envelope over the whole series.
    static constexpr int kEnvelopeBuckets = 4096;

    // series: read in place, never copied; what it reads must stay alive
    // and unchanged for as long as this object is used. Its block summaries
    // are computed here, once (a pass over the series).
    explicit HistoryCurveOf(const Series &series);

    int size() const { return m_series.size(); }

    // The same series grown (its first size() samples unchanged): the
    // summaries of the samples added are computed, those before are kept.
    void extend(const Series &longer);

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

    // The lowest and the highest sample of from … to - 1 (false when empty).
    bool span(int from, int to, quint16 *lowest, quint16 *highest) const;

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

    // A series that hands out its samples in rows: const quint16 *run(int
    // i, int *count), sample i and the *count after it in memory.
    template <typename S, typename = void>
    struct HasRun : std::false_type {};
    template <typename S>
    struct HasRun<S, std::void_t<decltype(std::declval<const S &>().run(0, static_cast<int *>(nullptr)))>>
        : std::true_type {};

    // A fine block's extremes from its samples value(0) … value(63).
    template <typename Value>
    static Block fineBlock(Value value)
    {
        const quint16 start = value(0);
        Block block {start, start, 0, 0};
        for (int k = 1; k < (1 << kFineShift); ++k) {
            const quint16 v = value(k);
            if (v < block.min) {
                block.min = v;
                block.minAt = quint8(k);
            }
            if (v > block.max) {
                block.max = v;
                block.maxAt = quint8(k);
            }
        }
        return block;
    }

    // The summaries of the whole blocks after those already summarised, and
    // the envelope from its last (maybe part-filled) bucket on; the whole
    // envelope again with a wider bucket once it holds twice its buckets.
    void summarise();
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

    Series m_series;
    QVector<Block> m_fine;
    QVector<Block> m_coarse;
    // Samples per envelope bucket, and each bucket's extremes.
    int m_envelopeStep = 1;
    QVector<Extremes> m_envelope;
};

// A list of values read in place.
struct ListSeries
{
    const QList<quint16> *list;
    int size() const { return list->size(); }
    quint16 at(int i) const { return list->at(i); }
};

class HistoryCurve : public HistoryCurveOf<ListSeries>
{
public:
    explicit HistoryCurve(const QList<quint16> &series) : HistoryCurveOf(ListSeries{&series}) {}
};

template <typename Series>
HistoryCurveOf<Series>::HistoryCurveOf(const Series &series)
    : m_series(series)
{
    const int n = series.size();
    m_envelopeStep = qMax(1, int((qint64(n) + kEnvelopeBuckets - 1) / kEnvelopeBuckets));
    summarise();
}

template <typename Series>
void HistoryCurveOf<Series>::extend(const Series &longer)
{
    m_series = longer;
    summarise();
}

template <typename Series>
void HistoryCurveOf<Series>::summarise()
{
    const int n = m_series.size();
    const auto toBlock = [](const Extremes &e, int first) {
        return Block{e.min, e.max, quint8(e.minAt - first), quint8(e.maxAt - first)};
    };
    const int fineFrom = m_fine.size();
    m_fine.resize(n >> kFineShift);
    for (int b = fineFrom; b < m_fine.size(); ++b) {
        // The one pass over every sample: kept to plain comparisons, on the
        // samples in place where the series lays a block out in a row.
        const int first = b << kFineShift;
        const quint16 *row = nullptr;
        if constexpr (HasRun<Series>::value) {
            int count = 0;
            row = m_series.run(first, &count);
            if (count < (1 << kFineShift))
                row = nullptr;
        }
        m_fine[b] = row ? fineBlock([row](int k) { return row[k]; })
                        : fineBlock([this, first](int k) { return m_series.at(first + k); });
    }
    const int perCoarse = 1 << (kCoarseShift - kFineShift);
    m_coarse.reserve(n >> kCoarseShift);
    for (int b = m_coarse.size(); b < (n >> kCoarseShift); ++b) {
        Extremes e;
        for (int f = b * perCoarse; f < (b + 1) * perCoarse; ++f)
            e.take(blockExtremes(m_fine, kFineShift, f));
        m_coarse.append(toBlock(e, b << kCoarseShift));
    }
    if ((qint64(n) + m_envelopeStep - 1) / m_envelopeStep > 2 * kEnvelopeBuckets) {
        m_envelopeStep = qMax(1, int((qint64(n) + kEnvelopeBuckets - 1) / kEnvelopeBuckets));
        m_envelope.clear();
    }
    // The last bucket may have been part-filled: taken again.
    if (!m_envelope.isEmpty())
        m_envelope.removeLast();
    m_envelope.reserve(int((qint64(n) + m_envelopeStep - 1) / m_envelopeStep));
    for (qint64 from = qint64(m_envelope.size()) * m_envelopeStep; from < n; from += m_envelopeStep)
        m_envelope.append(extremes(int(from), int(qMin<qint64>(n, from + m_envelopeStep))));
}

template <typename Series>
bool HistoryCurveOf<Series>::span(int from, int to, quint16 *lowest, quint16 *highest) const
{
    const Extremes e = extremes(qMax(0, from), qMin(size(), to));
    if (e.minAt < 0)
        return false;
    *lowest = e.min;
    *highest = e.max;
    return true;
}

template <typename Series>
typename HistoryCurveOf<Series>::Extremes HistoryCurveOf<Series>::blockExtremes(const QVector<Block> &level,
                                                                                int shift, int index) const
{
    const Block &b = level.at(index);
    const int first = index << shift;
    Extremes e;
    e.min = b.min;
    e.max = b.max;
    e.minAt = first + b.minAt;
    e.maxAt = first + b.maxAt;
    return e;
}

template <typename Series>
typename HistoryCurveOf<Series>::Extremes HistoryCurveOf<Series>::extremes(int from, int to) const
{
    // Single samples up to a block's start, then the largest whole blocks
    // that fit, then single samples again.
    const int fineSize = 1 << kFineShift;
    const int coarseSize = 1 << kCoarseShift;
    Extremes e;
    int i = from;
    for (; i < to && (i & (fineSize - 1)) != 0; ++i)
        e.take(m_series.at(i), i);
    for (; to - i >= fineSize && (i & (coarseSize - 1)) != 0; i += fineSize)
        e.take(blockExtremes(m_fine, kFineShift, i >> kFineShift));
    for (; to - i >= coarseSize; i += coarseSize)
        e.take(blockExtremes(m_coarse, kCoarseShift, i >> kCoarseShift));
    for (; to - i >= fineSize; i += fineSize)
        e.take(blockExtremes(m_fine, kFineShift, i >> kFineShift));
    for (; i < to; ++i)
        e.take(m_series.at(i), i);
    return e;
}

template <typename Series>
class HistoryCurveOf<Series>::Writer
{
public:
    Writer(QVector<QCPGraphData> *points, int room)
        : m_out(points)
    {
        m_out->resize(qMax(1, room));
        m_begin = m_next = m_out->data();
        m_end = m_begin + m_out->size();
    }

    void point(int key, quint16 value)
    {
        if (m_next != m_begin && m_next[-1].key >= double(key))
            return;
        if (m_next == m_end)
            grow();
        m_next->key = double(key);
        m_next->value = double(value);
        ++m_next;
    }

    void finish() { m_out->resize(int(m_next - m_begin)); }

private:
    void grow()
    {
        const int written = int(m_next - m_begin);
        m_out->resize(2 * m_out->size());
        m_begin = m_out->data();
        m_next = m_begin + written;
        m_end = m_begin + m_out->size();
    }

    QVector<QCPGraphData> *m_out;
    QCPGraphData *m_begin;
    QCPGraphData *m_next;
    QCPGraphData *m_end;
};

template <typename Series>
void HistoryCurveOf<Series>::writeExtremes(const Extremes &e, Writer &out)
{
    if (e.minAt < 0)
        return;
    if (e.minAt <= e.maxAt) {
        out.point(e.minAt, e.min);
        out.point(e.maxAt, e.max);
    } else {
        out.point(e.maxAt, e.max);
        out.point(e.minAt, e.min);
    }
}

template <typename Series>
void HistoryCurveOf<Series>::writeSamples(int from, int to, Writer &out) const
{
    for (int j = from; j < to; ++j)
        out.point(j, m_series.at(j));
}

template <typename Series>
void HistoryCurveOf<Series>::writeColumns(int first, int end, double lower, double upper, int pixels,
                                          Writer &out) const
{
    // A sample's column and a column's end key as the plot computes its
    // pixels, so each column here is one the plot draws.
    const double span = upper - lower;
    for (int j = first; j < end;) {
        const int column = int((j - lower) / span * pixels);
        const double columnEnd = double(column + 1) / pixels * span + lower;
        const int stop = qBound(j + 1, int(std::ceil(columnEnd)), end);
        out.point(j, m_series.at(j));
        writeExtremes(extremes(j, stop), out);
        out.point(stop - 1, m_series.at(stop - 1));
        j = stop;
    }
}

template <typename Series>
void HistoryCurveOf<Series>::writeEnvelopeBefore(int from, Writer &out) const
{
    const int whole = from / m_envelopeStep;
    for (int b = 0; b < whole; ++b)
        writeExtremes(m_envelope.at(b), out);
    writeExtremes(extremes(whole * m_envelopeStep, from), out);
}

template <typename Series>
void HistoryCurveOf<Series>::writeEnvelopeFrom(int from, Writer &out) const
{
    const int next = int((qint64(from) + m_envelopeStep - 1) / m_envelopeStep);
    writeExtremes(extremes(from, int(qMin<qint64>(size(), qint64(next) * m_envelopeStep))), out);
    for (int b = next; b < m_envelope.size(); ++b)
        writeExtremes(m_envelope.at(b), out);
}

template <typename Series>
QVector<QCPGraphData> HistoryCurveOf<Series>::points(double lower, double upper, int pixels) const
{
    QVector<QCPGraphData> points;
    const int n = size();
    if (n == 0)
        return points;
    pixels = qMax(1, pixels);
    const auto clampIndex = [n](double key) {
        if (!(key > 0)) // also NaN
            return 0;
        return key >= double(n) ? n : int(key);
    };
    // The samples in view, first to end - 1, and one beyond each side.
    const int first = clampIndex(std::ceil(lower));
    const int end = clampIndex(std::floor(upper) + 1);
    const int from = qMax(0, first - 1);
    const int to = qMin(n, end + 1);
    const bool exact = !((upper - lower) / pixels > 2); // also NaN
    Writer out(&points, 2 * m_envelope.size() + (exact ? to - from : 4 * pixels) + 16);
    out.point(0, m_series.at(0));
    writeEnvelopeBefore(from, out);
    out.point(from, m_series.at(from));
    if (exact) {
        writeSamples(from, to, out);
    } else {
        writeColumns(first, end, lower, upper, pixels, out);
        if (end < n)
            out.point(end, m_series.at(end));
    }
    writeEnvelopeFrom(to, out);
    out.point(n - 1, m_series.at(n - 1));
    out.finish();
    return points;
}

extern template class HistoryCurveOf<ListSeries>;
