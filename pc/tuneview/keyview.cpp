// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyview.h"

#include "decisionlanes.h"
#include "report/clockticker.h"
#include "report/keyplot.h"
#include "display/retexts.h"

#include <QCoreApplication>
#include <qcustomplot.h>

#include <QFontMetrics>
#include <QStaticText>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>

namespace tuneview {

namespace {

// A level label's texts: inside its key's plot, and beside a short one.
const char *const kLongText = "longText";
const char *const kShortText = "shortText";

const QPen ReferencePen(Qt::darkGray, 1.2, Qt::DashLine);
const QPen TriggerPen(QColor(214, 39, 40), 1.4, Qt::DashDotLine);

// The reference's label at the left, the trigger's at the right, so close
// levels keep their labels apart.
void placeLevel(const keyplot::Level &level, double at, const QString &label, bool right)
{
    level.line->point1->setCoords(0, at);
    level.line->point2->setCoords(1, at);
    level.label->position->setCoords(right ? 0.995 : 0.005, at);
    level.label->setPositionAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    level.label->setText(label);
    level.label->setBrush(QColor(255, 255, 255, 200));
}

// Pixels a level's label needs above or below its line.
int labelRoom(const keyplot::Level &level)
{
    return QFontMetrics(level.label->font()).height() + 6;
}

// The label over its line (above) or under it, outside the curves' band:
// on its own side where the rect has room for it, else on the other.
void turnLabel(const keyplot::Level &level, QCPAxis *y, bool above)
{
    const double at = y->coordToPixel(level.line->point1->coords().y());
    const QRect r = y->axisRect()->rect();
    const double room = above ? at - r.top() : r.bottom() - at;
    // The fit leaves labelRoom to the pixel, which the rects' rounding and
    // a later layout can take a pixel or two off: the label (its font's
    // height, labelRoom less 6) still fits there.
    if (room < labelRoom(level) - 3)
        above = !above;
    const Qt::Alignment x = level.label->positionAlignment() & Qt::AlignHorizontal_Mask;
    level.label->setPositionAlignment(x | (above ? Qt::AlignBottom : Qt::AlignTop));
}

// What a picture of a text depends on.
struct TextKey {
    QString text;
    QFont font;
    QColor colour;
    QPen pen;
    QBrush brush;
    int extra = 0;
    bool operator==(const TextKey &o) const
    {
        return text == o.text && font == o.font && colour == o.colour && pen == o.pen && brush == o.brush
            && extra == o.extra;
    }
};

// A picture of what paint draws at rect, made once while its key stays the
// same and then drawn as an image: a text laid out and drawn at every live
// redraw was much of its cost. Where a picture would not look the same (a
// printed or scaled plot) paint draws straight away.
class Picture
{
public:
    void draw(QCPPainter *painter, const QRect &rect, const TextKey &key, const std::function<void(QPainter *)> &paint)
    {
        QPaintDevice *device = painter->device();
        if (!device || device->devicePixelRatioF() != 1.0 || painter->modes().testFlag(QCPPainter::pmVectorized)
            || painter->modes().testFlag(QCPPainter::pmNoCaching) || painter->transform().type() > QTransform::TxTranslate) {
            paint(painter);
            return;
        }
        const bool smooth = painter->antialiasing();
        if (!(key == m_key) || rect.size() != m_image.size() || smooth != m_smooth) {
            m_key = key;
            m_smooth = smooth;
            m_image = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
            m_image.fill(Qt::transparent);
            QPainter p(&m_image);
            p.setRenderHints(painter->renderHints());
            p.setRenderHint(QPainter::Antialiasing, smooth);
            p.setFont(painter->font());
            p.translate(-rect.topLeft());
            paint(&p);
        }
        painter->drawImage(rect.topLeft(), m_image);
    }

private:
    TextKey m_key;
    bool m_smooth = false;
    QImage m_image;
};

// A channel's legend entry that measures its name once, not at every
// layout and draw: the live view lays out and draws its sixteen entries
// twenty-five times a second, and measuring their text was much of that.
class KeyLegendItem : public QCPPlottableLegendItem
{
public:
    using QCPPlottableLegendItem::QCPPlottableLegendItem;

protected:
    QSize minimumOuterSizeHint() const override
    {
        const QSize icon = mParentLegend->iconSize();
        const QRect text = textRect();
        return QSize(icon.width() + mParentLegend->iconTextPadding() + text.width() + mMargins.left() + mMargins.right(),
                     qMax(text.height(), icon.height()) + mMargins.top() + mMargins.bottom());
    }

    // As the plain entry draws a graph's (its pen across the icon), with the
    // measured name.
    void draw(QCPPainter *painter) override
    {
        auto *graph = qobject_cast<QCPGraph *>(mPlottable);
        if (!graph)
            return QCPPlottableLegendItem::draw(painter);
        painter->setFont(getFont());
        const QSize icon = mParentLegend->iconSize();
        const QRect text = textRect();
        // Where drawText puts the name in the row, left and centred.
        const int rowHeight = qMax(text.height(), icon.height());
        const QPoint corner = mRect.topLeft();
        const QRect whole(corner, QSize(icon.width() + mParentLegend->iconTextPadding() + text.width(), rowHeight));
        m_picture.draw(painter, whole,
                       TextKey {m_name, getFont(), getTextColor(), graph->pen(), QBrush(),
                                (icon.width() << 16) + mParentLegend->iconTextPadding()},
                       [&](QPainter *p) {
                           p->setPen(QPen(getTextColor()));
                           p->drawStaticText(QPointF(corner.x() + icon.width() + mParentLegend->iconTextPadding(),
                                                     corner.y() + (rowHeight - text.height()) / 2),
                                             m_static);
                           const QRectF iconRect(corner, icon);
                           p->save();
                           p->setClipRect(iconRect, Qt::IntersectClip);
                           p->setPen(graph->pen());
                           p->drawLine(QLineF(iconRect.left(), iconRect.center().y(), iconRect.right() + 5,
                                              iconRect.center().y()));
                           p->restore();
                       });
    }

private:
    QRect textRect() const
    {
        const QFont font = getFont();
        const int height = mParentLegend->iconSize().height();
        if (!mPlottable)
            return QRect();
        if (m_name != mPlottable->name() || m_font != font || m_height != height) {
            m_name = mPlottable->name();
            m_font = font;
            m_height = height;
            m_text = QFontMetrics(font).boundingRect(0, 0, 0, height, Qt::TextDontClip, m_name);
            m_static.setText(m_name);
            m_static.setTextFormat(Qt::PlainText);
            m_static.prepare(QTransform(), font);
        }
        return m_text;
    }

    // The name laid out once, drawn from its glyphs, and with the icon.
    mutable QStaticText m_static;
    Picture m_picture;
    mutable QString m_name;
    mutable QFont m_font;
    mutable int m_height = -1;
    mutable QRect m_text;
};

// The plot's paint buffer as an image, which ColumnGraph draws into. The
// lowest one is filled with the plot's own background where that is one
// colour, so it is copied to the screen, not blended onto the background.
class ImageBuffer : public QCPAbstractPaintBuffer
{
public:
    ImageBuffer(const QSize &size, double ratio, const QColor &background)
        : QCPAbstractPaintBuffer(size, ratio), m_background(background)
    {
        reallocateBuffer();
    }
    QCPPainter *startPainting() override { return new QCPPainter(&m_image); }
    void draw(QCPPainter *painter) const override
    {
        if (painter && painter->isActive())
            painter->drawImage(0, 0, m_image);
    }
    void clear(const QColor &color) override { m_image.fill(m_background.isValid() ? m_background : color); }
    bool opaque() const { return m_background.isValid(); }

protected:
    void reallocateBuffer() override
    {
        setInvalidated();
        m_image = QImage(mSize * mDevicePixelRatio,
                         m_background.isValid() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(mDevicePixelRatio);
    }

private:
    QColor m_background; // invalid: cleared as told
    QImage m_image;
};

// The key view's plot: its buffers images.
class KeyPlot : public QCustomPlot
{
public:
    explicit KeyPlot(QWidget *parent) : QCustomPlot(parent)
    {
        connect(this, &QCustomPlot::beforeReplot, this, [this] {
            const QBrush &brush = mBackgroundBrush;
            const QColor background = brush.style() == Qt::SolidPattern && brush.color().alpha() == 255
                    && mBackgroundPixmap.isNull()
                ? brush.color()
                : QColor();
            for (int i = 0; i < mPaintBuffers.size(); ++i) {
                const QColor wanted = i == 0 ? background : QColor();
                auto *buffer = dynamic_cast<ImageBuffer *>(mPaintBuffers[i].data());
                if (!buffer || buffer->opaque() != wanted.isValid())
                    mPaintBuffers[i].reset(new ImageBuffer(viewport().size(), mBufferDevicePixelRatio, wanted));
            }
        });
    }

protected:
    // An opaque lowest buffer covers the background: drawn alone.
    void paintEvent(QPaintEvent *event) override
    {
        auto *lowest = mPaintBuffers.isEmpty() ? nullptr : dynamic_cast<ImageBuffer *>(mPaintBuffers.first().data());
        if (!lowest || !lowest->opaque() || lowest->invalidated() || lowest->size() != viewport().size()
            || viewport() != rect())
            return QCustomPlot::paintEvent(event);
        QCPPainter painter(this);
        if (painter.isActive())
            for (const QSharedPointer<QCPAbstractPaintBuffer> &buffer : mPaintBuffers)
                buffer->draw(&painter);
    }
};

// A line drawn unsmoothed into an image one pixel column at a time: each
// column filled from the lowest to the highest pixel the line crosses in it,
// the pixels a line through every point covers, without building, mapping
// and stroking every segment.
class ColumnRaster
{
public:
    ColumnRaster(QImage *image, const QRect &clip, const QColor &pen)
        : m_bits(image->bits()), m_stride(image->bytesPerLine()), m_clip(clip),
          m_colour(qPremultiply(pen.rgba())), m_keep(255 - qAlpha(m_colour))
    {
    }

    // The line on to the point at pixel coordinates (x, y).
    void lineTo(double x, double y)
    {
        if (!m_drawing) {
            take(int(std::floor(x)), y, y);
        } else {
            const int from = int(std::floor(m_x)), to = int(std::floor(x));
            if (from == to || x <= m_x) {
                take(to, m_y, y);
            } else {
                // Across columns: the line's height at each column's edge.
                const double slope = (y - m_y) / (x - m_x);
                double a = m_y;
                for (int c = from; c < to; ++c) {
                    const double b = m_y + (c + 1 - m_x) * slope;
                    take(c, a, b);
                    a = b;
                }
                take(to, a, y);
            }
        }
        m_x = x;
        m_y = y;
        m_drawing = true;
    }

    // A gap in the line (and its end): the next point starts it again.
    void gap()
    {
        if (m_open)
            fill();
        m_open = m_drawing = false;
    }

private:
    // The rows a to b of column at, gathered until the line leaves it.
    void take(int at, double a, double b)
    {
        if (m_open && at == m_column) {
            m_top = qMin(m_top, qMin(a, b));
            m_bottom = qMax(m_bottom, qMax(a, b));
            return;
        }
        if (m_open)
            fill();
        m_column = at;
        m_top = qMin(a, b);
        m_bottom = qMax(a, b);
        m_open = true;
    }

    void fill()
    {
        if (m_column < m_clip.left() || m_column > m_clip.right())
            return;
        const int from = qMax(m_clip.top(), int(std::floor(m_top)));
        const int to = qMin(m_clip.bottom(), int(std::floor(m_bottom)));
        uchar *row = m_bits + from * m_stride + m_column * 4;
        for (int r = from; r <= to; ++r, row += m_stride) {
            auto *pixel = reinterpret_cast<QRgb *>(row);
            if (m_keep == 0) {
                *pixel = m_colour;
                continue;
            }
            // Source over: the pen's colour plus what lies under it less
            // the pen's share.
            const QRgb under = *pixel;
            uint rb = (under & 0xff00ff) * m_keep;
            rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
            uint ag = ((under >> 8) & 0xff00ff) * m_keep;
            ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
            *pixel = m_colour + (rb | ag);
        }
    }

    uchar *m_bits;
    qsizetype m_stride;
    QRect m_clip;
    QRgb m_colour;
    uint m_keep;
    double m_x = 0, m_y = 0; // the last point
    bool m_drawing = false;
    int m_column = 0; // the column gathered, its rows m_top … m_bottom
    double m_top = 0, m_bottom = 0;
    bool m_open = false;
};

// A channel's graph that draws its line with a ColumnRaster straight into
// the plot's image where it has more points in view than pixels across (the
// live view draws sixteen such curves twenty-five times a second).
// Elsewhere (smoothed, sparse, printed, another kind of axis) it draws as
// any graph.
class ColumnGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

protected:
    void draw(QCPPainter *painter) override
    {
        if (!drawColumns(painter))
            QCPGraph::draw(painter);
    }

private:
    // The image painter paints, where the line drawn into it in pixel
    // columns looks as the plot would draw it; else none.
    QImage *columnImage(QCPPainter *painter) const
    {
        QPaintDevice *device = painter->device();
        QCPAxis *x = keyAxis();
        QCPAxis *y = valueAxis();
        if (!device || device->devType() != QInternal::Image || !x || !y || painter->antialiasing()
            || painter->transform().type() != QTransform::TxNone || lineStyle() != lsLine || !scatterStyle().isNone()
            || brush().style() != Qt::NoBrush || selected() || channelFillGraph() || pen().style() != Qt::SolidLine
            || pen().widthF() > 1 || x->orientation() != Qt::Horizontal || x->scaleType() != QCPAxis::stLinear
            || y->scaleType() != QCPAxis::stLinear || x->rangeReversed() || y->rangeReversed()
            || x->range().size() <= 0 || y->range().size() <= 0 || x->axisRect()->rect().isEmpty())
            return nullptr;
        auto *image = static_cast<QImage *>(device);
        if ((image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
            || !qFuzzyCompare(image->devicePixelRatioF(), 1.0))
            return nullptr;
        return image;
    }

    bool drawColumns(QCPPainter *painter) const
    {
        QImage *image = columnImage(painter);
        if (!image)
            return false;
        const QCPRange keys = keyAxis()->range();
        const QCPRange values = valueAxis()->range();
        const QRect rect = keyAxis()->axisRect()->rect();
        const auto begin = data()->findBegin(keys.lower);
        const auto end = data()->findEnd(keys.upper);
        if (end - begin < rect.width())
            return false; // lines between points further apart than a pixel
        QRect clip = image->rect();
        if (painter->hasClipping())
            clip &= painter->clipBoundingRect().toAlignedRect();
        if (clip.isEmpty())
            return true;
        // The axes' own mapping of keys and values to pixels.
        const double kx = rect.width() / keys.size(), ky = rect.height() / values.size();
        const double x0 = rect.left() - keys.lower * kx, y0 = rect.bottom() + values.lower * ky;
        ColumnRaster line(image, clip, pen().color());
        for (auto it = begin; it != end; ++it) {
            const double x = x0 + it->key * kx, y = y0 - it->value * ky;
            if (std::isfinite(x) && std::isfinite(y))
                line.lineTo(x, y);
            else
                line.gap(); // as the plot leaves one
        }
        line.gap();
        return true;
    }
};

// A level's label that lays its text out once, not at every draw: the live
// view draws eight of them twenty-five times a second. Drawn as the plain
// item draws an unturned text.
class LevelLabel : public QCPItemText
{
public:
    using QCPItemText::QCPItemText;

protected:
    void draw(QCPPainter *painter) override
    {
        if (!qFuzzyIsNull(mRotation))
            return QCPItemText::draw(painter);
        const QFont font = mainFont();
        if (m_text != mText || m_font != font || m_alignment != mTextAlignment) {
            m_text = mText;
            m_font = font;
            m_alignment = mTextAlignment;
            m_bounds = QFontMetrics(font).boundingRect(0, 0, 0, 0, Qt::TextDontClip | mTextAlignment, mText);
            m_static.setText(mText);
            m_static.setTextFormat(Qt::PlainText);
            m_static.prepare(QTransform(), font);
        }
        const QPoint at = position->pixelPosition().toPoint();
        QRect textRect = m_bounds;
        QRect box = textRect.adjusted(-mPadding.left(), -mPadding.top(), mPadding.right(), mPadding.bottom());
        const QPoint corner = getTextDrawPoint(QPointF(0, 0), box, mPositionAlignment).toPoint();
        textRect.moveTopLeft(corner + QPoint(mPadding.left(), mPadding.top()));
        box.moveTopLeft(corner);
        const int pad = qCeil(mainPen().widthF());
        if (!box.adjusted(-pad, -pad, pad, pad).translated(at).intersects(clipRect()))
            return;
        painter->setFont(font);
        const QRect bounds = box.adjusted(-pad, -pad, pad + 1, pad + 1).translated(at);
        m_picture.draw(painter, bounds, TextKey {mText, font, mainColor(), mainPen(), mainBrush(), 0}, [&](QPainter *p) {
            p->save();
            p->translate(at);
            if ((mainBrush().style() != Qt::NoBrush && mainBrush().color().alpha() != 0)
                || (mainPen().style() != Qt::NoPen && mainPen().color().alpha() != 0)) {
                p->setPen(mainPen());
                p->setBrush(mainBrush());
                p->drawRect(box);
            }
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(mainColor()));
            p->drawStaticText(textRect.topLeft(), m_static);
            p->restore();
        });
    }

private:
    QString m_text;
    QFont m_font;
    Qt::Alignment m_alignment;
    QRect m_bounds;
    QStaticText m_static;
    Picture m_picture;
};

// A level of the key's rect as the report draws one, its label a LevelLabel.
keyplot::Level drawLevel(QCustomPlot *plot, QCPAxisRect *rect, const QPen &pen)
{
    keyplot::Level level;
    level.line = keyplot::drawLevelLine(plot, rect, 0, pen);
    auto *text = new LevelLabel(plot);
    text->setClipAxisRect(rect);
    text->position->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    text->position->setAxisRect(rect);
    text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    text->setColor(pen.color());
    level.label = text;
    return level;
}

// Frames from to to - 1 (from 0) of a channel less ref as a followed
// curve's points, keys frame numbers from 1: every frame where column is 1,
// else for each column of that many frames (the columns start at its
// multiples) its first frame, its lowest and its highest (the first of equal
// ones) in the order they come and its last, each key once, as the history
// curves draw a column.
void appendColumns(const tuning::ValueStore &values, int channel, int ref, qint64 from, qint64 to, qint64 column,
                   QVector<QCPGraphData> *out)
{
    if (column <= 1) {
        out->reserve(out->size() + int(qMax<qint64>(0, to - from)));
        for (qint64 j = from; j < to;) {
            qint64 count = 0;
            int stride = 1;
            const uint16_t *run = values.run(j, channel, &count, &stride);
            count = qMin(count, to - j);
            for (qint64 t = 0; t < count; ++t)
                out->append(QCPGraphData(double(j + t + 1), double(run[t * stride]) - ref));
            j += count;
        }
        return;
    }
    out->reserve(out->size() + 4 * int((to - from) / column + 2));
    for (qint64 start = from; start < to;) {
        const qint64 end = qMin(to, (start / column + 1) * column);
        const tuning::Extremes e = tuning::extremesOf(values, channel, start, end);
        const int lo = e.lo, hi = e.hi;
        const qint64 loAt = e.loAt, hiAt = e.hiAt;
        qint64 last = -1;
        const auto put = [&](qint64 at, int value) {
            if (at > last) {
                out->append(QCPGraphData(double(at + 1), double(value) - ref));
                last = at;
            }
        };
        put(start, values.at(start, channel));
        if (loAt <= hiAt) {
            put(loAt, lo);
            put(hiAt, hi);
        } else {
            put(hiAt, hi);
            put(loAt, lo);
        }
        put(end - 1, values.at(end - 1, channel));
        start = end;
    }
}

} // namespace

KeyView::KeyView(QWidget *parent) : QWidget(parent), m_plot(new KeyPlot(this))
{
    setObjectName(QStringLiteral("keyView"));
    m_plot->setObjectName(QStringLiteral("keyPlot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Nothing is drawn on the overlay: one paint buffer to clear and paint at
    // each of the live redraws instead of two.
    m_plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    m_lanes = new DecisionLanes(m_plot, this);
    // The labels' sides follow the ranges and the rects' sizes as this
    // replot lays them out.
    connect(m_plot, &QCustomPlot::afterLayout, this, [this] {
        // The curves' points for the frames this replot shows, at the
        // rects' width as laid out now.
        refillCurves();
        // Room beside the plots for short keys' labels: laid out again.
        if (placeBeside())
            m_plot->replot(QCustomPlot::rpQueuedReplot);
        // The least size follows the margins this layout found (the
        // window's layout keeps the one it asked for until told).
        if (m_leastFor != m_plot->size()) {
            m_leastFor = m_plot->size();
            const QSize least = static_cast<const QWidget *>(m_plot)->minimumSizeHint();
            if (least != m_leastSize) {
                m_leastSize = least;
                m_plot->updateGeometry();
            }
        }
        for (int k = 0; k < m_rects.size(); ++k)
            turnLabels(k);
        spaceFrameTicks();
    });
    m_config = tuning::TuneConfig::moduleDefaults();
    layoutKeys();
    retexts::onChange(this, [this] {
        placeLevels();
        m_plot->replot();
    });
}

QString KeyView::channelName(const tuning::TuneConfig &config, int channel)
{
    return QStringLiteral("K%1 %2").arg(config.channelKey(channel)).arg(tuning::frequencyName(config.channelFrequency(channel)));
}

void KeyView::setConfig(const tuning::TuneConfig &config)
{
    const bool relayout = config.keys != m_config.keys || config.reliability != m_config.reliability
        || (!config.reliability && config.frequency != m_config.frequency);
    m_config = config;
    if (relayout)
        layoutKeys();
    else
        placeLevels();
    m_plot->replot();
}

void KeyView::layoutKeys()
{
    m_lanes->clearLanes();
    m_plot->clearItems();
    m_plot->clearGraphs();
    m_followed = Followed();
    // New graphs, empty until the next setData: the summaries are kept.
    m_stored.shown = false;
    m_plot->plotLayout()->clear();
    m_rects.clear();
    m_legends.clear();
    m_graphs.clear();
    m_references.clear();
    m_triggers.clear();
    m_bands.clear();
    m_moreBands.clear();
    m_markItems.clear();
    m_hidden.resize(m_config.valuesPerFrame());
    m_graphs.resize(m_config.valuesPerFrame());
    m_spans.fill(Span(), m_config.valuesPerFrame());
    for (int k = 0; k < m_config.keys; ++k)
        addKey(k);
    // The keys share their frames: numbered under the last one only, which
    // leaves the others the height and spares a live redraw their labels.
    // Their plots line up, whatever their values' labels take.
    auto *sides = new QCPMarginGroup(m_plot);
    for (int k = 0; k < m_rects.size(); ++k) {
        m_rects[k]->setMarginGroup(QCP::msLeft | QCP::msRight, sides);
        // Eight keys within a 1280 x 800 screen: short keys show their
        // labels beside them, one over the other.
        m_rects[k]->setMinimumSize(50, 2 * QFontMetrics(m_references[k].label->font()).height() + 4);
        m_rects[k]->axis(QCPAxis::atBottom)->setTickLabels(k + 1 == m_rects.size());
    }
    placeBands();
    placeMarks();
    placeLevels();
    m_frames = 0;
    // The window's layout asks again how small the plot may be, and it is
    // measured again after the next layout.
    m_plot->updateGeometry();
    m_leastFor = QSize();
}

void KeyView::setSafeRanges(const std::vector<tuning::SafeRange> &ranges)
{
    if (ranges.empty() && m_safe.empty())
        return; // the live figures' every few seconds: nothing to redraw
    m_safe = ranges;
    placeBands();
    for (int k = 0; k < m_rects.size(); ++k)
        showLevels(k);
    m_plot->replot();
}

int KeyView::safeBandCount() const
{
    return int(std::count_if(m_bands.begin(), m_bands.end(), [](QCPItemRect *b) { return b != nullptr; }))
        + m_moreBands.size();
}

void KeyView::setTouchMarks(const QVector<QVector<QPair<qint64, qint64>>> &marks)
{
    if (marks == m_marks)
        return;
    m_marks = marks;
    placeMarks();
    m_plot->replot();
}

int KeyView::touchMarkCount(int key) const
{
    return key < m_marks.size() && key < m_rects.size() ? m_marks[key].size() : 0;
}

// A strip along the top of the key's rect over each named touch.
void KeyView::placeMarks()
{
    for (QCPItemRect *item : m_markItems)
        m_plot->removeItem(item);
    m_markItems.clear();
    for (int k = 0; k < m_rects.size() && k < m_marks.size(); ++k)
        for (const QPair<qint64, qint64> &m : m_marks[k]) {
            auto *item = new QCPItemRect(m_plot);
            item->setClipAxisRect(m_rects[k]);
            for (QCPItemPosition *p : {item->topLeft, item->bottomRight}) {
                p->setAxes(m_rects[k]->axis(QCPAxis::atBottom), m_rects[k]->axis(QCPAxis::atLeft));
                p->setAxisRect(m_rects[k]);
                p->setTypeX(QCPItemPosition::ptPlotCoords);
                p->setTypeY(QCPItemPosition::ptAxisRectRatio);
            }
            item->topLeft->setCoords(m.first - 0.5, 0.0);
            item->bottomRight->setCoords(m.second + 0.5, 0.05);
            item->setPen(QPen(QColor(30, 90, 200), 1.0));
            item->setBrush(QColor(30, 90, 200, 120));
            item->setSelectable(false);
            m_markItems.append(item);
        }
}

void KeyView::placeBands()
{
    for (QCPItemRect *band : m_bands)
        if (band)
            m_plot->removeItem(band);
    for (QCPItemRect *band : m_moreBands)
        m_plot->removeItem(band);
    m_moreBands.clear();
    m_bands.fill(nullptr, m_rects.size());
    for (int k = 0; k < m_rects.size() && k < int(m_safe.size()); ++k) {
        const tuning::SafeRange &safe = m_safe[size_t(k)];
        if (!safe.found())
            continue;
        m_bands[k] = keyplot::drawSafeBand(m_plot, m_rects[k], safe.lo, safe.hi);
        // The clean values are not always one interval: each other one its
        // own band, so green is exactly where a replay was clean.
        for (const auto &set : safe.sets)
            if (set.first != safe.lo)
                m_moreBands.append(keyplot::drawSafeBand(m_plot, m_rects[k], set.first, set.second));
    }
}

// The key's rect, its channels' graphs with a legend of their names beside
// the rect (inside it would cover curves wherever the data lies), its levels
// and its lane.
void KeyView::addKey(int key)
{
    auto *rect = new QCPAxisRect(m_plot);
    m_plot->plotLayout()->addElement(key, 0, rect);
    rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    rect->setRangeZoom(Qt::Horizontal);
    rect->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("K%1").arg(key));
    if (m_ticker)
        rect->axis(QCPAxis::atBottom)->setTicker(m_ticker);
    connect(rect->axis(QCPAxis::atBottom), QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged), this,
            &KeyView::syncFrames);
    auto *legend = new QCPLegend;
    m_plot->plotLayout()->addElement(key, 1, legend);
    m_plot->plotLayout()->setColumnStretchFactor(1, 0.001);
    legend->setLayer(QStringLiteral("legend"));
    // Two rows: a key's four channels stay within a short rect's height.
    legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
    legend->setWrap(2);
    legend->setRowSpacing(0);
    QFont small = legend->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    legend->setFont(small);
    legend->setIconSize(14, 8);
    legend->setBorderPen(Qt::NoPen);
    // Unfilled: the frame axis's last label, centred on the rect's right
    // edge, reaches into the legend's column and stays readable.
    legend->setBrush(Qt::NoBrush);
    legend->setMargins(QMargins(4, 2, 2, 2));
    m_legends.append(legend);
    const std::vector<int> decision = m_config.decisionChannels(key);
    const auto decides = [&](int channel) {
        return std::find(decision.begin(), decision.end(), channel) != decision.end();
    };
    // The decision channels are added last, so they lie on top.
    std::vector<int> channels;
    for (int j = 0; j < (m_config.reliability ? 4 : 1); ++j)
        channels.push_back(m_config.reliability ? 4 * key + j : key);
    std::stable_partition(channels.begin(), channels.end(), [&](int c) { return !decides(c); });
    for (int channel : channels) {
        QCPGraph *g = new ColumnGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        g->setPen(keyplot::channelPen(m_config.channelFrequency(channel), decides(channel)));
        g->setName(channelName(m_config, channel) + (decides(channel) ? QStringLiteral(" *") : QString()));
        g->setVisible(!m_hidden[channel]);
        g->removeFromLegend();
        legend->addItem(new KeyLegendItem(legend, g));
        m_graphs[channel] = g;
    }
    m_references.append(drawLevel(m_plot, rect, ReferencePen));
    m_triggers.append(drawLevel(m_plot, rect, TriggerPen));
    m_rects.append(rect);
    m_lanes->setLane(key, rect);
}

// Reference at 0 and the trigger level at minus the key's difference (the
// module keeps 8 bits of it), labelled with the levels in counts.
void KeyView::placeLevels()
{
    for (int k = 0; k < m_rects.size(); ++k) {
        const int dif = m_config.differences[k] & 0xFF;
        QStringList refs;
        for (int channel : m_config.decisionChannels(k))
            refs << QStringLiteral("%1 %2").arg(tuning::frequencyName(m_config.channelFrequency(channel)))
                        .arg(m_config.references[m_config.channelFrequency(channel)]);
        placeLevel(m_references[k], 0, QCoreApplication::translate("KeyView", "参考 (") + refs.join(QStringLiteral(", ")) + QLatin1Char(')'),
                   false);
        placeLevel(m_triggers[k], -dif, QCoreApplication::translate("KeyView", "触发 = 参考 - %1").arg(dif), true);
        // Beside a short key, where the plots give up their width for them:
        // the words alone (the panel has the levels).
        m_references[k].label->setProperty(kShortText, QCoreApplication::translate("KeyView", "参考"));
        m_references[k].label->setProperty(kLongText, m_references[k].label->text());
        m_triggers[k].label->setProperty(kShortText, QCoreApplication::translate("KeyView", "触发 -%1").arg(dif));
        m_triggers[k].label->setProperty(kLongText, m_triggers[k].label->text());
        showLevels(k);
    }
}

// A range that leaves out the reference or the trigger level (a deeper
// difference than the curves reach) widened to take it in.
void KeyView::showLevels(int key)
{
    QCPAxis *y = m_rects[key]->axis(QCPAxis::atLeft);
    // The deepest of the trigger level and the safe band's far edge.
    double trigger = -double(m_config.differences[key] & 0xFF);
    if (m_bands.value(key))
        trigger = qMin(trigger, -double(m_safe[size_t(key)].hi));
    const QCPRange r = y->range();
    const double margin = qMax(1.0, 0.08 * (qMax(r.upper, 0.0) - qMin(r.lower, trigger)));
    const double lower = trigger - margin < r.lower ? trigger - margin : r.lower;
    const double upper = margin > r.upper ? margin : r.upper;
    if (lower != r.lower || upper != r.upper)
        y->setRange(lower, upper);
}

// A key's labels over and under their lines where its rect has room for
// them, clear of a safe band; beside a key too short for that, at its rect's
// right, the reference's at the top, the trigger's at the bottom, in room
// the rects keep there (placeBeside).
void KeyView::turnLabels(int key)
{
    if (key >= m_references.size() || key >= m_triggers.size())
        return;
    QCPAxisRect *rect = m_rects[key];
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    const bool beside = isShort(key);
    for (const keyplot::Level *level : {&m_references[key], &m_triggers[key]}) {
        const bool reference = level == &m_references[key];
        QCPItemText *label = level->label;
        QCPItemPosition *at = label->position;
        label->setClipToAxisRect(!beside);
        label->setText(label->property(beside ? kShortText : kLongText).toString());
        if (beside) {
            at->setTypeY(QCPItemPosition::ptAxisRectRatio);
            at->setCoords(1.0, reference ? 0.0 : 1.0);
            label->setPositionAlignment(Qt::AlignLeft | (reference ? Qt::AlignTop : Qt::AlignBottom));
            label->setPadding(QMargins(kBesideGap, 0, 0, 0));
            continue;
        }
        at->setTypeY(QCPItemPosition::ptPlotCoords);
        at->setCoords(reference ? 0.005 : (m_bands.value(key) ? 0.97 : 0.995), level->line->point1->coords().y());
        label->setPadding(QMargins());
        label->setPositionAlignment((reference ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop);
        turnLabel(*level, y, reference);
    }
}

bool KeyView::isShort(int key) const
{
    return m_rects[key]->height() <= 3 * labelRoom(m_references[key]);
}

// Room at the rects' right for the labels of keys too short for them, none
// where every key has room inside; true when it changed.
bool KeyView::placeBeside()
{
    int room = 0;
    for (int k = 0; k < m_rects.size() && k < m_references.size(); ++k)
        if (isShort(k))
            for (const keyplot::Level *level : {&m_references[k], &m_triggers[k]})
                room = qMax(room, QFontMetrics(level->label->font())
                                          .horizontalAdvance(level->label->property(kShortText).toString())
                                      + kBesideGap + 4);
    bool changed = false;
    for (QCPAxisRect *rect : m_rects)
        if (rect->minimumMargins().right() != room) {
            rect->setMinimumMargins(QMargins(0, 0, room, 0));
            changed = true;
        }
    return changed;
}

// As many frame ticks as the rects' width holds with a label's width of
// room between labels: a key's rect is narrower than today's plot, and long
// frame numbers at its tick count would run into each other; as many value
// ticks as each rect's height holds. The ticks of
// this replot are laid out already, so a new count replots once more.
void KeyView::spaceFrameTicks()
{
    if (m_rects.isEmpty())
        return;
    QCPAxis *x = m_rects[0]->axis(QCPAxis::atBottom);
    const double widest = qMax(qAbs(x->range().lower), qAbs(x->range().upper));
    // Clock-time ticks are as wide as a time to the millisecond.
    const QString label = x->ticker().dynamicCast<report::ClockTicker>()
                              ? QStringLiteral("00:00:00.000")
                              : QString(QString::number(std::llround(qMin(widest, 1e15))).size() + 1, QLatin1Char('0'));
    const int room = 2 * QFontMetrics(x->tickLabelFont()).horizontalAdvance(label);
    const int count = qBound(2, m_rects[0]->width() / qMax(1, room), 5);
    bool changed = false;
    for (QCPAxisRect *rect : m_rects) {
        const QSharedPointer<QCPAxisTicker> ticker = rect->axis(QCPAxis::atBottom)->ticker();
        if (ticker->tickCount() != count) {
            ticker->setTickCount(count);
            changed = true;
        }
        // The values' ticks two labels' height apart: a short key's would
        // run into each other.
        QCPAxis *y = rect->axis(QCPAxis::atLeft);
        const int rows = qBound(2, rect->height() / qMax(1, 2 * QFontMetrics(y->tickLabelFont()).height()), 5);
        if (y->ticker()->tickCount() != rows) {
            y->ticker()->setTickCount(rows);
            changed = true;
        }
    }
    if (changed)
        m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void KeyView::setFrameTicker(const QSharedPointer<QCPAxisTicker> &ticker)
{
    m_ticker = ticker;
    for (QCPAxisRect *rect : m_rects)
        rect->axis(QCPAxis::atBottom)->setTicker(ticker);
}

void KeyView::setData(const tuning::ValueStore &values, qint64 frames, bool replot, qint64 first)
{
    m_followed = Followed();
    m_frames = qMin(frames, values.frames());
    first = qBound<qint64>(0, first, m_frames);
    Stored &s = m_stored;
    const int channels = qMin(m_graphs.size(), values.channels());
    const int count = int(qMin<qint64>(m_frames - first, std::numeric_limits<int>::max()));
    const bool grows = s.store == &values && s.lineage == values.lineage() && s.first == first
        && int(s.curves.size()) == channels && (s.curves.empty() || s.curves[0]->size() <= count);
    if (!grows)
        s.curves.clear();
    for (int c = 0; c < channels; ++c) {
        const StoreChannel series {&values, c, first, count};
        if (grows)
            s.curves[size_t(c)]->extend(series);
        else
            s.curves.push_back(std::make_unique<StoreCurve>(series));
        const int ref = m_config.references[m_config.channelFrequency(c)];
        quint16 lo = 0, hi = 0;
        const bool known = s.curves[size_t(c)]->span(0, count, &lo, &hi);
        m_spans[c] = {double(lo) - ref, double(hi) - ref, known};
    }
    s.store = &values;
    s.lineage = values.lineage();
    s.first = first;
    s.shown = true;
    s.pixels = 0; // filled again, now and at the replot
    refillCurves();
    if (replot)
        m_plot->replot();
}

void KeyView::refillCurves()
{
    Stored &s = m_stored;
    if (!s.shown || m_rects.isEmpty())
        return;
    if (!s.store || s.store->lineage() != s.lineage
        || (!s.curves.empty() && s.store->frames() < s.first + s.curves[0]->size())) {
        // The store was reset or refilled since: its frames are not those
        // summarised, and nothing is drawn until the next setData.
        s = Stored();
        for (QCPGraph *g : m_graphs)
            g->data()->clear();
        return;
    }
    const QCPRange keys = m_rects[0]->axis(QCPAxis::atBottom)->range();
    const int pixels = qMax(1, m_rects[0]->width());
    const QVector<int> refs = channelRefs(int(s.curves.size()));
    if (keys == s.keys && pixels == s.pixels && refs == s.refs)
        return;
    s.keys = keys;
    s.pixels = pixels;
    s.refs = refs;
    // The curves count samples from 0 at frame first + 1.
    const double shift = double(s.first) + 1;
    for (int c = 0; c < int(s.curves.size()); ++c) {
        QVector<QCPGraphData> points = s.curves[size_t(c)]->points(keys.lower - shift, keys.upper - shift, pixels);
        for (QCPGraphData &p : points) {
            p.key += shift;
            p.value -= refs[c];
        }
        m_graphs[c]->data()->set(points, true);
    }
}

QVector<int> KeyView::channelRefs(int channels) const
{
    QVector<int> refs;
    for (int c = 0; c < m_graphs.size() && c < channels; ++c)
        refs.append(m_config.references[m_config.channelFrequency(c)]);
    return refs;
}

QCPRange KeyView::followRange(qint64 frames, double span, qint64 *column) const
{
    const int pixels = qMax(1, m_rects.isEmpty() ? 1 : m_rects[0]->width());
    const double perColumn = span / pixels;
    qint64 each = perColumn > 2 ? qMax<qint64>(2, std::llround(perColumn)) : 1;
    // The frames a column as last time while the span about holds them: the
    // rate a live span is reckoned from wavers, and another count draws the
    // curves whole.
    if (m_followed.column > 2 && std::abs(perColumn - double(m_followed.column)) < 0.75)
        each = m_followed.column;
    if (each <= 2) {
        // Two frames a column at most: each drawn.
        *column = 1;
        const double shown = each == 2 ? 2.0 * pixels : span;
        return QCPRange(double(frames) + 0.5 - shown, double(frames) + 0.5);
    }
    // Whole columns on the grid of each frames, the newest frame in the
    // last one: a column's frames are the same at every redraw.
    *column = each;
    const qint64 last = (frames + each - 1) / each;
    const double lower = double((last - pixels) * each) + 0.5;
    return QCPRange(lower, lower + double(each) * pixels);
}

QCPRange KeyView::follow(const tuning::ValueStore &values, qint64 frames, double span)
{
    frames = qMin(frames, values.frames());
    qint64 column = 1;
    const QCPRange range = followRange(frames, span, &column);
    // From the frame before the view (from 0), so the curves run to the
    // rects' left edge.
    const qint64 from = qBound<qint64>(0, qint64(std::ceil(range.lower)) - 2, frames);
    const QVector<int> refs = channelRefs(values.channels());
    Followed &f = m_followed;
    m_frames = frames;
    // The columns below are the graphs' points now; the summaries are kept
    // for the next setData.
    m_stored.shown = false;
    const bool whole = f.store != &values || f.lineage != values.lineage() || f.column != column || f.refs != refs
        || frames < f.done || from < f.from || from > f.done;
    // A whole draw starts at the frame before the view, alone unless it
    // begins a column, then whole columns.
    qint64 start = from;
    if (whole && column > 1 && from % column != 0)
        start = from + 1;
    QVector<QCPGraphData> points;
    for (int c = 0; c < refs.size(); ++c) {
        QSharedPointer<QCPGraphDataContainer> stored = m_graphs[c]->data();
        points.clear();
        if (whole) {
            if (start != from)
                points.append(QCPGraphData(double(from + 1), double(values.at(from, c)) - refs[c]));
            appendColumns(values, c, refs[c], start, frames, column, &points);
            stored->set(points, true);
        } else {
            // Keys are frame numbers from 1: the whole columns' points end
            // at done, the part-filled one's lie beyond it.
            stored->removeAfter(double(f.done) + 0.5);
            appendColumns(values, c, refs[c], f.done, frames, column, &points);
            stored->add(points, true);
            stored->removeBefore(double(from) + 1);
        }
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const QCPGraphData &p : *stored) {
            lo = qMin(lo, p.value);
            hi = qMax(hi, p.value);
        }
        m_spans[c] = {lo, hi, !stored->isEmpty()};
    }
    const qint64 since = whole ? start : f.done;
    f = {&values, values.lineage(), column, from, since + (frames - since) / column * column, refs};
    return range;
}

void KeyView::setChannelVisible(int channel, bool visible)
{
    if (channel < 0 || channel >= m_hidden.size())
        return;
    m_hidden[channel] = !visible;
    m_graphs[channel]->setVisible(visible);
    m_plot->replot();
}

void KeyView::fit(bool replot)
{
    const int perKey = m_config.reliability ? 4 : 1;
    for (int k = 0; k < m_rects.size(); ++k) {
        // The reference at 0 and the trigger level are always in sight (and
        // a safe band).
        QCPRange range(-double(m_config.differences[k] & 0xFF), 0);
        for (int j = 0; j < perKey; ++j) {
            const int c = k * perKey + j;
            QCPGraph *g = m_graphs[c];
            const Span span = m_spans.value(c);
            bool ok = span.known;
            const QCPRange r = ok ? QCPRange(span.lowest, span.highest) : g->getValueRange(ok);
            if (!g->visible() || !ok)
                continue;
            range = QCPRange(qMin(range.lower, r.lower), qMax(range.upper, r.upper));
        }
        if (m_bands.value(k)) // the safe band whole, too
            range.expand(-double(m_safe[size_t(k)].hi));
        // Room for the reference's label over it and the trigger's under it.
        const double margin = qMax(1.0, 0.08 * range.size());
        const int height = m_rects[k]->height();
        const double room = height > 3 * labelRoom(m_references[k])
                                ? range.size() * labelRoom(m_references[k]) / (height - 2.0 * labelRoom(m_references[k]))
                                : margin;
        m_rects[k]->axis(QCPAxis::atLeft)->setRange(qMin(range.lower - margin, -double(m_config.differences[k] & 0xFF) - room),
                                                    qMax(range.upper + margin, room));
        m_rects[k]->axis(QCPAxis::atBottom)->setRange(0.5, double(qMax<qint64>(m_frames, 1)) + 0.5);
    }
    if (replot)
        m_plot->replot();
}

// The keys' rects show the same frames.
void KeyView::syncFrames(const QCPRange &range)
{
    for (QCPAxisRect *rect : m_rects)
        if (rect->axis(QCPAxis::atBottom)->range() != range)
            rect->axis(QCPAxis::atBottom)->setRange(range);
}

} // namespace tuneview
