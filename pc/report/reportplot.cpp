// SPDX-License-Identifier: GPL-3.0-or-later
#include "reportplot.h"

#include "keyplot.h"
#include "levellabels.h"
#include "spectrumplot.h"

#include "tuning/checktext.h"

#include <qcustomplot.h>

#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace report {

const char *const kLevelLabelName = "levelLabel";

namespace {

// More frames than this are drawn as the lowest and highest value of each
// of about half as many buckets, which looks the same at report width.
constexpr qint64 MaxPoints = 6000;

// A level across a key plot and the label it gets.
struct Level {
    double at = 0; // value - reference
    QPen pen;
    QString label;
};

// "reference - 30", "reference + 4", "reference".
QString relative(int delta)
{
    if (delta == 0)
        return QStringLiteral("reference");
    return QStringLiteral("reference %1 %2").arg(delta < 0 ? QLatin1Char('-') : QLatin1Char('+')).arg(qAbs(delta));
}

// The given and suggested trigger levels, and beside them the worst cases
// they must keep apart: the lowest quiet value and the highest value held
// inside a touch on the decision channels.
std::vector<Level> keyLevels(const Analysis &a, const KeyStats &ks)
{
    QStringList refs;
    int quiet = INT_MAX, touched = INT_MIN;
    for (const KeyChannelStats &cs : ks.channels) {
        const int ref = a.config.references[cs.frequency];
        refs << QStringLiteral("%1 %2").arg(frequencyName(cs.frequency)).arg(ref);
        if (cs.decision && cs.quietFrames > 0 && cs.quietMin >= 0)
            quiet = std::min(quiet, cs.quietMin - ref);
        if (cs.decision && cs.touchedFrames > 0 && cs.touchedMax >= 0)
            touched = std::max(touched, cs.touchedMax - ref);
    }
    std::vector<Level> levels;
    levels.push_back({0, QPen(Qt::darkGray, 1.2, Qt::DashLine),
                      QStringLiteral("reference (") + refs.join(QStringLiteral(", ")) + QLatin1Char(')')});
    levels.push_back({-double(ks.difference & 0xFF), QPen(QColor(214, 39, 40), 1.4, Qt::DashDotLine),
                      QStringLiteral("trigger: ") + relative(-(ks.difference & 0xFF))});
    if (ks.hasSuggestion && ks.suggested != ks.difference)
        levels.push_back({-double(ks.suggested), QPen(QColor(23, 190, 207), 1.2, Qt::DotLine),
                          QStringLiteral("suggested trigger: ") + relative(-ks.suggested)});
    if (quiet != INT_MAX)
        levels.push_back({double(quiet), QPen(QColor(0, 120, 60), 1.0, Qt::DotLine),
                          QStringLiteral("lowest quiet value: ") + relative(quiet)});
    if (touched != INT_MIN)
        levels.push_back({double(touched), QPen(QColor(120, 60, 160), 1.0, Qt::DotLine),
                          QStringLiteral("highest touched value: ") + relative(touched)});
    return levels;
}

// The labels at the left end of their levels, moved apart where levels lie
// close, with a short stroke to the level of any label that had to move.
// The axes must be laid out.
void labelLevels(QCustomPlot *plot, QCPAxisRect *rect, const std::vector<Level> &levels)
{
    QFont font = plot->font();
    font.setPixelSize(13);
    const QFontMetricsF metrics(font);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    QVector<double> rows;
    QVector<QSizeF> sizes;
    for (const Level &level : levels) {
        rows << y->coordToPixel(level.at);
        sizes << QSizeF(metrics.horizontalAdvance(level.label) + 2, metrics.height());
    }
    const QRect area = rect->rect();
    const QVector<QRectF> boxes = placeLabels(rows, sizes, area.left() + 8, area.top() + 1, area.bottom() - 1);
    for (size_t i = 0; i < levels.size(); ++i) {
        const QRectF &box = boxes[int(i)];
        auto *text = new QCPItemText(plot);
        text->setObjectName(QLatin1String(kLevelLabelName));
        text->setClipAxisRect(rect);
        text->position->setType(QCPItemPosition::ptAbsolute);
        text->position->setCoords(box.topLeft());
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setPadding(QMargins(1, 0, 1, 0));
        text->setFont(font);
        text->setText(levels[i].label);
        text->setColor(levels[i].pen.color());
        text->setBrush(QColor(255, 255, 255, 200));
        if (std::abs(box.bottom() - rows[int(i)]) > 2) {
            auto *stroke = new QCPItemLine(plot);
            stroke->setClipAxisRect(rect);
            stroke->start->setType(QCPItemPosition::ptAbsolute);
            stroke->end->setType(QCPItemPosition::ptAbsolute);
            stroke->start->setCoords(area.left() + 1, rows[int(i)]);
            stroke->end->setCoords(box.left(), box.center().y());
            stroke->setPen(QPen(levels[i].pen.color(), 1.0));
        }
    }
}

// The verdict at the top right of the key's plot.
void drawVerdict(QCustomPlot *plot, QCPAxisRect *rect, const KeyStats &ks)
{
    const KeyVerdict verdict = keyVerdict(ks);
    auto *text = new QCPItemText(plot);
    text->setClipAxisRect(rect);
    text->position->setAxisRect(rect);
    text->position->setType(QCPItemPosition::ptAxisRectRatio);
    text->position->setCoords(0.995, 0.02);
    text->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    QFont font = plot->font();
    font.setPixelSize(14);
    font.setBold(true);
    text->setFont(font);
    text->setText(verdict.text);
    text->setColor(verdict.pass ? QColor(0, 120, 60) : QColor(200, 20, 20));
    text->setBrush(QColor(255, 255, 255, 220));
    text->setPadding(QMargins(4, 2, 4, 2));
}

// The safe range of differences as a band at the right edge, beside the
// trigger line, with its extent and the key's drift under the verdict.
void drawSafeBand(QCustomPlot *plot, QCPAxisRect *rect, const KeyStats &ks)
{
    if (ks.safe.found())
        for (const auto &set : ks.safe.sets)
            keyplot::drawSafeBand(plot, rect, set.first, set.second);
    auto *text = new QCPItemText(plot);
    text->setClipAxisRect(rect);
    text->position->setAxisRect(rect);
    text->position->setType(QCPItemPosition::ptAxisRectRatio);
    text->position->setCoords(0.97, 0.14);
    text->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    QFont font = plot->font();
    font.setPixelSize(12);
    text->setFont(font);
    QString words = tuning::driftText(ks);
    if (ks.safe.found())
        words += QStringLiteral("\nsafe trigger (band at the right): %1 to %2").arg(relative(-ks.safe.lo), relative(-ks.safe.hi));
    if (ks.safe.sets.size() > 1)
        words += QStringLiteral(", clean in %1 intervals (one band each)").arg(ks.safe.sets.size());
    text->setText(words);
    text->setBrush(QColor(255, 255, 255, 220));
    text->setPadding(QMargins(4, 2, 4, 2));
}

// One key's channels relative to their reference levels, so the four
// frequencies share one axis and one trigger line. Returns its levels,
// labelled once the layout is known.
std::vector<Level> drawKey(QCustomPlot *plot, QCPAxisRect *rect, const Analysis &a, const KeyStats &ks, bool legend)
{
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    x->setLabel(QStringLiteral("frame"));
    y->setLabel(QStringLiteral("key %1: value - reference").arg(ks.key));
    const qint64 n = a.frames;
    const qint64 bucket = keyplot::bucketFor(n, MaxPoints);
    double lowest = 0, highest = 0;
    // The decision channels are drawn last, on top of the others.
    std::vector<KeyChannelStats> channels = ks.channels;
    std::stable_partition(channels.begin(), channels.end(), [](const KeyChannelStats &c) { return !c.decision; });
    for (const KeyChannelStats &cs : channels) {
        QCPGraph *g = plot->addGraph(x, y);
        g->setPen(keyplot::channelPen(cs.frequency, cs.decision));
        g->setName(QStringLiteral("%1%2").arg(frequencyName(cs.frequency), cs.decision ? QStringLiteral(" *") : QString()));
        QVector<double> keys, values;
        keyplot::channelCurve(a.values, n, cs.channel, a.config.references[cs.frequency], bucket, &keys, &values,
                              &lowest, &highest);
        g->setData(keys, values, true);
        if (!legend)
            g->removeFromLegend();
    }
    keyplot::shadeReportedFrames(plot, rect, a.results, ks.key, bucket);
    const std::vector<Level> levels = keyLevels(a, ks);
    for (const Level &level : levels) {
        keyplot::drawLevelLine(plot, rect, level.at, level.pen);
        lowest = std::min(lowest, level.at);
        highest = std::max(highest, level.at);
    }
    drawVerdict(plot, rect, ks);
    drawSafeBand(plot, rect, ks);
    if (ks.safe.found()) {
        lowest = std::min(lowest, -double(ks.safe.hi));
        highest = std::max(highest, -double(ks.safe.lo));
    }
    const double span = qMax(1.0, highest - lowest);
    y->setRange(lowest - 0.12 * span, highest + 0.12 * span);
    x->setRange(0.5, double(qMax<qint64>(n, 1)) + 0.5);
    return levels;
}

} // namespace

// What the configuration cannot do, a line a key under the title.
static QString configurationTitle(const Analysis &a)
{
    QString out;
    for (const QString &note : tuning::configurationLines(a))
        out += QLatin1Char('\n') + note;
    return out;
}

KeyVerdict keyVerdict(const KeyStats &ks)
{
    const KeyCheck &c = ks.check;
    KeyVerdict v;
    v.pass = c.clean();
    if (v.pass) {
        v.text = c.touches == 0   ? QStringLiteral("pass: no touch, no press")
                 : c.touches == 1 ? QStringLiteral("pass: 1 touch, reported once")
                                  : QStringLiteral("pass: %1 touches, each reported once").arg(c.touches);
        return v;
    }
    QStringList what;
    const auto add = [&](qint64 n, const char *one, const char *many) {
        if (n)
            what << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    add(c.stuck, "press held on through quiet frames: stuck", "presses held on through quiet frames: stuck");
    add(c.outside - c.stuck, "press outside the touches", "presses outside the touches");
    add(c.repeated, "touch reported more than once", "touches reported more than once");
    add(c.missed, "touch not reported", "touches not reported");
    add(c.missedJoint, "touch not reported beside another key", "touches not reported beside another key");
    add(c.missedAlone, "touch not reported: keys 4-7 only with one of keys 0-3",
        "touches not reported: keys 4-7 only with one of keys 0-3");
    add(c.brokeOther, "report of another key taken away", "reports of other keys taken away");
    add(c.shortPresses, "press shorter than the debounce", "presses shorter than the debounce");
    add(c.jointNone, "frame with two keys triggered, none reported", "frames with two keys triggered, none reported");
    v.text = QStringLiteral("FAIL: ") + what.join(QStringLiteral(", "));
    return v;
}

void drawReportPlots(QCustomPlot *plot, const QString &name, const Analysis &a, int width, int height)
{
    plot->plotLayout()->clear();
    auto *title = new QCPTextElement(plot,
                                     QFileInfo(name).fileName()
                                         + QStringLiteral(": %1 frames, %2 mode, %3 keys, %4; shaded: frames the "
                                                          "replay reports the key")
                                         .arg(a.frames)
                                         .arg(a.config.reliability ? QStringLiteral("reliability")
                                                                   : QStringLiteral("sensitivity"))
                                         .arg(a.config.keys)
                                         .arg(tuning::rateText(a.truth))
                                         + configurationTitle(a),
                                     QFont(QStringLiteral("sans"), 12, QFont::Bold));
    plot->plotLayout()->addElement(0, 0, title);
    std::vector<std::vector<Level>> levels;
    std::vector<QCPAxisRect *> rects;
    for (size_t k = 0; k < a.keys.size(); ++k) {
        auto *rect = new QCPAxisRect(plot);
        plot->plotLayout()->addElement(int(k) + 1, 0, rect);
        if (k == 0) {
            plot->legend = new QCPLegend;
            rect->insetLayout()->addElement(plot->legend, Qt::AlignRight | Qt::AlignBottom);
            plot->legend->setLayer(QStringLiteral("legend"));
            plot->legend->setVisible(true);
            plot->legend->setBrush(QColor(255, 255, 255, 220));
        }
        levels.push_back(drawKey(plot, rect, a, a.keys[k], k == 0));
        rects.push_back(rect);
    }
    if (a.spectra.size() == a.keys.size())
        addSpectrumColumn(plot, a.spectra, 1, 1);
    // The labels go where the levels are in pixels: lay the plots out at
    // the size they are drawn at first.
    plot->setViewport(QRect(0, 0, width, height));
    plot->plotLayout()->update(QCPLayoutElement::upPreparation);
    plot->plotLayout()->update(QCPLayoutElement::upMargins);
    plot->plotLayout()->update(QCPLayoutElement::upLayout);
    for (size_t k = 0; k < rects.size(); ++k)
        labelLevels(plot, rects[k], levels[k]);
}

} // namespace report
