// The live plot alone on a real plot widget: the redraw limit with the
// program's tick held by the test, the curves refilled from the windows, the
// history put on its last keys, and pixel-to-value conversion far off.

#include "liveplot.h"
#include "platform.h"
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
