// SPDX-License-Identifier: GPL-3.0-or-later
#include "historycurve.h"

#include <cmath>

HistoryCurve::HistoryCurve(const QList<quint16> &series)
    : m_series(&series)
{
    const int n = series.size();
    const auto toBlock = [](const Extremes &e, int first) {
        return Block{e.min, e.max, quint8(e.minAt - first), quint8(e.maxAt - first)};
    };
    m_fine.resize(n >> kFineShift);
    for (int b = 0; b < m_fine.size(); ++b) {
        // The one pass over every sample: kept to plain comparisons.
        const int first = b << kFineShift;
        Block &block = m_fine[b];
        block = Block{series.at(first), series.at(first), 0, 0};
        for (int k = 1; k < (1 << kFineShift); ++k) {
            const quint16 value = series.at(first + k);
            if (value < block.min) {
                block.min = value;
                block.minAt = quint8(k);
            }
            if (value > block.max) {
                block.max = value;
                block.maxAt = quint8(k);
            }
        }
    }
    const int perCoarse = 1 << (kCoarseShift - kFineShift);
    m_coarse.reserve(n >> kCoarseShift);
    for (int b = 0; b < (n >> kCoarseShift); ++b) {
        Extremes e;
        for (int f = b * perCoarse; f < (b + 1) * perCoarse; ++f)
            e.take(blockExtremes(m_fine, kFineShift, f));
        m_coarse.append(toBlock(e, b << kCoarseShift));
    }
    m_envelopeStep = qMax(1, int((qint64(n) + kEnvelopeBuckets - 1) / kEnvelopeBuckets));
    m_envelope.reserve((n + m_envelopeStep - 1) / m_envelopeStep);
    for (qint64 from = 0; from < n; from += m_envelopeStep)
        m_envelope.append(extremes(int(from), int(qMin<qint64>(n, from + m_envelopeStep))));
}

HistoryCurve::Extremes HistoryCurve::blockExtremes(const QVector<Block> &level, int shift, int index) const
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

HistoryCurve::Extremes HistoryCurve::extremes(int from, int to) const
{
    // Single samples up to a block's start, then the largest whole blocks
    // that fit, then single samples again.
    const int fineSize = 1 << kFineShift;
    const int coarseSize = 1 << kCoarseShift;
    Extremes e;
    int i = from;
    for (; i < to && (i & (fineSize - 1)) != 0; ++i)
        e.take(m_series->at(i), i);
    for (; to - i >= fineSize && (i & (coarseSize - 1)) != 0; i += fineSize)
        e.take(blockExtremes(m_fine, kFineShift, i >> kFineShift));
    for (; to - i >= coarseSize; i += coarseSize)
        e.take(blockExtremes(m_coarse, kCoarseShift, i >> kCoarseShift));
    for (; to - i >= fineSize; i += fineSize)
        e.take(blockExtremes(m_fine, kFineShift, i >> kFineShift));
    for (; i < to; ++i)
        e.take(m_series->at(i), i);
    return e;
}

class HistoryCurve::Writer
{
public:
    Writer(QVector<QCPGraphData> *points, int room)
        : out(points)
    {
        out->resize(qMax(1, room));
        begin = next = out->data();
        end = begin + out->size();
    }

    void point(int key, quint16 value)
    {
        if (next != begin && next[-1].key >= double(key))
            return;
        if (next == end)
            grow();
        next->key = double(key);
        next->value = double(value);
        ++next;
    }

    void finish() { out->resize(int(next - begin)); }

private:
    void grow()
    {
        const int written = int(next - begin);
        out->resize(2 * out->size());
        begin = out->data();
        next = begin + written;
        end = begin + out->size();
    }

    QVector<QCPGraphData> *out;
    QCPGraphData *begin;
    QCPGraphData *next;
    QCPGraphData *end;
};

void HistoryCurve::writeExtremes(const Extremes &e, Writer &out)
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

void HistoryCurve::writeSamples(int from, int to, Writer &out) const
{
    for (int j = from; j < to; ++j)
        out.point(j, m_series->at(j));
}

void HistoryCurve::writeColumns(int first, int end, double lower, double upper, int pixels, Writer &out) const
{
    // A sample's column and a column's end key as the plot computes its
    // pixels, so each column here is one the plot draws.
    const double span = upper - lower;
    for (int j = first; j < end;) {
        const int column = int((j - lower) / span * pixels);
        const double columnEnd = double(column + 1) / pixels * span + lower;
        const int stop = qBound(j + 1, int(std::ceil(columnEnd)), end);
        out.point(j, m_series->at(j));
        writeExtremes(extremes(j, stop), out);
        out.point(stop - 1, m_series->at(stop - 1));
        j = stop;
    }
}

void HistoryCurve::writeEnvelopeBefore(int from, Writer &out) const
{
    const int whole = from / m_envelopeStep;
    for (int b = 0; b < whole; ++b)
        writeExtremes(m_envelope.at(b), out);
    writeExtremes(extremes(whole * m_envelopeStep, from), out);
}

void HistoryCurve::writeEnvelopeFrom(int from, Writer &out) const
{
    const int next = int((qint64(from) + m_envelopeStep - 1) / m_envelopeStep);
    writeExtremes(extremes(from, int(qMin<qint64>(size(), qint64(next) * m_envelopeStep))), out);
    for (int b = next; b < m_envelope.size(); ++b)
        writeExtremes(m_envelope.at(b), out);
}

QVector<QCPGraphData> HistoryCurve::points(double lower, double upper, int pixels) const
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
    out.point(0, m_series->at(0));
    writeEnvelopeBefore(from, out);
    out.point(from, m_series->at(from));
    if (exact) {
        writeSamples(from, to, out);
    } else {
        writeColumns(first, end, lower, upper, pixels, out);
        if (end < n)
            out.point(end, m_series->at(end));
    }
    writeEnvelopeFrom(to, out);
    out.point(n - 1, m_series->at(n - 1));
    out.finish();
    return points;
}
