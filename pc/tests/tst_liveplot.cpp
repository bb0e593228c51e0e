// SPDX-License-Identifier: GPL-3.0-or-later
// The live plot alone on a real plot widget: the redraw limit with the
// program's tick held by the test, the curves refilled from the windows, the
// history put on its last keys, a long history following the view, and
// pixel-to-value conversion far off.

#include "display/liveplot.h"
#include "noisykey.h"
#include "core/platform.h"
#include "storemembers.h"

#include <qcustomplot.h>

#include <QtTest>

class TestLivePlot : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { platform::useSystemTick(); }
    void redrawLimit();
    void historyOnLastKeys_data();
    void historyOnLastKeys();
    void historyThreshold_data();
    void historyThreshold();
    void longHistoryFollowsTheView_data();
    void longHistoryFollowsTheView();
    void dragWheelAndWidthRefill();
    void liveFrameEndsHistory();
    void overlayAddsHistories();
    void clearForgetsHistories();
    void drawnAsFromEveryPoint_data();
    void drawnAsFromEveryPoint();
    void farPixelsClamp();
};

namespace {

struct Fixture : StoreMembers
{
    QCustomPlot plot;
    LivePlot live{&plot, &channelWindow, nullptr};
    int replots = 0;

    Fixture()
    {
        plot.resize(400, 300);
        QObject::connect(&plot, &QCustomPlot::afterReplot, [this] { ++replots; });
        live.addGraphs(0, 2);
    }

    // One live frame of two channels, values n and 1000 - n.
    void frame(int n)
    {
        const QByteArray f = QByteArray::fromHex("AA5502") + char(n >> 8) + char(n) + char((1000 - n) >> 8)
                             + char((1000 - n) & 0xFF);
        store.appendText(QString::number(n));
        store.appendValues(f, 2, 0, live.curves());
        live.redrawFrame(2, 0, frameCount);
    }
};

constexpr int kLong = 1000000;

// A long capture of two channels on a shown plot, put on screen as the
// window does once a load ends.
struct LongFixture : Fixture
{
    explicit LongFixture(int n = kLong)
    {
        plot.show();
        channelSeries[0] = noisykey::withSpikes(n);
        channelSeries[1] = noisykey::series(n, 5000);
        frameCount = n;
        live.showHistory(channelSeries, 2, [](int) {});
    }

    void view(double lower, double upper)
    {
        plot.xAxis->setRange(lower, upper);
        plot.replot();
    }

    // The graph holds every sample of its channel from key first to last.
    bool holdsSamples(int graph, int first, int last) const
    {
        const QList<quint16> &series = channelSeries[graph];
        auto it = plot.graph(graph)->data()->findBegin(first, false);
        for (int j = qMax(0, first); j <= qMin(last, series.size() - 1); ++j, ++it) {
            if (it == plot.graph(graph)->data()->constEnd() || it->key != j || it->value != series.at(j))
                return false;
        }
        return true;
    }

    // With the view's span up to 2 keys a pixel: every sample in view and the
    // one just beyond each side.
    bool holdsView(int graph) const
    {
        const QCPRange keys = plot.xAxis->range();
        return holdsSamples(graph, int(std::ceil(keys.lower)) - 1, int(std::floor(keys.upper)) + 1);
    }

    bool holdsPoint(int graph, int key, quint16 value) const
    {
        const auto it = plot.graph(graph)->data()->findBegin(key, false);
        return it != plot.graph(graph)->data()->constEnd() && it->key == key && it->value == value;
    }
};

} // namespace

void TestLivePlot::redrawLimit()
{
    Fixture f;
    platform::setFixedTick(100000);
    f.frame(1);
    QCoreApplication::processEvents();
    const int first = f.replots;
    QVERIFY(first >= 1);

    // Many frames within the limit: one more redraw, showing the last frame.
    for (int n = 2; n <= 300; ++n)
        f.frame(n);
    QCoreApplication::processEvents();
    QCOMPARE(f.replots, first);
    platform::setFixedTick(100000 + LivePlot::kReplotMs);
    QTRY_COMPARE(f.replots, first + 1);
    QCoreApplication::processEvents();
    QCOMPARE(f.replots, first + 1);

    // The curve is the window, keyed from the frame above the window.
    QCPGraph *g = f.plot.graph(1);
    QCOMPARE(g->dataCount(), FrameStore::kWindowValues);
    const int x0 = 300 - FrameStore::kWindowValues;
    QCOMPARE(g->data()->at(0)->key, double(x0));
    QCOMPARE(g->data()->at(g->dataCount() - 1)->value, 1000.0 - 300);
    QCOMPARE(f.plot.xAxis->range().upper, 300.0);
    QVERIFY(f.plot.yAxis->range().lower <= 300 - 199 + 1 && f.plot.yAxis->range().upper >= 1000 - 102);
}

void TestLivePlot::historyOnLastKeys_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("lower");
    QTest::newRow("shorter than the shown keys") << 50 << 0.0;
    QTest::newRow("longer") << 1000 << double(1000 - LivePlot::kShownKeys);
}

void TestLivePlot::historyOnLastKeys()
{
    QFETCH(int, frames);
    QFETCH(double, lower);
    Fixture f;
    for (int n = 1; n <= frames; ++n)
        f.frame(n);
    int lastProgress = -1;
    f.live.showHistory(f.channelSeries, 2, [&](int v) { lastProgress = v; });
    QVERIFY(lastProgress == -1 || (lastProgress >= 900 && lastProgress <= 1000));
    QCOMPARE(f.plot.graph(0)->dataCount(), frames);
    QCOMPARE(f.plot.graph(0)->data()->at(frames - 1)->value, double(frames));
    QCOMPARE(f.plot.xAxis->range().lower, lower);
    QCOMPARE(f.plot.xAxis->range().upper, double(frames));
    // Nothing is left to refill from the windows.
    f.live.rebuild();
    QCOMPARE(f.plot.graph(0)->dataCount(), frames);
}

void TestLivePlot::historyThreshold_data()
{
    QTest::addColumn<int>("values");
    QTest::addColumn<bool>("everyPoint");
    QTest::newRow("at the threshold") << LivePlot::kHistoryPoints << true;
    QTest::newRow("one more") << LivePlot::kHistoryPoints + 1 << false;
}

// A history up to the threshold has every point in its graph, whatever the
// view; a longer one only what its view needs, over its whole key span.
void TestLivePlot::historyThreshold()
{
    QFETCH(int, values);
    QFETCH(bool, everyPoint);
    LongFixture f(values);
    f.view(0, values);
    const QCPGraph *g = f.plot.graph(0);
    QCOMPARE(g->dataCount() == values, everyPoint);
    QVERIFY(everyPoint || g->dataCount() < values / 10);
    QCOMPARE(g->data()->at(0)->key, 0.0);
    QCOMPARE(g->data()->at(g->dataCount() - 1)->key, double(values - 1));
}

void TestLivePlot::longHistoryFollowsTheView_data()
{
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("as shown, on the last keys") << false << 0.0 << 0.0 << false;
    QTest::newRow("100 keys round the spike") << true << 654270.0 << 654370.0 << false;
    QTest::newRow("100 keys round the dip, channel hidden") << true << 123400.0 << 123500.0 << true;
    QTest::newRow("whole") << true << 0.0 << double(kLong) << false;
    QTest::newRow("far out, channel hidden") << true << -1e6 << 3e6 << true;
    QTest::newRow("columns of 5") << true << 650000.0 << 652000.0 << false;
}

// A million-value history at any view: few points, the samples themselves
// when zoomed in, both one-sample spikes at their keys, and the axes rescaled
// from the graphs over the whole series and its true extremes. A hidden
// channel follows the view too.
void TestLivePlot::longHistoryFollowsTheView()
{
    QFETCH(bool, zoom);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(bool, hidden);
    LongFixture f;
    f.plot.graph(0)->setVisible(!hidden);
    if (zoom)
        f.view(lower, upper);
    const QCPRange keys = f.plot.xAxis->range();
    const int pixels = f.plot.axisRect()->width();

    for (int graph : {0, 1}) {
        QVERIFY2(f.plot.graph(graph)->dataCount() <= 2 * HistoryCurve::kEnvelopeBuckets + 4 * (pixels + 4),
                 qPrintable(QString::number(f.plot.graph(graph)->dataCount())));
        if (keys.size() <= 2 * pixels)
            QVERIFY(f.holdsView(graph));
    }
    QVERIFY(f.holdsPoint(0, noisykey::kSpikeAt, noisykey::kSpike));
    QVERIFY(f.holdsPoint(0, noisykey::kDipAt, noisykey::kDip));

    f.plot.rescaleAxes();
    QCOMPARE(f.plot.xAxis->range().lower, 0.0);
    QCOMPARE(f.plot.xAxis->range().upper, double(kLong - 1));
    QCOMPARE(f.plot.yAxis->range().lower, double(noisykey::kDip));
    QCOMPARE(f.plot.yAxis->range().upper, double(noisykey::kSpike));
}

// A drag, a wheel zoom and a wider plot each refill the graphs for what is
// then in view, before the replot.
void TestLivePlot::dragWheelAndWidthRefill()
{
    LongFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.plot));
    const double span = 2.25 * f.plot.axisRect()->width(); // columns' extremes
    f.view(500000, 500000 + span);
    QVERIFY(!f.holdsView(0));

    const QPointF mid = f.plot.axisRect()->center();
    QWheelEvent wheel(mid, f.plot.mapToGlobal(mid.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&f.plot, &wheel);
    QCoreApplication::processEvents();
    QVERIFY(f.plot.xAxis->range().size() < span);
    QVERIFY(f.holdsView(0));
    QVERIFY(f.holdsView(1));

    const double before = f.plot.xAxis->range().lower;
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button) {
        QMouseEvent e(type, at, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&f.plot, &e);
    };
    mouse(QEvent::MouseButtonPress, mid, Qt::LeftButton);
    mouse(QEvent::MouseMove, mid - QPointF(150, 0), Qt::NoButton);
    mouse(QEvent::MouseButtonRelease, mid - QPointF(150, 0), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(f.plot.xAxis->range().lower > before + 100);
    QVERIFY(f.holdsView(0));

    f.view(0, kLong);
    const int narrow = f.plot.graph(0)->dataCount();
    f.plot.resize(3 * f.plot.width(), f.plot.height());
    QCoreApplication::processEvents();
    QVERIFY2(f.plot.graph(0)->dataCount() > 2 * narrow, qPrintable(QString::number(narrow)));
}

// A live frame after a history puts the live window back on its channels:
// no longer refilled from the history.
void TestLivePlot::liveFrameEndsHistory()
{
    LongFixture f;
    f.frame(7);
    QTRY_COMPARE(f.plot.graph(0)->dataCount(), 1);
    QCOMPARE(f.plot.graph(0)->data()->at(0)->key, double(kLong));
    QCOMPARE(f.plot.graph(1)->data()->at(0)->value, 993.0);
    f.view(0, kLong);
    QCOMPARE(f.plot.graph(0)->dataCount(), 1);
    QCOMPARE(f.plot.graph(1)->dataCount(), 1);
}

// An overlaid capture adds channels: the first capture's histories follow the
// view while the second comes in live, then all of them do.
void TestLivePlot::overlayAddsHistories()
{
    LongFixture f;
    const int second = 300000;
    f.live.addGraphs(2, 4);
    f.frameCount = 0;
    const QByteArray frame = QByteArray::fromHex("AA5502") + QByteArray::fromHex("07D0") + QByteArray::fromHex("1F40");
    f.store.appendText(QStringLiteral("AA 55 02"));
    f.store.appendValues(frame, 2, 2, f.live.curves());
    f.live.redrawFrame(2, 2, f.frameCount);
    QTRY_COMPARE(f.plot.graph(3)->dataCount(), 1);
    f.view(654270, 654370);
    QVERIFY(f.holdsView(0));
    QVERIFY(f.holdsView(1));
    QCOMPARE(f.plot.graph(2)->dataCount(), 1);

    f.channelSeries[2] = noisykey::withSpikes(second, 3000);
    f.channelSeries[3] = noisykey::series(second, 8000);
    f.live.showHistory(f.channelSeries, 4, [](int) {});
    f.view(123400, 123500);
    for (int graph = 0; graph < 4; ++graph)
        QVERIFY2(f.holdsView(graph), qPrintable(QString::number(graph)));
    f.view(-10, kLong + 10);
    QVERIFY(f.holdsPoint(2, noisykey::kDipAt, noisykey::kDip));
    QCOMPARE(f.plot.graph(3)->data()->at(f.plot.graph(3)->dataCount() - 1)->key, double(second - 1));
}

// After clear() (the window's Reset) no history is read or drawn again, even
// with new graphs in place and the old series gone.
void TestLivePlot::clearForgetsHistories()
{
    LongFixture f;
    f.live.clear();
    f.channelSeries = QMap<int, QList<quint16>>();
    f.live.addGraphs(0, 2);
    f.view(0, 100);
    QCOMPARE(f.plot.graph(0)->dataCount(), 0);
    QCOMPARE(f.plot.graph(1)->dataCount(), 0);
}

void TestLivePlot::drawnAsFromEveryPoint_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    QTest::newRow("whole, spikes in view") << 0.0 << 300000.0 << 0.0 << 52000.0;
    QTest::newRow("whole, the noise") << -3.0 << 300003.0 << 1900.0 << 2200.0;
    QTest::newRow("30,000 keys, a touch") << 240000.0 << 270000.0 << 1900.0 << 2200.0;
    QTest::newRow("3,000 keys round a spike") << 249000.5 << 252000.5 << 1900.0 << 2200.0;
    QTest::newRow("1,200 keys") << 249500.0 << 250700.0 << 1900.0 << 2200.0;
}

// A 300,000-value capture drawn from HistoryCurve's points looks as it does
// from every point: the same pixels, bar a few where rounding puts a sample
// on the other side of a column's edge.
void TestLivePlot::drawnAsFromEveryPoint()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, bottom);
    QFETCH(double, top);
    const int n = 300000;
    Fixture every;
    LongFixture drawn(n);
    drawn.channelSeries[0][250000] = 50000;
    drawn.live.showHistory(drawn.channelSeries, 2, [](int) {});
    every.plot.resize(drawn.plot.size());
    every.plot.show();
    for (int c : {0, 1}) {
        QVector<QCPGraphData> points;
        for (int j = 0; j < n; ++j)
            points.append(QCPGraphData(j, drawn.channelSeries[c].at(j)));
        every.plot.graph(c)->data()->set(points, true);
    }
    QVERIFY(drawn.plot.graph(0)->dataCount() < n / 10);

    QImage images[2];
    int i = 0;
    for (QCustomPlot *plot : {&every.plot, &drawn.plot}) {
        plot->xAxis->setRange(lower, upper);
        plot->yAxis->setRange(bottom, top);
        plot->replot();
        images[i++] = plot->toPixmap().toImage();
    }
    int differing = 0;
    for (int y = 0; y < images[0].height(); ++y) {
        for (int x = 0; x < images[0].width(); ++x)
            differing += images[0].pixel(x, y) != images[1].pixel(x, y);
    }
    QVERIFY2(differing <= images[0].width() * images[0].height() / 500,
             qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
}

void TestLivePlot::farPixelsClamp()
{
    Fixture f;
    f.plot.xAxis->setRange(0, 1e12);
    f.plot.yAxis->setRange(-1e12, 0);
    const QPoint far = f.live.pixelToValue(QPoint(100000, -100000));
    QCOMPARE(far.x(), std::numeric_limits<int>::max());
    QCOMPARE(f.live.pixelToValue(QPoint(-100000, 100000)).y(), std::numeric_limits<int>::min());
}

QTEST_MAIN(TestLivePlot)
#include "tst_liveplot.moc"
