/*
 * Reduces a long series of 16-bit samples to the few points a graph needs for one key range and
 * width. The constructor summarises the series once, in fine blocks, coarse blocks and envelope
 * buckets holding minimum and maximum. Each points() call then gathers the samples or pixel
 * columns in view, with envelope points on both sides, and reads the rest through extremes(). The
 * series is kept by pointer and the summaries are never updated, so it must outlive the object
 * unchanged.
 */
#include "historycurve.h"

#include <cmath>

void HistoryCurve::Extremes::take(quint16 value, int at)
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

// An empty side, marked by a negative position, is skipped. Ties go to the earlier position only
// when ranges are merged in rising order, as the callers here do.
void HistoryCurve::Extremes::take(const Extremes &other)
{
    if (other.minAt >= 0)
        take(other.min, other.minAt);
    if (other.maxAt >= 0)
        take(other.max, other.maxAt);
}

HistoryCurve::HistoryCurve(const QList<quint16> &series)
    : series(&series)
{
    const int n = series.size();
    const auto toBlock = [](const Extremes &e, int first) {
        // Positions are stored as 8-bit offsets from the block's start, so a block of either level
        // may span at most 256 samples.
        return Block{e.min, e.max, quint8(e.minAt - first), quint8(e.maxAt - first)};
    };
    fine.reserve(n >> kFineShift);
    // Only whole blocks are summarised; extremes() reads the leftover tail sample by sample.
    for (int b = 0; b < (n >> kFineShift); ++b) {
        Extremes e;
        const int first = b << kFineShift;
        for (int j = first; j < first + (1 << kFineShift); ++j)
            e.take(series.at(j), j);
        fine.append(toBlock(e, first));
    }
    const int perCoarse = 1 << (kCoarseShift - kFineShift);
    coarse.reserve(n >> kCoarseShift);
    for (int b = 0; b < (n >> kCoarseShift); ++b) {
        Extremes e;
        for (int f = b * perCoarse; f < (b + 1) * perCoarse; ++f)
            e.take(blockExtremes(fine, kFineShift, f));
        coarse.append(toBlock(e, b << kCoarseShift));
    }
    // Rounded up so the buckets never exceed kEnvelopeBuckets, in 64 bits so the sum cannot
    // overflow. This must follow both block levels, which extremes() reads.
    envelopeStep = qMax(1, int((qint64(n) + kEnvelopeBuckets - 1) / kEnvelopeBuckets));
    envelope.reserve((n + envelopeStep - 1) / envelopeStep);
    for (qint64 from = 0; from < n; from += envelopeStep)
        envelope.append(extremes(int(from), int(qMin<qint64>(n, from + envelopeStep))));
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

// Needs 0 <= from and to <= size(); an empty range returns extremes with negative positions.
HistoryCurve::Extremes HistoryCurve::extremes(int from, int to) const
{
    // Single samples up to a block's start, then the largest whole blocks
    // that fit, then single samples again.
    const int coarseSize = 1 << kCoarseShift;
    const int fineSize = 1 << kFineShift;
    Extremes e;
    int i = from;
    while (i < to) {
        if ((i & (coarseSize - 1)) == 0 && to - i >= coarseSize) {
            e.take(blockExtremes(coarse, kCoarseShift, i >> kCoarseShift));
            i += coarseSize;
        } else if ((i & (fineSize - 1)) == 0 && to - i >= fineSize) {
            e.take(blockExtremes(fine, kFineShift, i >> kFineShift));
            i += fineSize;
        } else {
            e.take(series->at(i), i);
            ++i;
        }
    }
    return e;
}

void HistoryCurve::appendPoint(int at, QVector<QCPGraphData> *out) const
{
    // Keeps keys strictly rising, so callers may offer the same sample twice, such as a column's
    // first sample that is also its minimum.
    if (!out->isEmpty() && out->constLast().key >= double(at))
        return;
    out->append(QCPGraphData(double(at), double(series->at(at))));
}

void HistoryCurve::appendExtremes(const Extremes &e, QVector<QCPGraphData> *out) const
{
    if (e.minAt < 0)
        return;
    appendPoint(qMin(e.minAt, e.maxAt), out);
    appendPoint(qMax(e.minAt, e.maxAt), out);
}

void HistoryCurve::appendSamples(int from, int to, QVector<QCPGraphData> *out) const
{
    for (int j = from; j < to; ++j)
        appendPoint(j, out);
}

void HistoryCurve::appendColumns(int first, int end, double lower, double upper, int pixels,
                                 QVector<QCPGraphData> *out) const
{
    // A sample's column and a column's end key as the plot computes its
    // pixels, so each column here is one the plot draws.
    const double span = upper - lower;
    for (int j = first; j < end;) {
        const int column = int((j - lower) / span * pixels);
        const double columnEnd = double(column + 1) / pixels * span + lower;
        // With keys 0 to 1000 over 100 pixels, the column at 0 ends at 10 and covers samples 0 to
        // 9. The lower bound j + 1 guarantees progress when rounding puts the end at or before j.
        const int stop = qBound(j + 1, int(std::ceil(columnEnd)), end);
        const Extremes e = extremes(j, stop);
        appendPoint(j, out);
        appendPoint(qMin(e.minAt, e.maxAt), out);
        appendPoint(qMax(e.minAt, e.maxAt), out);
        appendPoint(stop - 1, out);
        j = stop;
    }
}

void HistoryCurve::appendEnvelopeBefore(int from, QVector<QCPGraphData> *out) const
{
    // With a step of 10 and from 25, buckets 0 and 1 are used whole and samples 20 to 24 are
    // searched.
    const int whole = from / envelopeStep;
    for (int b = 0; b < whole; ++b)
        appendExtremes(envelope.at(b), out);
    appendExtremes(extremes(whole * envelopeStep, from), out);
}

void HistoryCurve::appendEnvelopeFrom(int from, QVector<QCPGraphData> *out) const
{
    // The mirror case: from 25 searches samples 25 to 29, then takes buckets from 3 on.
    const int next = int((qint64(from) + envelopeStep - 1) / envelopeStep);
    appendExtremes(extremes(from, int(qMin<qint64>(size(), qint64(next) * envelopeStep))), out);
    for (int b = next; b < envelope.size(); ++b)
        appendExtremes(envelope.at(b), out);
}

QVector<QCPGraphData> HistoryCurve::points(double lower, double upper, int pixels) const
{
    QVector<QCPGraphData> out;
    const int n = size();
    if (n == 0)
        return out;
    pixels = qMax(1, pixels);
    const auto clampIndex = [n](double key) {
        if (!(key > 0)) // also NaN
            return 0;
        // Compared as doubles before the cast, since converting an out-of-range double to int is
        // undefined.
        return key >= double(n) ? n : int(key);
    };
    // The samples in view, first to end - 1, and one beyond each side.
    const int first = clampIndex(std::ceil(lower));
    const int end = clampIndex(std::floor(upper) + 1);
    const int from = qMax(0, first - 1);
    const int to = qMin(n, end + 1);
    // Up to two keys per pixel every sample is kept: 1000 keys over 500 pixels are exact, over 400
    // they go by columns. A zero span also lands here, so appendColumns() never divides by it.
    const bool exact = !((upper - lower) / pixels > 2); // also NaN
    out.reserve(2 * kEnvelopeBuckets + (exact ? to - from : 4 * pixels) + 8);
    appendPoint(0, &out);
    appendEnvelopeBefore(from, &out);
    appendPoint(from, &out);
    if (exact) {
        appendSamples(from, to, &out);
    } else {
        appendColumns(first, end, lower, upper, pixels, &out);
        if (end < n)
            appendPoint(end, &out);
    }
    appendEnvelopeFrom(to, &out);
    appendPoint(n - 1, &out);
    return out;
}
