// SPDX-License-Identifier: GPL-3.0-or-later
// The points a long history is drawn from: every one a true sample, keys
// ascending over the whole series with its true extremes, a one-sample spike
// kept at its key at any zoom, the samples themselves when zoomed in, and
// each column's lowest and highest sample within one column of where they
// are.

#include "display/historycurve.h"
#include "noisykey.h"

#include <QtTest>

#include <algorithm>

namespace {

constexpr int kMillion = 1000000;
using noisykey::kDip;
using noisykey::kDipAt;
using noisykey::kSpike;
using noisykey::kSpikeAt;

bool hasPoint(const QVector<QCPGraphData> &points, int key, quint16 value)
{
    const auto it = std::lower_bound(points.begin(), points.end(), double(key),
                                     [](const QCPGraphData &p, double k) { return p.key < k; });
    return it != points.end() && it->key == key && it->value == value;
}

} // namespace

class TestHistoryCurve : public QObject
{
    Q_OBJECT

private slots:
    void wholeSeriesAtAnyZoom_data();
    void wholeSeriesAtAnyZoom();
    void samplesWhenZoomedIn_data();
    void samplesWhenZoomedIn();
    void columnsKeepTheirExtremes_data();
    void columnsKeepTheirExtremes();
    void shortSeries_data();
    void shortSeries();
};

void TestHistoryCurve::wholeSeriesAtAnyZoom_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("pixels");
    QTest::newRow("whole") << 0.0 << double(kMillion - 1) << 1000;
    QTest::newRow("far out") << -1e6 << 3e6 << 500;
    QTest::newRow("last 200 keys") << double(kMillion - 200) << double(kMillion) << 700;
    QTest::newRow("100 keys round the spike") << 654270.0 << 654370.0 << 400;
    QTest::newRow("columns of 3 round the spike") << 654000.5 << 655500.5 << 500;
    QTest::newRow("columns of 20 round the dip") << 120000.0 << 140000.0 << 1000;
    QTest::newRow("columns of 300, neither in view") << 700000.3 << 850000.7 << 500;
    QTest::newRow("left of the series") << -5000.0 << -10.0 << 300;
    QTest::newRow("one pixel") << 0.0 << double(kMillion) << 1;
}

// Every point is a sample at its own key, the keys run from 0 to n - 1 in
// order, the series' extremes and both spikes are there at their keys, and
// the points are few.
void TestHistoryCurve::wholeSeriesAtAnyZoom()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, pixels);
    static const QList<quint16> series = noisykey::withSpikes(kMillion);
    const HistoryCurve curve(series);
    const QVector<QCPGraphData> points = curve.points(lower, upper, pixels);

    QCOMPARE(points.first().key, 0.0);
    QCOMPARE(points.last().key, double(kMillion - 1));
    for (int i = 0; i < points.size(); ++i) {
        const QCPGraphData &p = points.at(i);
        QVERIFY2(i == 0 || p.key > points.at(i - 1).key, qPrintable(QString::number(p.key)));
        QCOMPARE(p.value, double(series.at(int(p.key))));
    }
    QVERIFY(hasPoint(points, kSpikeAt, kSpike));
    QVERIFY(hasPoint(points, kDipAt, kDip));
    QVERIFY2(points.size() <= 2 * HistoryCurve::kEnvelopeBuckets + 4 * (pixels + 4),
             qPrintable(QString::number(points.size())));
}

void TestHistoryCurve::samplesWhenZoomedIn_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("pixels");
    QTest::newRow("100 keys in the middle") << 500000.0 << 500100.0 << 400;
    QTest::newRow("2 keys a pixel") << 300000.0 << 301000.0 << 500;
    QTest::newRow("between keys") << 654300.25 << 654340.75 << 40;
    QTest::newRow("first keys") << -10.0 << 30.0 << 100;
    QTest::newRow("last keys") << double(kMillion - 101) << double(kMillion + 5) << 300;
}

// Zoomed in to a span of up to 2 keys a pixel, the graph holds the series
// itself over the span and the sample just beyond each side.
void TestHistoryCurve::samplesWhenZoomedIn()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, pixels);
    static const QList<quint16> series = noisykey::withSpikes(kMillion);
    const QVector<QCPGraphData> points = HistoryCurve(series).points(lower, upper, pixels);

    const int first = qMax(0, int(std::ceil(lower)) - 1);
    const int last = qMin(kMillion - 1, int(std::floor(upper)) + 1);
    QVector<QCPGraphData> inSpan;
    for (const QCPGraphData &p : points) {
        if (p.key >= first && p.key <= last)
            inSpan.append(p);
    }
    QCOMPARE(inSpan.size(), last - first + 1);
    for (int j = first; j <= last; ++j) {
        QCOMPARE(inSpan.at(j - first).key, double(j));
        QCOMPARE(inSpan.at(j - first).value, double(series.at(j)));
    }
}

void TestHistoryCurve::columnsKeepTheirExtremes_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("perColumn");
    QTest::newRow("2.1 samples a column") << 12345.5 << 2.1;
    QTest::newRow("3") << 12345.5 << 3.0;
    QTest::newRow("17, blocks of 16") << 1001.0 << 17.0;
    QTest::newRow("40, blocks of 16 unaligned") << 77777.7 << 40.0;
    QTest::newRow("300, blocks of 256") << 3.0 << 300.0;
    QTest::newRow("1000") << 0.0 << 1000.0;
    QTest::newRow("left edge beyond the series") << -20000.25 << 123.4;
}

// Each pixel column, as the plot divides the keys, holds its first, last,
// lowest and highest sample, and only samples of its own, and the sample just
// beyond each side is there: the plot draws each column from the same
// extremes as from every point.
void TestHistoryCurve::columnsKeepTheirExtremes()
{
    QFETCH(double, lower);
    QFETCH(double, perColumn);
    const int pixels = 400;
    const double upper = lower + perColumn * pixels;
    const QList<quint16> series = noisykey::series(int(upper) + 5000);
    const QVector<QCPGraphData> points = HistoryCurve(series).points(lower, upper, pixels);

    const auto at = [&](double key) {
        return std::lower_bound(points.begin(), points.end(), key,
                                [](const QCPGraphData &p, double k) { return p.key < k; });
    };
    const int firstInView = qMax(0, int(std::ceil(lower)));
    QVERIFY(firstInView == 0 || hasPoint(points, firstInView - 1, series.at(firstInView - 1)));
    QVERIFY(hasPoint(points, int(std::floor(upper)) + 1, series.at(int(std::floor(upper)) + 1)));
    for (int c = 0; c < pixels; ++c) {
        const int begin = qMax(0, int(std::ceil(double(c) / pixels * (upper - lower) + lower)));
        const int end = qMax(0, int(std::ceil(double(c + 1) / pixels * (upper - lower) + lower)));
        if (begin >= end)
            continue;
        const auto low = std::min_element(series.begin() + begin, series.begin() + end);
        const auto high = std::max_element(series.begin() + begin, series.begin() + end);
        const QString where = QStringLiteral("column %1, samples %2 to %3").arg(c).arg(begin).arg(end - 1);
        QVERIFY2(at(begin)->key == begin && at(end - 1)->key == end - 1, qPrintable(where));
        QVERIFY2(hasPoint(points, int(low - series.begin()), *low), qPrintable(where));
        QVERIFY2(hasPoint(points, int(high - series.begin()), *high), qPrintable(where));
        for (auto it = at(begin); it != at(end); ++it)
            QVERIFY2(it->value >= *low && it->value <= *high, qPrintable(where));
    }
}

void TestHistoryCurve::shortSeries_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("empty") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("shorter than a block") << 15;
    QTest::newRow("a block and a bit") << 257;
}

// Short series are whole at any zoom; an empty one gives no points.
void TestHistoryCurve::shortSeries()
{
    QFETCH(int, n);
    const QList<quint16> series = noisykey::series(n);
    for (const auto &[lower, upper] : {std::pair{0.0, 1e6}, std::pair{-3.0, 2.0}}) {
        const QVector<QCPGraphData> points = HistoryCurve(series).points(lower, upper, 2);
        QCOMPARE(points.isEmpty(), n == 0);
        double low = 1e9;
        double high = -1;
        for (const QCPGraphData &p : points) {
            QCOMPARE(p.value, double(series.at(int(p.key))));
            low = qMin(low, p.value);
            high = qMax(high, p.value);
        }
        if (n > 0) {
            QCOMPARE(points.last().key, double(n - 1));
            QCOMPARE(low, double(*std::min_element(series.begin(), series.end())));
            QCOMPARE(high, double(*std::max_element(series.begin(), series.end())));
        }
    }
}

QTEST_MAIN(TestHistoryCurve)
#include "tst_historycurve.moc"
