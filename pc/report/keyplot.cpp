// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyplot.h"

#include <qcustomplot.h>

#include <cmath>

namespace keyplot {

// Turns channel values and key results into what a plot shows: curve points, shaded frames, level
// lines and bands. bucketFor sets how coarsely a long capture is drawn, and the same bucket can go
// to the curve functions and to shadeReportedFrames so that both resolve alike. channelCurve and
// channelPoints share bucketPoints and differ in the container they fill. The drawing functions
// create items on the given plot, which owns and deletes them.
QColor frequencyColor(int frequency)
{
    static const QColor colors[4] = {QColor(31, 119, 180), QColor(44, 160, 44), QColor(255, 127, 14),
                                     QColor(148, 103, 189)};
    // The mask keeps the index within the table: 5 gives entry 1.
    return colors[frequency & 3];
}

QPen channelPen(int frequency, bool decision)
{
    QColor color = frequencyColor(frequency);
    if (!decision)
        color.setAlpha(130);
    return QPen(color, 1.0);
}

QColor reportedShade()
{
    return QColor(214, 39, 40, 45);
}

qint64 bucketFor(qint64 frames, qint64 maxPoints)
{
    // A bucket can give two points, hence twice the frames, rounded up: 10000 frames at 6000
    // points give buckets of 4, so 2500 buckets and at most 5000 points. The result is at least 1,
    // which the loops over buckets need to advance.
    return frames > maxPoints ? (2 * frames + maxPoints - 1) / maxPoints : 1;
}

namespace {

// The points of channelCurve, handed to put(key, value) in order.
template <typename Put>
void bucketPoints(const tuning::ValueStore &values, qint64 n, int channel, int ref, qint64 bucket, qint64 first,
                  double *lowest, double *highest, Put put)
{
    // Buckets are counted from first, so a later start repeats the buckets of a whole draw only if
    // first is a multiple of bucket. The last bucket may be shorter.
    for (qint64 i = first; i < n; i += bucket) {
        const qint64 end = qMin(n, i + bucket);
        const tuning::Extremes e = tuning::extremesOf(values, channel, i, end);
        const int lo = e.lo, hi = e.hi;
        const qint64 loAt = e.loAt, hiAt = e.hiAt;
        // The earlier extreme goes first, which keeps the keys rising. When both fall on one
        // frame, as with a bucket of 1, a single point is put.
        const qint64 at = qMin(loAt, hiAt), then = qMax(loAt, hiAt);
        const int atV = at == loAt ? lo : hi, thenV = at == loAt ? hi : lo;
        put(double(at + 1), double(atV - ref));
        if (then != at)
            put(double(then + 1), double(thenV - ref));
        *lowest = qMin(*lowest, double(lo - ref));
        *highest = qMax(*highest, double(hi - ref));
    }
}

// A shade of frames at least a pixel wide, so a press of one frame is seen
// in a whole night's plot; narrower than a pixel, at full strength: a pale
// pixel column is lost among the curves.
class FrameShade : public QCPItemRect
{
public:
    using QCPItemRect::QCPItemRect;

protected:
    void draw(QCPPainter *painter) override
    {
        // Normalized because the corners can come out swapped in pixels, for instance on a
        // reversed axis.
        QRectF r = QRectF(topLeft->pixelPosition(), bottomRight->pixelPosition()).normalized();
        if (r.height() <= 0)
            return;
        const QRect clip = clipRect();
        if (r.right() < clip.left() || r.left() > clip.right() + 1)
            return;
        QColor color = mainBrush().color();
        if (r.width() < 1) {
            // Inside the rect, clear of its left axis line, when the frames
            // lie at its very edge.
            r.setLeft(qBound(double(clip.left() + 1), std::floor(r.center().x()), double(clip.right())));
            r.setWidth(1);
            // The usual shade's alpha of 45 becomes 180 here; the cap keeps stronger brushes
            // within 255.
            color.setAlpha(qMin(255, 4 * color.alpha()));
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawRect(r);
    }
};

int pointRoom(qint64 n, qint64 first, qint64 bucket)
{
    // Room for two points per bucket and for a cut-off last one: 10 frames in buckets of 4 reserve
    // 7, and the three buckets give at most 6. A first beyond n counts as no frames.
    return int(2 * (qMax<qint64>(0, n - first)) / bucket + 2);
}

} // namespace

void channelCurve(const tuning::ValueStore &values, qint64 n, int channel, int ref, qint64 bucket,
                  QVector<double> *keys, QVector<double> *out, double *lowest, double *highest, qint64 first)
{
    // The points are added to what keys and out already hold, whereas channelPoints empties its
    // vector first.
    keys->reserve(pointRoom(n, first, bucket));
    out->reserve(pointRoom(n, first, bucket));
    bucketPoints(values, n, channel, ref, bucket, first, lowest, highest, [&](double key, double value) {
        keys->append(key);
        out->append(value);
    });
}

void channelPoints(const tuning::ValueStore &values, qint64 n, int channel, int ref, qint64 bucket,
                   QVector<QCPGraphData> *points, double *lowest, double *highest, qint64 first)
{
    // Appended, not resized and overwritten: each point is built once.
    points->clear();
    points->reserve(pointRoom(n, first, bucket));
    bucketPoints(values, n, channel, ref, bucket, first, lowest, highest,
                 [points](double key, double value) { points->append(QCPGraphData(key, value)); });
}

QCPItemRect *shadeFrames(QCustomPlot *plot, QCPAxisRect *rect, qint64 first, qint64 last, double top, double bottom)
{
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    auto *shade = new FrameShade(plot);
    shade->setClipAxisRect(rect);
    shade->setLayer(QStringLiteral("background"));
    for (QCPItemPosition *p : {shade->topLeft, shade->bottomRight}) {
        p->setAxes(x, y);
        p->setAxisRect(rect);
        // Across, the shade is tied to frame numbers and moves with zooming; down, it is tied to
        // the rect's height, so it does not depend on the value range.
        p->setTypeX(QCPItemPosition::ptPlotCoords);
        p->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
    // Half a frame is added on both sides, so frame 5 alone covers 4.5 to 5.5 instead of having no
    // width.
    shade->topLeft->setCoords(double(first) - 0.5, top);
    shade->bottomRight->setCoords(double(last) + 0.5, bottom);
    shade->setPen(Qt::NoPen);
    shade->setBrush(reportedShade());
    return shade;
}

void shadeReportedFrames(QCustomPlot *plot, QCPAxisRect *rect, const std::vector<uint8_t> &results, int key,
                         qint64 bucket)
{
    const qint64 n = qint64(results.size());
    // key must be 0 to 7 to have a bit in a result byte; key 3 tests the value 8.
    const uint8_t bit = uint8_t(1u << key);
    const auto reported = [&](qint64 i) { return (results[size_t(i)] & bit) != 0; };
    for (qint64 i = 0; i < n;) {
        if (!reported(i)) {
            ++i;
            continue;
        }
        qint64 j = i; // one past the last reported frame of the shade
        // The scan goes on until bucket unreported frames follow j. With bucket 4 and indices 0, 3
        // and 9 reported, the first shade ends at j = 4 and index 9 gets its own. bucket must be
        // at least 1, or j would stay at i and the outer loop would not advance.
        for (qint64 k = i; k < n && k - j < bucket; ++k)
            if (reported(k))
                j = k + 1;
        // i counts from 0 and frames from 1, so i + 1 is the first frame, while j, one past the
        // last index, is already the last frame's number.
        shadeFrames(plot, rect, i + 1, j);
        i = j;
    }
}

QCPItemStraightLine *drawLevelLine(QCustomPlot *plot, QCPAxisRect *rect, double at, const QPen &pen)
{
    auto *line = new QCPItemStraightLine(plot);
    line->setClipAxisRect(rect);
    for (QCPItemPosition *p : {line->point1, line->point2}) {
        p->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        p->setAxisRect(rect);
    }
    // A straight line item runs on through both points, so the 0 and 1 only make it level and need
    // not be in view.
    line->point1->setCoords(0, at);
    line->point2->setCoords(1, at);
    line->setPen(pen);
    return line;
}

Level drawLevel(QCustomPlot *plot, QCPAxisRect *rect, double at, const QPen &pen, const QString &label)
{
    QCPItemStraightLine *line = drawLevelLine(plot, rect, at, pen);
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    auto *text = new QCPItemText(plot);
    text->setClipAxisRect(rect);
    text->position->setAxes(x, y);
    text->position->setAxisRect(rect);
    // Only the horizontal place is a ratio; the vertical one stays a plot value, so the label
    // follows its line when the value axis changes.
    text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    text->position->setCoords(0.005, at);
    text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    text->setText(label);
    text->setColor(pen.color());
    return {line, text};
}

QCPItemRect *drawSafeBand(QCustomPlot *plot, QCPAxisRect *rect, int lo, int hi)
{
    auto *band = new QCPItemRect(plot);
    band->setClipAxisRect(rect);
    for (QCPItemPosition *p : {band->topLeft, band->bottomRight}) {
        p->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        p->setAxisRect(rect);
        p->setTypeX(QCPItemPosition::ptAxisRectRatio);
        p->setTypeY(QCPItemPosition::ptPlotCoords);
    }
    // Differences count downwards from the reference: lo 20 and hi 35 give a band from -20 at the
    // top to -35 at the bottom.
    band->topLeft->setCoords(0.975, -double(lo));
    band->bottomRight->setCoords(1.0, -double(hi));
    band->setPen(QPen(QColor(0, 120, 60), 1.0));
    band->setBrush(QColor(0, 160, 80, 70));
    return band;
}

} // namespace keyplot
