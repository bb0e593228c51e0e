// SPDX-License-Identifier: GPL-3.0-or-later
// The key view with its lanes on the real plot, offscreen: levels where the
// parameters put them, the decision channels drawn on top, a fit that fits
// the shown data, and lanes equal to what the module reported.
#include "tuneview/decisionlanes.h"
#include "tuneview/keyview.h"
#include "tuneviewtest.h"

#include <qcustomplot.h>

#include <QtTest>

using tuning::TuneConfig;

class TestKeyView : public QObject
{
    Q_OBJECT
private slots:
    void levels_data();
    void levels();
    void fitFitsShownData();
    void followGrowsAsAWholeDraw_data();
    void followGrowsAsAWholeDraw();
    void drawnWithoutClutter_data();
    void drawnWithoutClutter();
    void lanesFollowTheDecision();
    void safeBands_data();
    void safeBands();
};

namespace {

// Key k's runs of frames with its bit set, frames from 1.
QVector<QPair<qint64, qint64>> runs(const std::vector<uint8_t> &results, int key)
{
    QVector<QPair<qint64, qint64>> out;
    for (size_t i = 0; i < results.size(); ++i) {
        if (!(results[i] & (1u << key)))
            continue;
        if (out.isEmpty() || out.last().second != qint64(i))
            out.append({qint64(i + 1), qint64(i + 1)});
        else
            out.last().second = qint64(i + 1);
    }
    return out;
}

// Whole frame numbers, as the window labels them.
class WholeTicker : public QCPAxisTicker
{
protected:
    QString getTickLabel(double tick, const QLocale &, QChar, int) override { return QString::number(qint64(tick)); }
};

// Noisy values about 100 over the reference with a press every 1,000
// frames, channel c shifted by shift.
void appendNoisy(tuning::ValueStore *values, const TuneConfig &c, qint64 frames, int shift)
{
    for (qint64 i = values->frames(); i < frames; ++i) {
        uint16_t v[4];
        for (int ch = 0; ch < 4; ++ch)
            v[ch] = uint16_t(c.references[ch] + 100 + shift + int((i * 7919 + ch * 31) % 97) - (i % 1000 < 60 ? 90 : 0));
        values->append(v);
    }
}

} // namespace

void TestKeyView::levels_data()
{
    QTest::addColumn<bool>("reliability");
    QTest::addColumn<int>("keys");
    QTest::addColumn<QVector<int>>("differences");
    QTest::newRow("reliability, 4 keys") << true << 4 << QVector<int>{30, 25, 60, 12};
    QTest::newRow("sensitivity, 8 keys, 8 bits kept") << false << 8 << QVector<int>{1, 2, 255, 4, 5, 6, 7, 300};
}

void TestKeyView::levels()
{
    QFETCH(bool, reliability);
    QFETCH(int, keys);
    QFETCH(QVector<int>, differences);
    tuneview::KeyView view;
    view.resize(900, 700);
    TuneConfig c = TuneConfig::moduleDefaults();
    c.reliability = reliability;
    c.keys = keys;
    view.setConfig(c);
    for (int k = 0; k < keys; ++k)
        c.differences[k] = differences[k];
    view.setConfig(c); // moves the levels only
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.plot()->replot();
    for (int k = 0; k < keys; ++k) {
        QCPAxis *y = view.keyRect(k)->axis(QCPAxis::atLeft);
        y->setRange(-300, 50);
        view.plot()->replot();
        QCOMPARE(view.triggerLine(k)->point1->coords().y(), -double(differences[k] & 0xFF));
        QCOMPARE(view.triggerLine(k)->point1->pixelPosition().y(), y->coordToPixel(-(differences[k] & 0xFF)));
        QCOMPARE(view.referenceLine(k)->point1->pixelPosition().y(), y->coordToPixel(0));
    }
    const int channel = reliability ? 6 : 6;
    QCOMPARE(view.channelGraph(channel)->name(),
             reliability ? QStringLiteral("K1 7M *") : QStringLiteral("K6 1M *"));
    QCOMPARE(view.channelGraph(reliability ? 5 : 0)->name(), reliability ? QStringLiteral("K1 3M") : QStringLiteral("K0 1M *"));
    // Each key's decision channels are drawn after (over) its others.
    for (int k = 0; k < keys; ++k) {
        int lastOther = -1, firstDecision = INT_MAX;
        for (int j = 0; j < (reliability ? 4 : 1); ++j) {
            QCPGraph *g = view.channelGraph(reliability ? 4 * k + j : k);
            const int at = g->layer()->children().indexOf(g);
            if (g->name().endsWith(QLatin1Char('*')))
                firstDecision = qMin(firstDecision, at);
            else
                lastOther = qMax(lastOther, at);
        }
        QVERIFY(firstDecision != INT_MAX);
        QVERIFY2(lastOther < firstDecision, qPrintable(QStringLiteral("key %1").arg(k)));
    }
}

// Values well above the reference: the fit takes in the values, the
// reference and the trigger level and little more, and a hidden channel far
// off does not widen it.
void TestKeyView::fitFitsShownData()
{
    tuneview::KeyView view;
    TuneConfig c = TuneConfig::moduleDefaults();
    c.keys = 1;
    view.setConfig(c);
    tuning::ValueStore values;
    values.reset(4);
    for (int i = 0; i < 200; ++i) {
        const uint16_t v[4] = {uint16_t(c.references[0] + 100 + i % 40), uint16_t(c.references[1] + 120),
                               uint16_t(c.references[2] + 110 + i % 7), uint16_t(c.references[3] + 900)};
        values.append(v);
    }
    view.setData(values, values.frames());
    view.setChannelVisible(3, false);
    view.fit();
    const QCPRange y = view.keyRect(0)->axis(QCPAxis::atLeft)->range();
    const double trigger = -c.differences[0], span = 139 - trigger;
    QVERIFY2(y.lower > trigger - 0.1 * span && y.lower <= trigger && y.upper >= 139 && y.upper < 139 + 0.1 * span,
             qPrintable(QStringLiteral("%1..%2").arg(y.lower).arg(y.upper)));
    QCOMPARE(view.keyRect(0)->axis(QCPAxis::atBottom)->range(), QCPRange(0.5, 200.5));
    view.setChannelVisible(3, true);
    view.fit();
    QVERIFY(view.keyRect(0)->axis(QCPAxis::atLeft)->range().upper > 900);
}

// The live view grows its curves by the buckets filled since the last
// redraw: after each step they equal a whole draw from where the curves were
// last drawn whole, less the frames before first. A store reset, another
// store or another reference draws them whole again from that step's first.
void TestKeyView::followGrowsAsAWholeDraw_data()
{
    QTest::addColumn<QVector<qint64>>("steps"); // frames, first, frames, first, ...
    QTest::addColumn<QString>("change");        // before the last step
    const QVector<qint64> steps {10000, 0, 10003, 3, 10012, 1012, 10501, 1500, 12001, 2500, 12002, 2502};
    QTest::newRow("frames arrive") << steps << QString();
    QTest::newRow("the store reset") << steps << QStringLiteral("reset");
    QTest::newRow("another store") << steps << QStringLiteral("store");
    QTest::newRow("another reference") << steps << QStringLiteral("reference");
    QTest::newRow("another bucket") << (steps + QVector<qint64> {40000, 2502}) << QString();
}

void TestKeyView::followGrowsAsAWholeDraw()
{
    QFETCH(QVector<qint64>, steps);
    QFETCH(QString, change);
    tuneview::KeyView view;
    TuneConfig c = TuneConfig::moduleDefaults();
    c.keys = 1;
    view.setConfig(c);
    tuning::ValueStore stores[2];
    for (tuning::ValueStore &v : stores) {
        v.reset(4);
        appendNoisy(&v, c, 40000, &v == &stores[0] ? 0 : 40);
    }
    tuning::ValueStore *values = &stores[0];
    qint64 anchor = 0, bucket = 0;
    for (int s = 0; s < steps.size(); s += 2) {
        const qint64 frames = steps[s], first = steps[s + 1];
        const qint64 stepBucket = keyplot::bucketFor(frames - first, view.followedPoints());
        const bool last = s + 2 == steps.size();
        if (last && change == QLatin1String("reset")) {
            values->reset(4);
            appendNoisy(values, c, 40000, 20);
        } else if (last && change == QLatin1String("store")) {
            values = &stores[1];
        } else if (last && change == QLatin1String("reference")) {
            c.references[0] += 30;
            view.setConfig(c);
        }
        if (s == 0 || (last && !change.isEmpty()) || stepBucket != bucket) {
            anchor = first;
            bucket = stepBucket;
        }
        view.follow(*values, frames, first);
        view.fit(false);
        const QCPRange y = view.keyRect(0)->axis(QCPAxis::atLeft)->range();
        for (int ch = 0; ch < 4; ++ch) {
            QVector<QCPGraphData> whole;
            double lo = 1e9, hi = -1e9;
            keyplot::channelPoints(*values, frames, ch, c.references[ch], bucket, &whole, &lo, &hi, anchor);
            QVector<QCPGraphData> expected;
            for (const QCPGraphData &p : whole) {
                if (p.key >= double(first) + 1)
                    expected.append(p);
            }
            const QSharedPointer<QCPGraphDataContainer> data = view.channelGraph(ch)->data();
            const QString where = QStringLiteral("step %1, channel %2").arg(s / 2).arg(ch);
            QCOMPARE(data->size(), expected.size());
            for (int i = 0; i < expected.size(); ++i) {
                const QCPGraphData &p = *(data->constBegin() + i);
                QVERIFY2(p.key == expected[i].key && p.value == expected[i].value,
                         qPrintable(QStringLiteral("%1, point %2: %3 %4, expected %5 %6")
                                        .arg(where).arg(i).arg(p.key).arg(p.value).arg(expected[i].key).arg(expected[i].value)));
                QVERIFY2(y.contains(p.value), qPrintable(where));
            }
        }
    }
}

void TestKeyView::drawnWithoutClutter_data()
{
    QTest::addColumn<bool>("reliability");
    QTest::addColumn<int>("keys");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("difference"); // set after the fit
    QTest::addColumn<int>("depth");      // of the touches
    QTest::newRow("demo, default size, difference 80") << true << 4 << QSize(900, 640) << 80 << 40;
    QTest::newRow("demo, as wide as in the window") << true << 4 << QSize(590, 680) << 30 << 40;
    QTest::newRow("touches short of the trigger") << true << 4 << QSize(590, 680) << 30 << 20;
    QTest::newRow("8 keys in a small window, difference 255") << true << 8 << QSize(640, 450) << 255 << 40;
    QTest::newRow("sensitivity, difference 5") << false << 4 << QSize(900, 640) << 5 << 40;
}

// A recording's quiet band around its baseline and shallow touches: the
// legends lie beside the rects, never over the curves; both levels' labels
// lie whole inside their rect; the range takes in the reference and the
// trigger level, also of a deeper difference set after the fit.
void TestKeyView::drawnWithoutClutter()
{
    QFETCH(bool, reliability);
    QFETCH(int, keys);
    QFETCH(QSize, size);
    QFETCH(int, difference);
    QFETCH(int, depth);
    simrecording::Script script = tuneviewtest::demo(50, 6, {"--depth", QString::number(depth)});
    script.reliability = reliability;
    script.keys = keys;
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(script, &r, &error), qPrintable(error));
    TuneConfig c = TuneConfig::moduleDefaults();
    c.reliability = reliability;
    c.keys = keys;
    tuneview::LiveDecision d;
    QVERIFY(d.start(c));
    tuneviewtest::feed(r, 0, r.frames.size(), false, &d);
    tuneview::KeyView view;
    view.resize(size);
    view.setConfig(c);
    view.setData(d.values(), d.frames());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Fitted, each level's label lies on its own side of its line, off the
    // quiet band: the reference's over it, the trigger's under it (where the
    // rect is tall enough for both), at any height of the view.
    for (int height = size.height() - 60; height <= size.height(); ++height) {
        view.resize(size.width(), height);
        view.fit();
        for (int k = 0; k < keys; ++k) {
            QCPItemText *ref = view.referenceLabel(k), *trigger = view.triggerLabel(k);
            if (view.keyRect(k)->height() <= 3 * (QFontMetrics(ref->font()).height() + 6))
                continue;
            const QString where = QStringLiteral("key %1, %2 px high").arg(k).arg(height);
            const double refAt = view.referenceLine(k)->point1->pixelPosition().y();
            const double triggerAt = view.triggerLine(k)->point1->pixelPosition().y();
            QVERIFY2(ref->bottomRight->pixelPosition().y() <= refAt + 0.5,
                     qPrintable(where + ": the reference's label under its line"));
            QVERIFY2(trigger->topLeft->pixelPosition().y() >= triggerAt - 0.5,
                     qPrintable(where + ": the trigger's label over its line"));
        }
    }
    c.differences[keys - 1] = difference;
    view.setConfig(c);
    view.plot()->replot();
    for (int k = 0; k < keys; ++k) {
        QCPAxisRect *rect = view.keyRect(k);
        const QCPRange y = rect->axis(QCPAxis::atLeft)->range();
        const double trigger = -double(c.differences[k] & 0xFF);
        QVERIFY2(y.contains(0) && y.contains(trigger), qPrintable(QStringLiteral("key %1: %2..%3").arg(k).arg(y.lower).arg(y.upper)));
        for (int j = 0; j < keys; ++j)
            QVERIFY2(!view.keyLegend(k)->outerRect().intersects(view.keyRect(j)->rect()),
                     qPrintable(QStringLiteral("legend %1 over key %2").arg(k).arg(j)));
        // Inside the rect; beside it, within its height, where it is too
        // short for them, neither under a legend nor on each other.
        const bool beside = rect->height() <= 3 * (QFontMetrics(view.referenceLabel(k)->font()).height() + 6);
        QVector<QRectF> boxes;
        for (QCPItemText *label : {view.referenceLabel(k), view.triggerLabel(k)}) {
            const QRectF at(label->topLeft->pixelPosition(), label->bottomRight->pixelPosition());
            const QString where = QStringLiteral("key %1: %2 at %3,%4 %5x%6").arg(k).arg(label->text())
                                      .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
            if (!beside)
                QVERIFY2(QRectF(rect->rect()).contains(at), qPrintable(where));
            else
                QVERIFY2(at.left() >= rect->rect().right() && at.top() >= rect->top() - 1
                             && at.bottom() <= rect->bottom() + 1,
                         qPrintable(where));
            for (int j = 0; beside && j < keys; ++j)
                QVERIFY2(!at.intersects(view.keyLegend(j)->outerRect())
                             && !at.intersects(QRectF(view.keyRect(j)->rect()).adjusted(1, 1, -1, -1)),
                         qPrintable(where + QStringLiteral(" over legend or plot %1").arg(j)));
            boxes << at;
        }
        QVERIFY(!boxes[0].intersects(boxes[1]));
    }
    // A long capture's frame numbers, under the last key (the keys share
    // them): labels apart by at least a digit, the last one (on the rects'
    // right edge) whole and not under a legend.
    view.setFrameTicker(QSharedPointer<QCPAxisTicker>(new WholeTicker));
    for (const double frames : {300000.0, 2000000.0}) {
        for (int k = 0; k < keys; ++k)
            view.keyRect(k)->axis(QCPAxis::atBottom)->setRange(0.5, frames + 0.5);
        view.plot()->replot();
        QCoreApplication::processEvents();
        const QImage image = view.plot()->toPixmap().toImage();
        for (int k = 0; k < keys; ++k) {
            QCPAxisRect *rect = view.keyRect(k);
            QCPAxis *x = rect->axis(QCPAxis::atBottom);
            QCOMPARE(x->tickLabels(), k == keys - 1);
            if (!x->tickLabels())
                continue;
            const QFontMetrics fm(x->tickLabelFont());
            double right = -1e9; // the last label's right end so far
            QString last;
            for (int i = 0; i < x->tickVector().size(); ++i) {
                if (!x->range().contains(x->tickVector()[i]))
                    continue;
                const double at = x->coordToPixel(x->tickVector()[i]);
                const double half = fm.horizontalAdvance(x->tickVectorLabels()[i]) / 2.0;
                const QString where = QStringLiteral("key %1, %2 frames: label %3").arg(k).arg(frames).arg(x->tickVectorLabels()[i]);
                QVERIFY2(at - half >= right + fm.horizontalAdvance(QLatin1Char('0')), qPrintable(where + " runs into the one before"));
                QVERIFY2(at + half <= view.plot()->width(), qPrintable(where + " cut by the edge"));
                right = at + half;
                last = x->tickVectorLabels()[i];
            }
            QCOMPARE(last, QString::number(qint64(frames)));
            int ink = 0;
            for (int px = int(right) - fm.horizontalAdvance(QLatin1Char('0')); px < int(right); ++px) {
                for (int py = rect->bottom() + 2; py < rect->bottom() + 8 + fm.height() && py < image.height(); ++py)
                    ink += qGray(image.pixel(px, py)) < 128;
            }
            QVERIFY2(ink > 0, qPrintable(QStringLiteral("key %1: the last label's last digit is hidden").arg(k)));
        }
    }
    const QString folder = qEnvironmentVariable("PALVITRA_SHOTS");
    if (!folder.isEmpty())
        view.grab().save(folder + QStringLiteral("/keyview-%1.png").arg(QTest::currentDataTag()));
}

// A board recording through the decision, the lanes updated while frames
// arrive, then again after new parameters; a grab of the view is kept.
void TestKeyView::lanesFollowTheDecision()
{
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(tuneviewtest::demo(30, 12, {"--noise", "6"}), &r, &error), qPrintable(error));
    tuneview::LiveDecision d;
    tuneview::KeyView view;
    view.resize(1000, 800);
    view.setConfig(TuneConfig::moduleDefaults());
    QVERIFY(d.start(view.config()));
    connect(&d, &tuneview::LiveDecision::restarted, view.lanes(), &tuneview::DecisionLanes::clearSpans);
    for (int from = 0; from < r.frames.size(); from += 37) {
        tuneviewtest::feed(r, from, qMin(from + 37, r.frames.size()), false, &d);
        view.lanes()->update(d);
    }
    const std::vector<uint8_t> board(r.results.begin(), r.results.end());
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(view.lanes()->spans(k), runs(board, k));
        QCOMPARE(view.lanes()->spans(k).size(), 2);
    }
    TuneConfig c = view.config();
    c.differences[1] = 70; // deeper than the touch: key 1 never reported
    c.differences[2] = 15;
    view.setConfig(c);
    QVERIFY(d.retune(c));
    QSignalSpy retuned(&d, &tuneview::LiveDecision::retuned);
    QVERIFY(retuned.wait(10000));
    view.lanes()->update(d);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(view.lanes()->spans(k), runs(d.results(), k));
    QVERIFY(view.lanes()->spans(1).isEmpty());
    view.setData(d.values(), d.frames());
    view.fit();
    const QString png = QDir::temp().filePath(QStringLiteral("tuneview_keyview.png"));
    QVERIFY(view.grab().save(png));
    qInfo("key view with lanes: %s", qPrintable(png));
}

void TestKeyView::safeBands_data()
{
    QTest::addColumn<bool>("reliability");
    QTest::addColumn<int>("keys");
    QTest::addColumn<QVector<int>>("ranges"); // lo, hi per key given; -1 for none
    QTest::newRow("reliability, one key without, the last not given")
        << true << 4 << QVector<int>{20, 40, -1, -1, 5, 9};
    QTest::newRow("sensitivity, a band deeper than the trigger and the curves")
        << false << 8 << QVector<int>{200, 230, 30, 30};
}

// Each key with a safe range has a band at its rect's right edge spanning
// the trigger levels of its differences, in view; a key without has none,
// and no ranges clear them all.
void TestKeyView::safeBands()
{
    QFETCH(bool, reliability);
    QFETCH(int, keys);
    QFETCH(QVector<int>, ranges);
    tuneview::KeyView view;
    view.resize(900, 700);
    TuneConfig c = TuneConfig::moduleDefaults();
    c.reliability = reliability;
    c.keys = keys;
    view.setConfig(c);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    std::vector<tuning::SafeRange> safe;
    for (int i = 0; i + 1 < ranges.size(); i += 2)
        safe.push_back({ranges[i], ranges[i + 1]});
    const int items = view.plot()->itemCount();
    view.setSafeRanges(safe);
    int bands = 0;
    for (int k = 0; k < keys; ++k) {
        QCPItemRect *band = view.safeBand(k);
        const bool has = k < int(safe.size()) && safe[size_t(k)].found();
        QCOMPARE(band != nullptr, has);
        if (!has)
            continue;
        ++bands;
        QCPAxisRect *rect = view.keyRect(k);
        QCPAxis *y = rect->axis(QCPAxis::atLeft);
        QVERIFY2(y->range().contains(-safe[size_t(k)].hi) && y->range().contains(-safe[size_t(k)].lo),
                 qPrintable(QStringLiteral("key %1: %2 to %3").arg(k).arg(y->range().lower).arg(y->range().upper)));
        view.plot()->replot();
        QCOMPARE(band->topLeft->pixelPosition().y(), y->coordToPixel(-safe[size_t(k)].lo));
        QCOMPARE(band->bottomRight->pixelPosition().y(), y->coordToPixel(-safe[size_t(k)].hi));
        QCOMPARE(qRound(band->bottomRight->pixelPosition().x()), rect->left() + rect->width());
        QVERIFY(band->topLeft->pixelPosition().x() > rect->left() + 0.9 * rect->width());
    }
    QCOMPARE(view.plot()->itemCount(), items + bands);
    // A fit keeps each band in sight.
    view.fit();
    for (int k = 0; k < keys; ++k)
        if (view.safeBand(k))
            QVERIFY(view.keyRect(k)->axis(QCPAxis::atLeft)->range().contains(-safe[size_t(k)].hi));
    view.setSafeRanges({});
    QCOMPARE(view.plot()->itemCount(), items);
    for (int k = 0; k < keys; ++k)
        QVERIFY(!view.safeBand(k));
}

QTEST_MAIN(TestKeyView)
#include "tst_keyview.moc"
