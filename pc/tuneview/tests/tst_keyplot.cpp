// SPDX-License-Identifier: GPL-3.0-or-later
// The shared key plot pieces the key view and the companion's report draw
// with: reported frames shaded run by run, or merged where the curves drawn
// with a bucket cannot tell the runs apart, the channel pens, and a
// channel's curve read across the store's blocks.
#include "report/keyplot.h"

#include <qcustomplot.h>

#include <QtTest>

using Spans = QVector<QPair<qint64, qint64>>;
Q_DECLARE_METATYPE(Spans)

class TestKeyPlot : public QObject
{
    Q_OBJECT
private slots:
    void shadedRuns_data();
    void shadedRuns();
    void onePressSeen_data();
    void onePressSeen();
    void channelPens();
    void curveAcrossBlocks_data();
    void curveAcrossBlocks();
};

void TestKeyPlot::shadedRuns_data()
{
    QTest::addColumn<QString>("reported"); // one character a frame, '1' when key 1 is reported
    QTest::addColumn<qint64>("bucket");
    QTest::addColumn<Spans>("shades"); // frames from 1, both ends included
    QTest::newRow("none") << "0000" << qint64(1) << Spans{};
    QTest::newRow("runs one frame apart stay apart")
        << "0110100111" << qint64(1) << Spans{{2, 3}, {5, 5}, {8, 10}};
    QTest::newRow("first and last frame") << "1000001" << qint64(1) << Spans{{1, 1}, {7, 7}};
    QTest::newRow("closer than the bucket merge") << "0110100111" << qint64(3) << Spans{{2, 10}};
    QTest::newRow("a bucket's width apart stay apart")
        << "1100011000" << qint64(3) << Spans{{1, 2}, {6, 7}};
    QTest::newRow("chain of close runs") << "10101010001" << qint64(2) << Spans{{1, 7}, {11, 11}};
}

void TestKeyPlot::shadedRuns()
{
    QFETCH(QString, reported);
    QFETCH(qint64, bucket);
    QFETCH(Spans, shades);
    std::vector<uint8_t> results;
    for (QChar c : reported)
        results.push_back(c == QLatin1Char('1') ? 0x02 | 0x04 : 0x04); // key 2 reported throughout
    QCustomPlot plot;
    keyplot::shadeReportedFrames(&plot, plot.axisRect(), results, 1, bucket);
    Spans drawn;
    for (int i = 0; i < plot.itemCount(); ++i) {
        auto *shade = qobject_cast<QCPItemRect *>(plot.item(i));
        QVERIFY(shade);
        QCOMPARE(shade->layer()->name(), QStringLiteral("background"));
        drawn.append({qRound64(shade->topLeft->coords().x() + 0.5), qRound64(shade->bottomRight->coords().x() - 0.5)});
    }
    QCOMPARE(drawn, shades);
}

void TestKeyPlot::onePressSeen_data()
{
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<qint64>("press"); // from 1
    QTest::addColumn<bool>("smooth");
    QTest::newRow("8 hours at 50 frames/s") << qint64(1440000) << qint64(777777) << false;
    QTest::newRow("8 hours at 1,000 frames/s, smoothed") << qint64(28800000) << qint64(3) << true;
    QTest::newRow("the last frame of a minute") << qint64(3000) << qint64(3000) << false;
    QTest::newRow("30 minutes, smoothed") << qint64(90000) << qint64(45001) << true;
}

// A press of one frame in a plot of the whole capture: its shade covers a
// whole pixel column, plainly darker than the plot behind it, where the frame
// lies, whether drawn alone or among the key's reported runs.
void TestKeyPlot::onePressSeen()
{
    QFETCH(qint64, frames);
    QFETCH(qint64, press);
    QFETCH(bool, smooth);
    QCustomPlot plot;
    plot.resize(900, 300);
    plot.setNotAntialiasedElements(smooth ? QCP::aeNone : QCP::aeAll);
    plot.xAxis->setRange(0.5, double(frames) + 0.5);
    std::vector<uint8_t> results(size_t(qMin<qint64>(frames, 2000000)), 0);
    if (frames <= qint64(results.size()))
        results[size_t(press - 1)] = 0x01;
    keyplot::shadeFrames(&plot, plot.axisRect(), press, press);
    keyplot::shadeReportedFrames(&plot, plot.axisRect(), results, 0, 1);
    plot.replot();
    const QImage image = plot.toPixmap().toImage();
    const QRect rect = plot.axisRect()->rect();
    const int x = int(std::floor(plot.xAxis->coordToPixel(double(press))));
    int dark = 0;
    for (int y = rect.top() + 5; y < rect.bottom() - 5; ++y) {
        const QColor c = image.pixelColor(qBound(rect.left() + 1, x, rect.right()), y);
        dark += c.green() < 200 && c.red() > c.green() + 40;
    }
    // Grid lines cross it.
    QVERIFY2(dark > (rect.height() - 10) * 3 / 4,
             qPrintable(QStringLiteral("column %1: %2 of %3 pixels shaded").arg(x).arg(dark).arg(rect.height() - 10)));
}

// One pixel wide for every channel (wider pens are slow on long captures);
// the channels the decision does not read paler, in the same colour.
void TestKeyPlot::channelPens()
{
    for (int f = 0; f < 4; ++f) {
        const QPen decision = keyplot::channelPen(f, true), other = keyplot::channelPen(f, false);
        QCOMPARE(decision.widthF(), 1.0);
        QCOMPARE(other.widthF(), 1.0);
        QCOMPARE(decision.color(), keyplot::frequencyColor(f));
        QCOMPARE(other.color().rgb(), decision.color().rgb());
        QVERIFY(other.color().alpha() < decision.color().alpha());
    }
}

void TestKeyPlot::curveAcrossBlocks_data()
{
    QTest::addColumn<qint64>("bucket");
    QTest::addColumn<qint64>("first");
    const qint64 block = tuning::ValueStore::kBlockFrames;
    QTest::newRow("every frame") << qint64(1) << qint64(0);
    QTest::newRow("buckets across a block's end") << qint64(7) << block - 20;
    QTest::newRow("a bucket longer than a block") << block + 3 << qint64(0);
    QTest::newRow("from the second block") << qint64(13) << block + 1;
}

// The lowest and highest of each bucket, in the order they came, whatever
// blocks of the store the bucket spans; the graph's points are the same.
void TestKeyPlot::curveAcrossBlocks()
{
    QFETCH(qint64, bucket);
    QFETCH(qint64, first);
    tuning::ValueStore values;
    values.reset(3);
    const qint64 frames = 2 * tuning::ValueStore::kBlockFrames + 500;
    for (qint64 i = 0; i < frames; ++i) {
        // A noisy level with a one-frame spike and dip at each block's end.
        const bool edge = (i + 1) % tuning::ValueStore::kBlockFrames == 0;
        const uint16_t v = edge ? 3000 : uint16_t(1000 + (i * 7919) % 23);
        const uint16_t w[3] = {uint16_t(v + 1), v, uint16_t(edge ? 10 : 900)};
        values.append(w);
    }
    const int channel = 1, ref = 1000;

    QVector<double> keys, out, wantKeys, wantOut;
    double lo = 0, hi = 0;
    keyplot::channelCurve(values, frames, channel, ref, bucket, &keys, &out, &lo, &hi, first);
    for (qint64 i = first; i < frames; i += bucket) {
        qint64 loAt = i, hiAt = i;
        for (qint64 j = i; j < qMin(frames, i + bucket); ++j) {
            if (values.at(j, channel) < values.at(loAt, channel))
                loAt = j;
            if (values.at(j, channel) > values.at(hiAt, channel))
                hiAt = j;
        }
        QVector<qint64> at{qMin(loAt, hiAt)};
        if (loAt != hiAt)
            at << qMax(loAt, hiAt);
        for (qint64 a : at) {
            wantKeys << double(a + 1);
            wantOut << double(values.at(a, channel) - ref);
        }
    }
    QCOMPARE(keys, wantKeys);
    QCOMPARE(out, wantOut);
    QCOMPARE(hi, 2000.0);

    QVector<QCPGraphData> points;
    double lo2 = 0, hi2 = 0;
    keyplot::channelPoints(values, frames, channel, ref, bucket, &points, &lo2, &hi2, first);
    QCOMPARE(points.size(), keys.size());
    for (int p = 0; p < points.size(); ++p) {
        QCOMPARE(points[p].key, keys[p]);
        QCOMPARE(points[p].value, out[p]);
    }
    QCOMPARE(lo2, lo);
    QCOMPARE(hi2, hi);
}

QTEST_MAIN(TestKeyPlot)
#include "tst_keyplot.moc"
