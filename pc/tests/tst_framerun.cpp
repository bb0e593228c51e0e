// SPDX-License-Identifier: GPL-3.0-or-later
// A load's frames appended in runs (the recent lines, live windows and
// curves brought up to date at each run's end) against the same frames
// appended one by one: at the end of every run the store's containers, the
// windows' extremes, both axes and the refilled curves are the same. Runs end
// on either side of the recent lines' and windows' limits, after an overlay
// that numbers from 1 again, with frames of other counts than the first
// (values without a curve, fewer values, none, a key first seen late) and
// with the operator's zoom between two runs.

#include "core/frame.h"
#include "display/liveplot.h"
#include "storemembers.h"

#include <qcustomplot.h>

#include <QtTest>

#include <functional>

namespace {

struct Frame
{
    QByteArray bytes;
    int firstChannel = 0;
};

// Count byte count, then values values (bytes may be fewer or more than the
// count says), frame n's value k being a wave that moves each key's extremes.
Frame makeFrame(int n, int count, int values, int firstChannel = 0)
{
    QByteArray f = QByteArray::fromHex("AA55") + char(count);
    for (int k = 0; k < values; ++k) {
        const int v = 30000 + 1000 * k + ((n * 37 + k * 11) % 400) * ((n / 90) % 2 ? -3 : 5);
        f += char(v >> 8);
        f += char(v & 0xFF);
    }
    f += char(0);
    return {f, firstChannel};
}

struct Side : StoreMembers
{
    QCustomPlot plot;
    LivePlot live{&plot, &channelWindow, nullptr};

    explicit Side(int graphs)
    {
        plot.resize(400, 300);
        live.addGraphs(0, graphs);
        plot.xAxis->setRange(-5, 5);
        plot.yAxis->setRange(-5, 5);
    }

    void oneByOne(const Frame &f, int n)
    {
        const int count = frame::channelCount(f.bytes);
        store.appendText(QStringLiteral("F%1").arg(n));
        if (count <= 0)
            return;
        store.appendValues(f.bytes, count, f.firstChannel, live.curves());
        live.redrawFrame(count, f.firstChannel, frameCount);
    }

    void inRun(const Frame &f, int n)
    {
        store.appendRunText(QStringLiteral("F%1").arg(n));
        store.appendRunValues(f.bytes, frame::channelCount(f.bytes), f.firstChannel, live.graphCount());
    }
};

void compareSides(Side &a, Side &b)
{
    QCOMPARE(b.frameCount, a.frameCount);
    QCOMPARE(b.logText, a.logText);
    QCOMPARE(b.recentLines, a.recentLines);
    QCOMPARE(b.frameLines, a.frameLines);
    QCOMPARE(b.channelSeries, a.channelSeries);
    QCOMPARE(b.channelWindow, a.channelWindow);
    for (auto w = a.channelWindow.cbegin(); w != a.channelWindow.cend(); ++w) {
        if (w->isEmpty())
            continue;
        QCOMPARE(b.live.curves().at(w.key()).extremes.min(), a.live.curves().at(w.key()).extremes.min());
        QCOMPARE(b.live.curves().at(w.key()).extremes.max(), a.live.curves().at(w.key()).extremes.max());
    }
    QCOMPARE(b.plot.xAxis->range().lower, a.plot.xAxis->range().lower);
    QCOMPARE(b.plot.xAxis->range().upper, a.plot.xAxis->range().upper);
    QCOMPARE(b.plot.yAxis->range().lower, a.plot.yAxis->range().lower);
    QCOMPARE(b.plot.yAxis->range().upper, a.plot.yAxis->range().upper);
    // What the next replot draws.
    a.live.rebuild();
    b.live.rebuild();
    for (int g = 0; g < a.plot.graphCount(); ++g) {
        const auto da = a.plot.graph(g)->data();
        const auto db = b.plot.graph(g)->data();
        QCOMPARE(db->size(), da->size());
        for (int j = 0; j < da->size(); ++j) {
            QCOMPARE(db->at(j)->key, da->at(j)->key);
            QCOMPARE(db->at(j)->value, da->at(j)->value);
        }
    }
}

} // namespace

class TestFrameRun : public QObject
{
    Q_OBJECT

private slots:
    void runsAsOneByOne_data();
    void runsAsOneByOne();
};

using Frames = std::function<QVector<Frame>()>;
Q_DECLARE_METATYPE(Frames)

namespace {

Frames plainFrames(int n, int count)
{
    return [n, count] {
        QVector<Frame> f;
        for (int i = 0; i < n; ++i)
            f.append(makeFrame(i, count, count));
        return f;
    };
}

// Three channels one by one, then an overlay of two more from key 3.
QVector<Frame> overlayFrames()
{
    QVector<Frame> f;
    for (int i = 0; i < 260; ++i)
        f.append(makeFrame(i, 3, 3));
    for (int i = 0; i < 400; ++i)
        f.append(makeFrame(i, 2, 2, 3));
    return f;
}

// Two channels with curves; frames of four (two without curves), of one,
// of a negative count, short of their count, and keys 2 and 3 first seen
// past frame 200.
QVector<Frame> oddFrames()
{
    QVector<Frame> f;
    for (int i = 0; i < 500; ++i) {
        if (i < 230)
            f.append(i % 17 == 5 ? makeFrame(i, 1, 1) : makeFrame(i, 2, 2));
        else if (i % 13 == 0)
            f.append(makeFrame(i, 0x90, 2));
        else if (i % 29 == 0)
            f.append(makeFrame(i, 4, 3));
        else
            f.append(makeFrame(i, 4, 4));
    }
    return f;
}

} // namespace

void TestFrameRun::runsAsOneByOne_data()
{
    QTest::addColumn<int>("graphs");
    QTest::addColumn<Frames>("frames");
    // Where runs end: frame indexes from 0, each run ending after it.
    QTest::addColumn<QVector<int>>("ends");
    // After the first this many frames, appended one by one on both sides,
    // frameCount goes back to 0 (an overlay load). -1: none.
    QTest::addColumn<int>("overlayAfter");

    QVector<int> everyFrame;
    for (int i = 0; i < 260; ++i)
        everyFrame.append(i);
    QTest::newRow("16 channels, one run") << 16 << plainFrames(700, 16) << QVector<int>{699} << -1;
    QTest::newRow("runs at the limits") << 4 << plainFrames(700, 4)
                                        << QVector<int>{0, 47, 48, 49, 50, 197, 198, 199, 200, 255, 511, 699} << -1;
    QTest::newRow("runs of one") << 2 << plainFrames(260, 2) << everyFrame << -1;
    QTest::newRow("1 key, long run") << 1 << plainFrames(3000, 1) << QVector<int>{1234, 2999} << -1;
    QTest::newRow("overlay") << 5 << Frames(overlayFrames) << QVector<int>{270, 308, 320, 459, 659} << 260;
    QTest::newRow("overlay, one run") << 5 << Frames(overlayFrames) << QVector<int>{659} << 260;
    QTest::newRow("other counts") << 2 << Frames(oddFrames) << QVector<int>{100, 229, 230, 231, 260, 499} << -1;
    QTest::newRow("other counts, one run") << 2 << Frames(oddFrames) << QVector<int>{499} << -1;
    QTest::newRow("keys without curves") << 0 << plainFrames(300, 3) << QVector<int>{150, 299} << -1;
}

void TestFrameRun::runsAsOneByOne()
{
    QFETCH(int, graphs);
    QFETCH(Frames, frames);
    QFETCH(QVector<int>, ends);
    QFETCH(int, overlayAfter);
    const QVector<Frame> all = frames();

    Side a(graphs);
    Side b(graphs);
    int i = 0;
    if (overlayAfter >= 0) {
        for (; i < overlayAfter; ++i) {
            a.oneByOne(all[i], i);
            b.oneByOne(all[i], i);
        }
        a.frameCount = 0;
        b.frameCount = 0;
    }
    int zooms = 0;
    for (const int end : ends) {
        for (; i <= end; ++i) {
            a.oneByOne(all[i], i);
            b.inRun(all[i], i);
        }
        b.live.redrawRun(b.store.endRun(b.live.curves()));
        QVERIFY(!b.store.inRun());
        compareSides(a, b);
        if (QTest::currentTestFailed())
            return;
        // The operator zooms in on the value axis between two runs: the next
        // frames widen it from there.
        if (++zooms % 3 == 0) {
            a.plot.yAxis->setRange(30500, 30600);
            b.plot.yAxis->setRange(30500, 30600);
        }
    }
}

QTEST_MAIN(TestFrameRun)
#include "tst_framerun.moc"
