// SPDX-License-Identifier: GPL-3.0-or-later
#include "reportplot.h"

#include "clockticker.h"
#include "keyplot.h"
#include "levellabels.h"
#include "spectrumplot.h"

#include "tuning/checktext.h"

#include <qcustomplot.h>

#include <QDate>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <climits>

namespace report {

// Set on the labels made in labelLevels but not on the verdict or drift texts, so a search by this
// name tells the level labels from the plot's other text items.
const char *const kLevelLabelName = "levelLabel";

namespace {

// More frames than this are drawn as the lowest and highest value of each
// of about half as many buckets, which looks the same at report width.
constexpr qint64 kMaxPoints = 6000;

// A level across a key plot and the label it gets.
struct Level {
    double at = 0; // value - reference
    // Its colour is reused for the label and for the stroke that joins a moved label to its line.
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
    // The start values double as "nothing found": if no decision channel contributes, they stay as
    // they are and the matching line is left out below.
    int quiet = INT_MAX, touched = INT_MIN;
    for (const KeyChannelStats &cs : ks.channels) {
        const int ref = a.config.references[cs.frequency];
        refs << QStringLiteral("%1 %2").arg(frequencyName(cs.frequency)).arg(ref);
        // Each channel is measured against its own reference before comparing. With references 500
        // and 400 and quiet minima 480 and 390, the offsets are -20 and -10, and -20 is kept as
        // the worst case. Channels without quiet frames or with a negative minimum are passed
        // over.
        if (cs.decision && cs.quietFrames > 0 && cs.quietMin >= 0)
            quiet = std::min(quiet, cs.quietMin - ref);
        // The mirror case keeps the largest offset: touched maxima 450 and 370 on those references
        // give -50 and -30, and -30 is kept.
        if (cs.decision && cs.touchedFrames > 0 && cs.touchedMax >= 0)
            touched = std::max(touched, cs.touchedMax - ref);
    }
    std::vector<Level> levels;
    levels.push_back({0, QPen(Qt::darkGray, 1.2, Qt::DashLine),
                      QStringLiteral("reference (") + refs.join(QStringLiteral(", ")) + QLatin1Char(')')});
    // The low eight bits of the difference are what is drawn and written, so 286 (0x11E) would
    // appear as 30. The sign turns because a difference counts downwards from the reference.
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

QFont levelFont(const QCustomPlot *plot)
{
    QFont font = plot->font();
    font.setPixelSize(13);
    return font;
}

QFont verdictFont(const QCustomPlot *plot)
{
    QFont font = plot->font();
    font.setPixelSize(14);
    font.setBold(true);
    return font;
}

QFont noteFont(const QCustomPlot *plot)
{
    QFont font = plot->font();
    font.setPixelSize(12);
    return font;
}

// Room beside a plot for its level labels.
int labelColumn(const QCustomPlot *plot, const std::vector<std::vector<Level>> &levels)
{
    const QFontMetrics metrics(levelFont(plot));
    int widest = 0;
    for (const std::vector<Level> &key : levels)
        for (const Level &level : key)
            widest = std::max(widest, metrics.horizontalAdvance(level.label));
    return widest + 2 + 16;
}

// The labels beside the plot's right edge, outside it so that they cover
// neither the curves nor the safe band, each level's at its height, moved
// apart where levels lie close, with a short stroke from the level's end to
// any label that had to move. The axes must be laid out.
void labelLevels(QCustomPlot *plot, QCPAxisRect *rect, const std::vector<Level> &levels)
{
    const QFont font = levelFont(plot);
    const QFontMetricsF metrics(font);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    QVector<double> rows, wanted;
    QVector<QSizeF> sizes;
    for (const Level &level : levels) {
        rows << y->coordToPixel(level.at);
        wanted << rows.last() + metrics.height() / 2;
        sizes << QSizeF(metrics.horizontalAdvance(level.label) + 2, metrics.height());
    }
    const QRect area = rect->rect();
    const QVector<QRectF> boxes = placeLabels(wanted, sizes, area.right() + 12, area.top() - 4, area.bottom() + 4);
    for (size_t i = 0; i < levels.size(); ++i) {
        const QRectF &box = boxes[int(i)];
        auto *text = new QCPItemText(plot);
        text->setObjectName(QLatin1String(kLevelLabelName));
        text->setClipToAxisRect(false);
        text->position->setType(QCPItemPosition::ptAbsolute);
        text->position->setCoords(box.topLeft());
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setPadding(QMargins(1, 0, 1, 0));
        text->setFont(font);
        text->setText(levels[i].label);
        text->setColor(levels[i].pen.color());
        auto *stroke = new QCPItemLine(plot);
        stroke->setClipToAxisRect(false);
        stroke->start->setType(QCPItemPosition::ptAbsolute);
        stroke->end->setType(QCPItemPosition::ptAbsolute);
        stroke->start->setCoords(area.right() + 1, rows[int(i)]);
        stroke->end->setCoords(box.left() - 1, box.center().y());
        stroke->setPen(QPen(levels[i].pen.color(), 1.0));
    }
}

// The key's verdict, and its drift and safe range, in the strip above its
// plot: "FAIL" on the left, the notes on the right of the same line or, where
// both do not fit, on a line of their own under it.
struct KeyHeader {
    QString verdict;
    bool pass = true;
    QString note;
};

KeyHeader keyHeader(const KeyStats &ks)
{
    const KeyVerdict v = keyVerdict(ks);
    KeyHeader h {v.text, v.pass, tuning::driftText(ks)};
    h.note.replace(QLatin1Char('\n'), QStringLiteral("; "));
    if (ks.safe.found())
        h.note += QStringLiteral("; safe trigger (band at the right): %1 to %2").arg(relative(-ks.safe.lo), relative(-ks.safe.hi));
    if (ks.safe.sets.size() > 1)
        h.note += QStringLiteral(", clean in %1 intervals (one band each)").arg(ks.safe.sets.size());
    return h;
}

// text broken at spaces into lines no wider than width, where it can be.
QString wrapped(const QString &text, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    for (const QString &word : text.split(QLatin1Char(' '))) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= width)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    return lines.join(QLatin1Char('\n'));
}

// The header laid out above a plot width pixels wide: the verdict in as
// many lines as it needs, the notes at the right of its line where both
// fit, else under it.
struct HeaderLayout {
    QString verdict, note;
    bool beside = false;
    int verdictHeight = 0;
    int height = 0;
};

// The size text takes as a text item draws it.
QSize drawnSize(const QFontMetrics &metrics, const QString &text)
{
    return metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignLeft, text).size();
}

HeaderLayout layOutHeader(const QCustomPlot *plot, const KeyHeader &h, int width)
{
    const QFontMetrics verdict(verdictFont(plot)), note(noteFont(plot));
    HeaderLayout l;
    l.verdict = wrapped(h.verdict, verdict, width);
    const QSize v = drawnSize(verdict, l.verdict);
    l.beside = !l.verdict.contains(QLatin1Char('\n')) && v.width() + drawnSize(note, h.note).width() + 40 <= width;
    l.note = l.beside ? h.note : wrapped(h.note, note, width);
    l.verdictHeight = v.height() + 4; // its padding
    l.height = l.verdictHeight + (l.beside ? 0 : drawnSize(note, l.note).height() + 2) + 4;
    return l;
}

void drawHeader(QCustomPlot *plot, QCPAxisRect *rect, const KeyHeader &h)
{
    const QRect area = rect->rect();
    const QFontMetrics verdictMetrics(verdictFont(plot)), noteMetrics(noteFont(plot));
    const HeaderLayout l = layOutHeader(plot, h, area.width());
    const int top = area.top() - l.height;
    auto *verdict = new QCPItemText(plot);
    verdict->setClipToAxisRect(false);
    verdict->position->setType(QCPItemPosition::ptAbsolute);
    verdict->position->setCoords(area.left(), top);
    verdict->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    verdict->setTextAlignment(Qt::AlignLeft);
    verdict->setFont(verdictFont(plot));
    verdict->setText(l.verdict);
    verdict->setColor(h.pass ? QColor(0, 120, 60) : QColor(200, 20, 20));
    verdict->setPadding(QMargins(0, 2, 0, 2));
    auto *note = new QCPItemText(plot);
    note->setClipToAxisRect(false);
    note->position->setType(QCPItemPosition::ptAbsolute);
    note->setTextAlignment(Qt::AlignLeft);
    if (l.beside) {
        // On the verdict's baseline.
        note->position->setCoords(area.right(), top);
        note->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
        note->setPadding(QMargins(0, 2 + verdictMetrics.ascent() - noteMetrics.ascent(), 0, 0));
    } else {
        note->position->setCoords(area.left(), top + l.verdictHeight + 2);
        note->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    note->setFont(noteFont(plot));
    note->setText(l.note);
}

// One key's channels relative to their reference levels, so the four
// frequencies share one axis and one trigger line. Returns its levels,
// labelled once the layout is known.
std::vector<Level> drawKey(QCustomPlot *plot, QCPAxisRect *rect, const Analysis &a, const KeyStats &ks, bool legend)
{
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    QSharedPointer<ClockTicker> clock(new ClockTicker(a.times));
    if (clock->stamped()) {
        x->setTicker(clock);
        x->setLabel(QStringLiteral("time (the frames' stamps)"));
    } else {
        x->setLabel(QStringLiteral("frame"));
    }
    // Short: a longer one runs past a short plot (the title says what the
    // values are).
    y->setLabel(QStringLiteral("key %1").arg(ks.key));
    const qint64 n = a.frames;
    const qint64 bucket = keyplot::bucketFor(n, kMaxPoints);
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
    if (ks.safe.found())
        for (const auto &set : ks.safe.sets)
            keyplot::drawSafeBand(plot, rect, set.first, set.second);
    if (ks.safe.found()) {
        lowest = std::min(lowest, -double(ks.safe.hi));
        highest = std::max(highest, -double(ks.safe.lo));
    }
    const double span = qMax(1.0, highest - lowest);
    y->setRange(lowest - 0.12 * span, highest + 0.12 * span);
    x->setRange(0.5, double(qMax<qint64>(n, 1)) + 0.5);
    return levels;
}

QString spanText(const Analysis &a)
{
    qint64 ms = -1;
    QString when;
    const auto firstStamp = std::find_if(a.times.begin(), a.times.end(), [](qint64 t) { return t >= 0; });
    if (firstStamp != a.times.end()) {
        const qint64 last = *std::max_element(firstStamp, a.times.end());
        ms = last - *firstStamp;
        constexpr qint64 day = 86400000;
        // To the second where the capture is shorter than an hour.
        const QString format = last - *firstStamp < 3600000 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
        const auto clock = [&format](qint64 t) {
            return QDate::fromJulianDay(t / day).toString(Qt::ISODate) + QLatin1Char(' ')
                + QTime::fromMSecsSinceStartOfDay(int(t % day)).toString(format);
        };
        QString end = clock(last);
        if (*firstStamp / day == last / day)
            end = end.mid(11);
        when = QStringLiteral(", %1 to %2").arg(clock(*firstStamp), end);
    } else if (a.truth.secondsPerFrame > 0) {
        ms = qint64(a.frames * a.truth.secondsPerFrame * 1000);
    }
    if (ms < 0)
        return QString();
    const qint64 s = (ms + 500) / 1000;
    const QString length = s >= 3600 ? QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           : s >= 60 ? QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'))
                                     : QStringLiteral("%1 s").arg(s);
    return QStringLiteral(" (%1%2)").arg(length, when);
}

} // namespace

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

int plotsHeight(const Analysis &a, int width)
{
    QCustomPlot probe; // the fonts the plots are drawn with
    std::vector<std::vector<Level>> levels;
    for (const KeyStats &ks : a.keys)
        levels.push_back(keyLevels(a, ks));
    const int column = a.spectra.size() == a.keys.size() && !a.spectra.empty() ? width * 4 / 5 : width;
    const int plotWidth = qMax(100, column - labelColumn(&probe, levels) - 90);
    int height = 100; // the title and the legend
    for (const KeyStats &ks : a.keys)
        height += layOutHeader(&probe, keyHeader(ks), plotWidth).height + 230;
    return height;
}

namespace {

// The title over the plots: the file, its frames and span, the mode, the
// keys, the rate and the configuration's notes.
void addReportTitle(QCustomPlot *plot, const QString &name, const Analysis &a, int width)
{
    const QFont titleFont(QStringLiteral("sans"), 12, QFont::Bold);
    // The file name joined, not an argument: a name holding "%1" stays as it is.
    QString heading = QFileInfo(name).fileName()
        + QStringLiteral(": %1 frames%2, %3 mode, %4 keys, %5; values less their reference level, shaded: frames "
                         "the replay reports the key")
              .arg(a.frames)
                          .arg(spanText(a))
                          .arg(a.config.reliability ? QStringLiteral("reliability") : QStringLiteral("sensitivity"))
                          .arg(a.config.keys)
                          .arg(tuning::rateText(a.truth));
    // As many lines as the picture's width needs: a title wider than the
    // picture would widen the plots past its edge.
    // The key plots' column only, where spectra stand beside them.
    const int titleWidth = a.spectra.size() == a.keys.size() && !a.spectra.empty() ? width * 4 / 5 : width;
    heading = wrapped(heading, QFontMetrics(titleFont), titleWidth - 20);
    for (const QString &note : tuning::configurationLines(a))
        heading += QLatin1Char('\n') + wrapped(note, QFontMetrics(titleFont), titleWidth - 20);
    auto *title = new QCPTextElement(plot, heading, titleFont);
    plot->plotLayout()->addElement(0, 0, title);
}

// The legend in a row of its own under the title: inside a plot it
// would cover curves or the safe band wherever the data lies.
// Its own width at the left of the row, the rest of the row empty.
void addLegendRow(QCustomPlot *plot)
{
    auto *legendRow = new QCPLayoutGrid;
    plot->plotLayout()->addElement(1, 0, legendRow);
    plot->plotLayout()->setRowStretchFactor(1, 0.001);
    plot->legend = new QCPLegend;
    legendRow->addElement(0, 0, plot->legend);
    legendRow->addElement(0, 1, new QCPLayoutGrid);
    legendRow->setColumnStretchFactors({0.001, 1});
    plot->legend->setLayer(QStringLiteral("legend"));
    plot->legend->setVisible(true);
    plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot->legend->setWrap(8);
    plot->legend->setBorderPen(Qt::NoPen);
    plot->legend->setBrush(Qt::NoBrush);
}

// The keys' plots, one row each: their axis rects, headers and levels.
struct KeyRows {
    std::vector<std::vector<Level>> levels;
    std::vector<KeyHeader> headers;
    std::vector<QCPAxisRect *> rects;
};

KeyRows addKeyRows(QCustomPlot *plot, const Analysis &a)
{
    KeyRows rows;
    auto *sides = new QCPMarginGroup(plot);
    for (size_t k = 0; k < a.keys.size(); ++k) {
        auto *rect = new QCPAxisRect(plot);
        plot->plotLayout()->addElement(int(k) + 2, 0, rect);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, sides);
        rows.levels.push_back(drawKey(plot, rect, a, a.keys[k], k == 0));
        rows.headers.push_back(keyHeader(a.keys[k]));
        rows.rects.push_back(rect);
    }
    return rows;
}

void layOutPlots(QCustomPlot *plot, int width, int height)
{
    plot->setViewport(QRect(0, 0, width, height));
    plot->plotLayout()->update(QCPLayoutElement::upPreparation);
    plot->plotLayout()->update(QCPLayoutElement::upMargins);
    plot->plotLayout()->update(QCPLayoutElement::upLayout);
}

// Room above each plot for its header, at its right for the level
// labels; the plots' width known, a header that needs two lines there
// gets them.
void reserveHeaders(QCustomPlot *plot, const KeyRows &rows, int column, int width)
{
    for (size_t k = 0; k < rows.rects.size(); ++k)
        rows.rects[k]->setMinimumMargins(QMargins(
            0,
            layOutHeader(plot, rows.headers[k], rows.rects[k]->width() > 0 ? rows.rects[k]->width() : width - column - 80)
                .height,
            column, 0));
}

// As many time ticks as the plots' width holds labels as wide as a time
// to the millisecond.
void setTimeTicks(QCustomPlot *plot, const KeyRows &rows, int width, int height)
{
    if (rows.rects.empty())
        return;
    QCPAxis *x = rows.rects[0]->axis(QCPAxis::atBottom);
    const int room = QFontMetrics(x->tickLabelFont()).horizontalAdvance(QStringLiteral("00:00:00.000")) + 30;
    const int count = qBound(2, rows.rects[0]->width() / room, 10);
    for (QCPAxisRect *rect : rows.rects)
        rect->axis(QCPAxis::atBottom)->ticker()->setTickCount(count);
    layOutPlots(plot, width, height);
}

} // namespace

void drawReportPlots(QCustomPlot *plot, const QString &name, const Analysis &a, int width, int height)
{
    plot->plotLayout()->clear();
    addReportTitle(plot, name, a, width);
    addLegendRow(plot);
    const KeyRows rows = addKeyRows(plot, a);
    // A small spectrum beside each key's plot, where the figures have them.
    if (a.spectra.size() == a.keys.size())
        addSpectrumColumn(plot, a.spectra, 2, 1);
    // The legend no wider than its entries, at the row's left.
    plot->legend->setMaximumSize(plot->legend->minimumOuterSizeHint().width(), QWIDGETSIZE_MAX);
    const int column = labelColumn(plot, rows.levels);
    reserveHeaders(plot, rows, column, width);
    layOutPlots(plot, width, height);
    reserveHeaders(plot, rows, column, width);
    layOutPlots(plot, width, height);
    setTimeTicks(plot, rows, width, height);
    for (size_t k = 0; k < rows.rects.size(); ++k) {
        drawHeader(plot, rows.rects[k], rows.headers[k]);
        labelLevels(plot, rows.rects[k], rows.levels[k]);
    }
}

} // namespace report
