// SPDX-License-Identifier: GPL-3.0-or-later
// Frames through the channel store onto the text pane and the plot, and the
// channel column, Fit, Reset, wheel zoom and double-click around them.
#include <QtTest>

#include <cmath>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSplitter>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "display/channelpalette.h"
#include "debugframes.h"
#include "core/hextext.h"
#include "mainwindow.h"
#include "display/panerefresh.h"
#include "core/platform.h"
#include "portlist.h"
#include "windowtest.h"

namespace {

using debugframes::makeFrame;

// Hands the window a frame with its hex text ready made, past on_SerialDataReceive, so no time
// stamp is added. A firstChannel above 0 shifts the values to later keys, as for an overlaid
// batch.
void feed(MainWindow &w, const QByteArray &frame, int firstChannel = 0)
{
    w.appendFrame(frame, toHexText(frame), firstChannel);
}

// The display done literally, point by point, on a second plot: graphs made
// per batch, every frame's channels refilled from their windows with the key
// axis set and the graph's axes rescaled (only enlarge), the whole history at
// Stop, and Fit. What the live plot must look like after every replot.
struct ReferencePlot
{
    QCustomPlot plot;
    // The latest values per key, from which the live curve is drawn. Keys beyond the graph count
    // are kept here as well.
    QMap<int, QList<quint16>> window;
    // Every value per key since the start; showAllData draws from it.
    QMap<int, QList<quint16>> series;
    int frameCount = 0;
    int channelCount = 0;

    ReferencePlot()
    {
        // The same ranges that the window has after Reset. They matter because the axes are later
        // only enlarged: a lower end of -5 stays until something sets the range anew.
        plot.xAxis->setRange(-5, 5);
        plot.yAxis->setRange(-5, 5);
    }
    // With append false this acts just once, while there are no channels; later frames with more
    // values add no graphs. With append true the new graphs continue after the existing ones: 4
    // channels and a count of 2 give graphs 4 and 5.
    void setupChannels(int count, bool append)
    {
        if (channelCount != 0 && !append)
            return;
        const int first = channelCount;
        channelCount = first + qMax(0, count);
        for (int i = first; i < channelCount; ++i)
            plot.addGraph();
    }
    void append(const QVector<int> &values, int firstChannel = 0)
    {
        // Counted before anything else, because both the drop below and the key positions use the
        // number of the current frame.
        ++frameCount;
        setupChannels(values.size(), false);
        for (int k = 0; k < values.size(); ++k) {
            const int key = firstChannel + k;
            series[key].append(quint16(values[k]));
            QList<quint16> &w = window[key];
            // From frame 200 on, one value goes out for each one that comes in. A key present in
            // every frame thus stays at the 199 values it had after frame 199, while a key first
            // seen at frame 200 or later stays at a single value.
            if (frameCount >= 200 && !w.isEmpty())
                w.removeFirst();
            w.append(quint16(values[k]));
        }
        // Only the keys of this frame are redrawn. A channel missing from a short frame keeps its
        // old curve, although the key axis moves on.
        for (int k = 0; k < values.size(); ++k) {
            const int key = firstChannel + k;
            // Such a value has been stored above but has no curve. It can show later, when an
            // overlaid batch creates a graph for its key.
            if (key >= plot.graphCount())
                continue;
            QCPGraph *g = plot.graph(key);
            // Empties the graph, since the keys drawn in this test lie far below the limit given.
            g->data()->removeBefore(100000000);
            const QList<quint16> &w = window[key];
            // Frame 250 with 199 values gives x0 = 51, so the points run from 51 to 249 and the
            // axis from 51 to 250. If the count has restarted, the window can be longer than
            // frameCount, and x0 is then held at 0.
            const int x0 = qMax(0, frameCount - w.size());
            for (int j = 0; j < w.size(); ++j)
                g->addData(x0 + j, w[j]);
            plot.xAxis->setRange(x0, frameCount);
            // Enlarges the axes and never shrinks them, so the value axis remembers peaks that
            // have left the window. It also widens the key axis when more points than counted
            // frames were drawn, such as 200 points at frame 1 of an overlaid batch.
            g->rescaleAxes(true);
        }
    }
    // Draws the whole history of the channels that have a graph. Values stored under later keys
    // stay undrawn.
    void showAllData()
    {
        for (int i = 0; i < channelCount; ++i) {
            QCPGraph *g = plot.graph(i);
            g->data()->removeBefore(100000000);
            const QList<quint16> s = series.value(i);
            for (int j = 0; j < s.size(); ++j)
                g->addData(j, s[j]);
        }
        if (channelCount > 0) {
            // Channel 0 decides the key axis: 250 samples show 50 to 250, 3 samples show 0 to 3.
            // The value axis is left as it is.
            const int n = series.value(0).size();
            plot.xAxis->setRange(qMax(0, n - 200), n);
        }
    }
    void fit()
    {
        // Shrinks both axes to almost nothing around 0, after which enlarging over each graph
        // gives a range that reaches from about 0 to the data. A range of 1000 to 2000 first
        // becomes 0.001 to 0.002.
        plot.xAxis->scaleRange(1e-6, 0);
        plot.yAxis->scaleRange(1e-6, 0);
        for (int i = 0; i < channelCount; ++i)
            plot.graph(i)->rescaleAxes(true);
    }
};

} // namespace

// Each test builds its own MainWindow. What they share is process-wide: the source of port names,
// set once, and the tick, which is put back after each test.
class TestLiveDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setPortNameSource(noPorts); }
    // Runs after a failed test too, so a tick fixed by one test can't hold up the refreshes of the
    // next.
    void cleanup() { platform::useSystemTick(); }

    void hexText_data();
    void hexText();
    void palette();
    void firstFrameSetsUpChannels();
    void recentLinesAfterRefresh();
    void windowsAndAxesAfter250Frames();
    void liveCurvesMatchFrameByFrameRedraw_data();
    void liveCurvesMatchFrameByFrameRedraw();
    void moreOrFewerValuesThanChannels();
    void negativeAndShortFrames();
    void timeStampedLines();
    void channelBoxes();
    void hideShowAndSelectAll();
    void fitReachesZero();
    void resetEmptiesEverything();
    void showAllDataShowsCurrentLog();
    void wheelZoomFollowsSelectedAxis();
    void doubleClickSelectsLine_data();
    void doubleClickSelectsLine();
    void doubleClickOnWrappedLines_data();
    void doubleClickOnWrappedLines();
    void frameNumbersAsWholeNumbers_data();
    void frameNumbersAsWholeNumbers();
};

void TestLiveDisplay::hexText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("one byte 0x0A") << QByteArray("\x0a", 1) << "0A";
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    QTest::newRow("zero and AA") << QByteArray("\x00\xaa", 2) << "00 AA";
    QTest::newRow("frame") << QByteArray::fromHex("aa5502012c01f423") << "AA 55 02 01 2C 01 F4 23";
    // Holds all sixteen hex digits, so a wrong or lower-case letter would show.
    QTest::newRow("all nibbles") << QByteArray::fromHex("0123456789abcdeff0") << "01 23 45 67 89 AB CD EF F0";
}

void TestLiveDisplay::hexText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(toHexText(bytes), text);
}

// Pins the order as well as the colours, since a channel takes its colour by index. Entries 22 and
// 23 are equal, so a colour does not identify a channel by itself.
void TestLiveDisplay::palette()
{
    const char *hex[32] = {"ff0000", "00c800", "0080ff", "ff00ff", "ff0080", "8000ff", "800080", "800040",
                           "0000ff", "0000a0", "00ffff", "008080", "ff8000", "808000", "000000", "ffff00",
                           "802020", "20c820", "204080", "802080", "802040", "402080", "402040", "402040",
                           "202080", "2020a0", "208080", "204040", "804020", "404020", "202020", "808020"};
    QCOMPARE(channelColors.size(), 32);
    for (int i = 0; i < 32; ++i) {
        QCOMPARE(channelColors[i].name(), QStringLiteral("#") + hex[i]);
        QCOMPARE(channelColors[i].alpha(), 255);
        // The box background puts the alpha aa in front of the same six digits, which makes it
        // translucent, while the palette colour itself is opaque.
        QCOMPARE(channelBoxStyleSheet(i),
                 QStringLiteral("padding:3px;background-color:#aa") + hex[i] + QStringLiteral(";"));
    }
}

void TestLiveDisplay::firstFrameSetsUpChannels()
{
    MainWindow w;
    w.on_pushButtonReset_clicked();
    w.on_SerialDataReceive(makeFrame({1, 2, 3}));
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    QCOMPARE(w.channelCount, 3);
    QCOMPARE(plot->graphCount(), 3);
    QCOMPARE(w.channelBoxes.size(), 3);
    // After AA 55 comes the count, 03, then two bytes per value with the high byte first. The
    // prefix stops there, so the frame's last byte is left to the comparison with toHexText below.
    QVERIFY(w.logText.startsWith("1: AA 55 03 00 01 00 02 00 03 "));
    QVERIFY(w.logText.endsWith("\n"));
    // frameLines holds the bare hex text; the number "1: " is added for the log and the recent
    // lines.
    QCOMPARE(w.frameLines, QVector<QString>{toHexText(makeFrame({1, 2, 3}))});
    QCOMPARE(w.recentLines, QList<QString>{"1: " + w.frameLines[0]});
    // Keys count from 0, whereas log lines and graph names count from 1.
    QCOMPARE(w.channelSeries.keys(), (QList<int>{0, 1, 2}));
    QCOMPARE(w.channelWindow.value(2), QList<quint16>{3});
}

void TestLiveDisplay::recentLinesAfterRefresh()
{
    // The program's tick stands still unless the test moves it.
    const quint32 tick = 5000;
    // With the tick held, the 59 frames below all arrive at the same moment, however long the loop
    // takes.
    platform::setFixedTick(tick);
    MainWindow w;
    w.on_pushButtonReset_clicked();
    QPlainTextEdit *pane = child<QPlainTextEdit>(&w, "plainTextEdit");
    for (int i = 1; i <= 59; ++i)
        feed(w, makeFrame({i}));
    // The first frame only starts the period.
    QVERIFY(pane->toPlainText().isEmpty());
    // The first frame more than 200 ms after the last refresh refreshes the
    // pane at once.
    platform::setFixedTick(tick + 201);
    feed(w, makeFrame({60}));
    QStringList expected;
    // The pane keeps the latest 49 lines, so after frame 60 it begins at 60 - 48 = 12. The full
    // log still has all 60.
    for (int i = 12; i <= 60; ++i)
        expected << QString::number(i) + ": " + toHexText(makeFrame({i}));
    QCOMPARE(w.recentLines.size(), 49);
    QCOMPARE(pane->toPlainText(), expected.join("\n") + "\n");
    QCOMPARE(w.logText.count('\n'), 60);
    QVERIFY(w.logText.startsWith("1: AA 55 01 00 01 "));

    // A frame within the period leaves the pane at its last refresh for
    // the moment; when no frame follows, the pane catches up by itself.
    feed(w, makeFrame({61}));
    QVERIFY(!pane->toPlainText().contains("61: "));
    // The tick still stands, so this refresh has to come through the event loop while QTRY_VERIFY
    // waits.
    QTRY_VERIFY(pane->toPlainText().endsWith("\n61: " + toHexText(makeFrame({61})) + "\n"));
    // One more line moves the start of the 49 from 12 to 13.
    QVERIFY(pane->toPlainText().startsWith("13: "));

    // The whole log replaces the recent lines, and a refresh still pending
    // does not bring them back.
    feed(w, makeFrame({62}));
    w.showAllData();
    QCOMPARE(pane->toPlainText(), w.logText);
    // Two periods are long enough for the refresh asked for by frame 62 to run, had it not been
    // dropped. The pane must still hold all 62 lines.
    QTest::qWait(2 * PaneRefresh::kPeriodMs);
    QCOMPARE(pane->toPlainText(), w.logText);
}

void TestLiveDisplay::windowsAndAxesAfter250Frames()
{
    MainWindow w;
    w.on_pushButtonReset_clicked();
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    for (int i = 0; i < 250; ++i)
        feed(w, makeFrame({1000 + i, 2000 - i}));
    // The curves are promised to be right after a replot, so the test asks for one before it reads
    // the points.
    plot->replot();
    for (int key = 0; key < 2; ++key) {
        // 199 and not 200, because dropping starts with the 200th frame, before its value is
        // added.
        QCOMPARE(w.channelWindow[key].size(), 199);
        QCOMPARE(w.channelSeries[key].size(), 250);
        const QVector<QPointF> p = points(plot->graph(key));
        QCOMPARE(p.size(), 199);
        // 250 frames less 199 values puts the first point at 51, and the last at 51 + 198 = 249.
        QCOMPARE(p.first().x(), 51.0);
        QCOMPARE(p.last().x(), 249.0);
    }
    QCOMPARE(points(plot->graph(0)).last().y(), 1249.0);
    QCOMPARE(plot->xAxis->range().lower, 51.0);
    QCOMPARE(plot->xAxis->range().upper, 250.0);
    // The value axis has grown over every value drawn, the dropped ones too.
    QCOMPARE(plot->yAxis->range().lower, -5.0);
    // 2000 is the first value of the second channel, long out of the window; -5 is left from the
    // range after Reset.
    QCOMPARE(plot->yAxis->range().upper, 2000.0);

    // Stop: the whole history, key axis on the last 200 samples.
    w.showAllData();
    QCOMPARE(points(plot->graph(1)).size(), 250);
    QCOMPARE(points(plot->graph(1)).first(), QPointF(0, 2000));
    // 250 samples less 200. This view is one sample wider than the live one, which begins at 51.
    QCOMPARE(plot->xAxis->range().lower, 50.0);
    QCOMPARE(plot->xAxis->range().upper, 250.0);
    QCOMPARE(plot->yAxis->range().upper, 2000.0);

    // The next frame goes back to the window view.
    feed(w, makeFrame({5, 6}));
    plot->replot();
    QCOMPARE(points(plot->graph(0)).size(), 199);
    // Frame 251 with 199 values starts at 52, so the new value lies at 52 + 198 = 250.
    QCOMPARE(points(plot->graph(0)).last(), QPointF(250, 5));
}

void TestLiveDisplay::liveCurvesMatchFrameByFrameRedraw_data()
{
    QTest::addColumn<int>("firstCount");   // values in the first frame
    QTest::addColumn<int>("maxCount");     // later frames carry 0 to maxCount values (firstCount if 0)
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("overlayCount"); // channels of an overlaid batch after the frames; 0: none
    QTest::addColumn<bool>("stopHalfway"); // the whole history shown after half the frames
    QTest::addColumn<quint32>("seed");

    // With maxCount 0 all frames carry the count of the first one.
    QTest::newRow("fixed count") << 4 << 0 << 900 << 0 << false << 42u;
    QTest::newRow("fewer and more values than channels") << 3 << 6 << 700 << 0 << false << 7u;
    QTest::newRow("window view again after the history") << 2 << 3 << 600 << 0 << true << 11u;
    // Frames of up to 5 values on 2 channels leave values under keys 2 to 4 without graphs. The
    // batch of 3 then creates graphs for exactly those keys.
    QTest::newRow("overlaid batch over keys with full windows") << 2 << 5 << 400 << 3 << false << 5u;
    QTest::newRow("overlaid batch after the history") << 3 << 0 << 300 << 2 << true << 9u;
}

void TestLiveDisplay::liveCurvesMatchFrameByFrameRedraw()
{
    // Random frames, replots at random moments, zooms, hidden channels and
    // Fit between frames: after every replot the curves and both axes equal
    // the literal redraw.
    QFETCH(int, firstCount);
    QFETCH(int, maxCount);
    QFETCH(int, frames);
    QFETCH(int, overlayCount);
    QFETCH(bool, stopHalfway);
    QFETCH(quint32, seed);

    MainWindow w;
    w.on_pushButtonReset_clicked();
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    ReferencePlot ref;
    // The seed comes from the row, so a failing sequence of frames and operator actions can be run
    // again unchanged.
    QRandomGenerator rng(seed);
    int level = 30000;

    // Replots the live plot alone; the reference has its data and ranges set directly and needs no
    // drawing. A failed comparison leaves just this lambda, so the callers test
    // currentTestFailed().
    const auto compare = [&] {
        plot->replot();
        QCOMPARE(plot->graphCount(), ref.plot.graphCount());
        QCOMPARE(plot->xAxis->range(), ref.plot.xAxis->range());
        QCOMPARE(plot->yAxis->range(), ref.plot.yAxis->range());
        for (int k = 0; k < plot->graphCount(); ++k)
            QCOMPARE(points(plot->graph(k)), points(ref.plot.graph(k)));
    };
    const auto run = [&](int count, int firstChannel, int maxValues) {
        for (int i = 0; i < count; ++i) {
            // The first frame of a run on channel 0 carries firstCount values, so that the first
            // run sets up the channels. Later frames draw a count from 0 to maxValues; with
            // maxValues 0 the count is fixed, at overlayCount for an overlaid batch.
            const int n = (i == 0 && firstChannel == 0) || maxValues == 0
                              ? (firstChannel == 0 ? firstCount : overlayCount)
                              : int(rng.bounded(maxValues + 1));
            QVector<int> values;
            // A random walk in steps of up to 1000, held within the 16 bits that a value has in
            // the frame.
            level = qBound(0, level + int(rng.bounded(2001)) - 1000, 65535);
            // Channels lie about 300 apart with up to 250 of jitter, so the axes depend on more
            // than one curve.
            for (int k = 0; k < n; ++k)
                values << qBound(0, level + int(rng.bounded(501)) - 250 + 300 * k, 65535);
            w.appendFrame(debugframes::makeFrame(values), QStringLiteral("frame"), firstChannel);
            ref.append(values, firstChannel);
            // Four of the 40 numbers do something, so about one frame in ten is followed by an
            // action of the operator.
            switch (rng.bounded(40)) {
            case 0: {
                // The operator zooms the value axis in.
                const double lower = rng.bounded(65535.0);
                // Only 50 wide, so the frames that follow usually have to enlarge it. Both plots
                // get the same range and must enlarge it alike.
                plot->yAxis->setRange(lower, lower + 50);
                ref.plot.yAxis->setRange(lower, lower + 50);
                break;
            }
            case 1: {
                // ... or drags the key axis away.
                const double lower = rng.bounded(1000.0) - 500;
                plot->xAxis->setRange(lower, lower + 20);
                ref.plot.xAxis->setRange(lower, lower + 20);
                break;
            }
            case 2:
                w.on_pushButtonFull_clicked();
                ref.fit();
                break;
            case 3:
                // Not repeated on the reference: hiding a channel must change neither its points
                // nor the axes. The check for an empty list keeps the random index valid.
                if (!w.channelBoxes.isEmpty()) {
                    QCheckBox *box = w.channelBoxes[int(rng.bounded(w.channelBoxes.size()))];
                    box->setChecked(!box->isChecked());
                }
                break;
            default:
                break;
            }
            // Replots about once in 7 frames, so several frames often pile up before the curves
            // are looked at. The last frame of a run is compared in any case.
            if (rng.bounded(7) == 0 || i == count - 1)
                compare();
            if (QTest::currentTestFailed())
                return;
        }
    };

    // When stopping halfway, 600 frames are split into 300 before the history view and 300 after
    // it, which have to bring the window view back.
    run(stopHalfway ? frames / 2 : frames, 0, maxCount);
    if (stopHalfway) {
        w.showAllData();
        ref.showAllData();
        compare();
        run(frames - frames / 2, 0, maxCount);
    }
    // The returns inside run and compare do not end the test, so a failure is caught here before
    // the overlay begins.
    if (QTest::currentTestFailed() || overlayCount == 0)
        return;

    // An overlaid batch: numbered from 1 again, keys from the channel count
    // upward, perhaps onto keys that already hold values without a graph.
    const int first = w.channelCount;
    // Both counts go back to 0 before the channels are added, so the batch is drawn from the left
    // edge again.
    w.frameCount = 0;
    w.setupChannels(overlayCount, true);
    ref.frameCount = 0;
    ref.setupChannels(overlayCount, true);
    compare();
    // 150 frames stay below the 200th, so nothing is dropped: a window left from before keeps its
    // values and grows by 150, reaching past the frame count.
    run(150, first, 0);
    w.showAllData();
    ref.showAllData();
    compare();
}

void TestLiveDisplay::moreOrFewerValuesThanChannels()
{
    MainWindow w;
    w.on_pushButtonReset_clicked();
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    feed(w, makeFrame({10, 20}));
    // The two extra values are stored under keys 2 and 3, but the channels stay as the first frame
    // set them up.
    feed(w, makeFrame({11, 21, 31, 41}));
    QCOMPARE(w.channelCount, 2);
    QCOMPARE(plot->graphCount(), 2);
    QCOMPARE(w.channelSeries.value(3), QList<quint16>{41});
    QCOMPARE(w.channelWindow.value(2), QList<quint16>{31});
    plot->replot();
    QCOMPARE(points(plot->graph(1)), (QVector<QPointF>{{0, 20}, {1, 21}}));

    // Fewer values: only channel 0 is redrawn; channel 1 keeps its picture.
    feed(w, makeFrame({12}));
    plot->replot();
    QCOMPARE(points(plot->graph(0)), (QVector<QPointF>{{0, 10}, {1, 11}, {2, 12}}));
    QCOMPARE(points(plot->graph(1)), (QVector<QPointF>{{0, 20}, {1, 21}}));
    QCOMPARE(w.channelSeries.value(1).size(), 2);

    w.showAllData();
    QCOMPARE(plot->graphCount(), 2);
    QCOMPARE(points(plot->graph(0)).size(), 3);
    // Three samples are fewer than 200, so the lower end is held at 0.
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 3));
}

void TestLiveDisplay::negativeAndShortFrames()
{
    MainWindow w;
    w.on_pushButtonReset_clicked();
    // Count byte 0x80: a line and an entry, but no values and no channels.
    const QByteArray negative = QByteArray::fromHex("aa558001020304");
    feed(w, negative);
    // The frame still counts and has its line, although it adds no channel. The first frame with
    // values can therefore set up the channels later.
    QCOMPARE(w.frameCount, 1);
    QCOMPARE(w.frameLines.size(), 1);
    QCOMPARE(w.channelCount, 0);
    QVERIFY(w.channelSeries.isEmpty());
    QCOMPARE(child<QCustomPlot>(&w, "widgetPlot")->graphCount(), 0);

    // Fewer than three bytes: no count at all.
    w.appendFrame(QByteArray::fromHex("aa55"), "AA 55", 0);
    QCOMPARE(w.frameCount, 2);
    QCOMPARE(w.channelCount, 0);

    // A frame shorter than its count says: the missing bytes read as 0.
    w.appendFrame(QByteArray::fromHex("aa5503010203"), "AA 55 03 01 02 03", 0);
    QCOMPARE(w.channelCount, 3);
    // The high byte comes first: 01 02 gives 0x0102, 03 without its low byte gives 0x0300, and the
    // third value has neither byte.
    QCOMPARE(w.channelSeries.value(0), QList<quint16>{0x0102});
    QCOMPARE(w.channelSeries.value(1), QList<quint16>{0x0300});
    QCOMPARE(w.channelSeries.value(2), QList<quint16>{0});
    // Numbered 3, because the two frames without values were counted as well.
    QVERIFY(w.logText.endsWith("3: AA 55 03 01 02 03\n"));
}

void TestLiveDisplay::timeStampedLines()
{
    MainWindow w;
    w.on_pushButtonReset_clicked();
    w.showTimeStamp = true;
    // Goes through the receive slot and not through feed, because the stamp is added there, before
    // the text reaches appendFrame.
    w.on_SerialDataReceive(makeFrame({0x7F}));
    const QRegularExpression stamped(
        "^AA 55 01 00 7F 7F \\| \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}$");
    QVERIFY2(stamped.match(w.frameLines[0]).hasMatch(), qPrintable(w.frameLines[0]));
    QVERIFY(w.logText.startsWith("1: AA 55 01 00 7F 7F | "));

    // Ticking the box does nothing until the next Start latches it.
    w.showTimeStamp = false;
    child<QCheckBox>(&w, "checkBoxTime")->setChecked(true);
    w.on_SerialDataReceive(makeFrame({0x7F}));
    QCOMPARE(w.frameLines[1], QStringLiteral("AA 55 01 00 7F 7F"));
}

void TestLiveDisplay::channelBoxes()
{
    MainWindow w;
    w.on_pushButtonReset_clicked();
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    QVBoxLayout *column = child<QVBoxLayout>(&w, "verticalChannels");
    feed(w, makeFrame({1, 2, 3, 4}));
    QCOMPARE(column->count(), 4);
    QCOMPARE(column->alignment(), Qt::AlignTop);
    QCOMPARE(column->spacing(), 10);
    QCOMPARE(column->contentsMargins(), QMargins(5, 0, 5, 9));
    for (int i = 0; i < 4; ++i) {
        QCheckBox *box = qobject_cast<QCheckBox *>(column->itemAt(i)->widget());
        QVERIFY(box);
        QCOMPARE(box, w.channelBoxes[i]);
        // The part before the dash is the load count, still 0 for live frames; the part after it
        // numbers the boxes of one batch from 1.
        const QString label = "0-" + QString::number(i + 1);
        QCOMPARE(box->text(), label);
        QCOMPARE(box->objectName(), "QCheckBox_" + label);
        QVERIFY(box->isChecked());
        QCOMPARE(box->styleSheet(), channelBoxStyleSheet(i));
        QCOMPARE(plot->graph(i)->name(), QString::number(i + 1));
        QCOMPARE(plot->graph(i)->pen().color(), channelColors[i]);
    }
    QCOMPARE(w.channelBoxes[0]->styleSheet(), QStringLiteral("padding:3px;background-color:#aaff0000;"));

    // A further batch, as an overlaid file adds it: labelled with the load
    // count, numbered from 1, coloured from where the last batch ended.
    w.loadCount = 2;
    w.setupChannels(2, true);
    QCOMPARE(w.channelCount, 6);
    QCOMPARE(column->count(), 6);
    // channelBoxes holds the newest batch alone, while the column and the plot keep all six.
    QCOMPARE(w.channelBoxes.size(), 2);
    QCOMPARE(w.channelBoxes[0]->objectName(), QStringLiteral("QCheckBox_2-1"));
    QCOMPARE(w.channelBoxes[1]->text(), QStringLiteral("2-2"));
    // The second box of the batch is channel 4 + 1 = 5, so it takes palette entry 5. The graph's
    // name likewise runs on to "6", although the box says "2-2".
    QCOMPARE(w.channelBoxes[1]->styleSheet(), channelBoxStyleSheet(5));
    QCOMPARE(plot->graph(5)->name(), QStringLiteral("6"));

    // Once channels exist a frame sets up nothing more.
    w.setupChannels(3, false);
    // With append false the call has no effect once there are channels, whatever the count.
    QCOMPARE(w.channelCount, 6);
}

void TestLiveDisplay::hideShowAndSelectAll()
{
    MainWindow w;
    w.on_pushButtonReset_clicked();
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    QCheckBox *selectAll = child<QCheckBox>(&w, "checkBoxSelectAll");
    feed(w, makeFrame({1, 2, 3}));

    w.channelBoxes[1]->setChecked(false);
    QVERIFY(!plot->graph(1)->visible());
    feed(w, makeFrame({4, 5, 6}));
    // Hiding stops the drawing, not the collecting: both frames are in the window of channel 1, so
    // its curve is complete when shown again.
    QCOMPARE(w.channelWindow.value(1).size(), 2);
    w.channelBoxes[1]->setChecked(true);
    QVERIFY(plot->graph(1)->visible());

    // Select-all acts on the newest batch only.
    w.loadCount = 1;
    w.setupChannels(2, true);
    selectAll->setChecked(false);
    // Graphs 0 to 2 belong to the first batch and keep their state; 3 and 4 are the two just
    // added.
    QVERIFY(plot->graph(0)->visible() && plot->graph(2)->visible());
    QVERIFY(!plot->graph(3)->visible() && !plot->graph(4)->visible());
    selectAll->setChecked(true);
    QVERIFY(plot->graph(3)->visible() && plot->graph(4)->visible());

    // After Reset there is nothing to toggle.
    w.on_pushButtonReset_clicked();
    // Toggled both ways so that the handler runs with no boxes and no graphs, where an index kept
    // from before Reset would point at nothing.
    selectAll->setChecked(false);
    selectAll->setChecked(true);
    QCOMPARE(plot->graphCount(), 0);

    // A new batch starts ticked whatever select-all says.
    selectAll->setChecked(false);
    feed(w, makeFrame({1}));
    QVERIFY(w.channelBoxes[0]->isChecked());
    QVERIFY(plot->graph(0)->visible());
}

void TestLiveDisplay::fitReachesZero()
{
    MainWindow w;
    w.on_pushButtonReset_clicked();
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    for (int i = 0; i < 20; ++i)
        feed(w, makeFrame({300 + 10 * i, 500 - 10 * i}));
    w.channelBoxes[1]->setChecked(false); // hidden graphs count too
    // Moves the view away from all the data, so Fit has to come back down and not merely enlarge.
    plot->yAxis->setRange(1000, 2000);
    w.on_pushButtonFull_clicked();
    // Not exactly 0: shrinking 1000 to 2000 by 1e-6, as ReferencePlot::fit does, leaves a lower
    // end of 0.001, and the data lies above that.
    QVERIFY(qAbs(plot->yAxis->range().lower) < 0.01);
    // 500 is the first value of the hidden channel; the visible one reaches just 490.
    QCOMPARE(plot->yAxis->range().upper, 500.0);
    QVERIFY(qAbs(plot->xAxis->range().lower) < 0.01);
    QCOMPARE(plot->xAxis->range().upper, 19.0);
}

void TestLiveDisplay::resetEmptiesEverything()
{
    MainWindow w;
    w.on_pushButtonReset_clicked();
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    for (int i = 0; i < 5; ++i)
        feed(w, makeFrame({i, i, i}));
    // The history view, the load count and the measure box are all moved off their initial state,
    // so the checks below can tell that Reset put them back.
    w.showAllData();
    w.loadCount = 3;
    child<QCheckBox>(&w, "checkBoxMesure")->setChecked(true);

    w.on_pushButtonReset_clicked();
    QCOMPARE(child<QVBoxLayout>(&w, "verticalChannels")->count(), 0);
    // Searches the window's children, not the layout, and no events run in between. Boxes taken
    // out of the column but still waiting as children to be deleted would be found here.
    QVERIFY(w.findChildren<QCheckBox *>(QRegularExpression("^QCheckBox_")).isEmpty());
    QVERIFY(w.channelBoxes.isEmpty());
    QCOMPARE(plot->graphCount(), 0);
    QCOMPARE(plot->xAxis->range(), QCPRange(-5, 5));
    QCOMPARE(plot->yAxis->range(), QCPRange(-5, 5));
    QCOMPARE(w.channelCount, 0);
    QCOMPARE(w.frameCount, 0);
    QCOMPARE(w.loadCount, 0);
    QVERIFY(w.logText.isEmpty() && w.frameLines.isEmpty() && w.recentLines.isEmpty());
    QVERIFY(w.channelWindow.isEmpty() && w.channelSeries.isEmpty());
    QVERIFY(child<QPlainTextEdit>(&w, "plainTextEdit")->toPlainText().isEmpty());
    QVERIFY(!child<QCheckBox>(&w, "checkBoxMesure")->isChecked());

    // The next frame starts a fresh numbering and fresh windows.
    feed(w, makeFrame({9}));
    plot->replot();
    // The number is 1 again and the point lies at key 0, so neither the log nor the windows carry
    // anything over.
    QCOMPARE(w.logText, "1: " + toHexText(makeFrame({9})) + "\n");
    QCOMPARE(points(plot->graph(0)), (QVector<QPointF>{{0, 9}}));
}

// showAllData skips laying out the log again when the pane already holds it;
// anything that changed the log or the pane since must still show.
void TestLiveDisplay::showAllDataShowsCurrentLog()
{
    MainWindow w;
    auto *pane = child<QPlainTextEdit>(&w, "plainTextEdit");
    for (int i = 0; i < 60; ++i)
        feed(w, makeFrame({i, 2 * i}));
    w.showAllData();
    QCOMPARE(pane->toPlainText(), w.logText);

    // One more frame makes the text last laid out stale, so the skip must not apply.
    feed(w, makeFrame({7, 8}));
    w.showAllData();
    QCOMPARE(pane->toPlainText(), w.logText);
    QVERIFY(pane->toPlainText().contains(QStringLiteral("61: AA 55 02 00 07 00 08")));

    // The log has not changed this time, only the pane, so comparing the log with its earlier
    // state would not be enough.
    pane->setPlainText(QStringLiteral("edited"));
    w.showAllData();
    QCOMPARE(pane->toPlainText(), w.logText);
}

void TestLiveDisplay::wheelZoomFollowsSelectedAxis()
{
    MainWindow w;
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    QCPAxisRect *rect = plot->axisRect(0);
    // A delta of 120 is one notch of an ordinary wheel, turned away from the user. The handler is
    // called directly with it, to look at the settings it makes on the axis rect.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);

    plot->xAxis->setSelectedParts(QCPAxis::spAxis);
    w.plotMouseWheel(&wheel);
    QCOMPARE(rect->rangeZoom(), Qt::Orientations(Qt::Horizontal));
    QCOMPARE(rect->rangeZoomFactor(Qt::Horizontal), w.zoomFactorH);
    // A factor of 1 leaves the range as it is, so the axis that is not selected stays put.
    QCOMPARE(rect->rangeZoomFactor(Qt::Vertical), 1.0);

    plot->xAxis->setSelectedParts(QCPAxis::spNone);
    plot->yAxis->setSelectedParts(QCPAxis::spAxis);
    w.plotMouseWheel(&wheel);
    QCOMPARE(rect->rangeZoom(), Qt::Orientations(Qt::Vertical));
    QCOMPARE(rect->rangeZoomFactor(Qt::Horizontal), 1.0);
    QCOMPARE(rect->rangeZoomFactor(Qt::Vertical), w.zoomFactorV);

    // With neither axis selected both zoom, each by its own factor.
    plot->yAxis->setSelectedParts(QCPAxis::spNone);
    w.plotMouseWheel(&wheel);
    QCOMPARE(rect->rangeZoom(), Qt::Horizontal | Qt::Vertical);
    QCOMPARE(rect->rangeZoomFactor(Qt::Horizontal), w.zoomFactorH);
    QCOMPARE(rect->rangeZoomFactor(Qt::Vertical), w.zoomFactorV);

    // Through the plot itself: the wheel over the plot with the key axis
    // selected zooms the key axis only.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    plot->xAxis->setRange(0, 100);
    plot->yAxis->setRange(0, 100);
    plot->replot();
    plot->xAxis->setSelectedParts(QCPAxis::spAxis);
    const QPointF centre = rect->rect().center();
    QWheelEvent real(centre, plot->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    // The direct calls above left both directions on. The value axis can stay at 0 to 100 only if
    // the selection is applied to this event before the rect zooms.
    QCoreApplication::sendEvent(plot, &real);
    QVERIFY(plot->xAxis->range().size() < 100);
    QCOMPARE(plot->yAxis->range(), QCPRange(0, 100));
}

void TestLiveDisplay::doubleClickSelectsLine_data()
{
    QTest::addColumn<double>("coordinate");
    QTest::addColumn<QString>("selected");
    QTest::newRow("5.7 selects the fifth line") << 5.7 << "5: line five";
    QTest::newRow("1 selects the first") << 1.2 << "1: line one";
    QTest::newRow("below 1 selects nothing") << 0.6 << "";
    QTest::newRow("negative selects nothing") << -3.0 << "";
}

void TestLiveDisplay::doubleClickSelectsLine()
{
    QFETCH(double, coordinate);
    QFETCH(QString, selected);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    QPlainTextEdit *pane = child<QPlainTextEdit>(&w, "plainTextEdit");
    // The text is put straight into the pane and no frame is fed, so the line has to be found from
    // what the pane shows.
    pane->setPlainText("1: line one\n2: line two\n3: line three\n4: line four\n5: line five\n6: line six\n");
    plot->xAxis->setRange(-10, 10);
    plot->replot();
    // The coordinate is rounded to a whole pixel. The positive ones in the rows keep away from
    // whole numbers, so that this shift does not change the frame that is hit.
    const QPoint at(qRound(plot->xAxis->coordToPixel(coordinate)), plot->height() / 2);
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(pane->textCursor().selectedText(), selected);

    // pixelToValue truncates toward zero.
    const QPoint value = w.pixelToValue(at);
    QCOMPARE(value.x(), int(plot->xAxis->pixelToCoord(at.x())));
}

void TestLiveDisplay::doubleClickOnWrappedLines_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("zoomed");
    QTest::newRow("first") << 1 << false;
    QTest::newRow("second") << 2 << false;
    QTest::newRow("frame 598") << 598 << false;
    QTest::newRow("last") << 600 << false;
    // Zoomed in, the key axis covers just 297 to 303, so the line must follow from the coordinate
    // and not from the position in the plot.
    QTest::newRow("frame 300 zoomed in") << 300 << true;
}

void TestLiveDisplay::doubleClickOnWrappedLines()
{
    QFETCH(int, frame);
    QFETCH(bool, zoomed);

    // A capture of 16-channel frames, whole on screen as after Stop, in a
    // log pane so narrow that every line wraps onto several rows.
    MainWindow w;
    w.resize(1000, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int i = 0; i < 600; ++i)
        w.on_SerialDataReceive(debugframes::generateFrame(16, [i](int k) { return 1000 + 100 * k + i % 50; }));
    w.showAllData();
    QSplitter *splitter = child<QSplitter>(&w, "splitter");
    splitter->setSizes({180, 800});
    QPlainTextEdit *pane = child<QPlainTextEdit>(&w, "plainTextEdit");
    // The splitter's sizes reach the pane through events, so the width is waited for before the
    // wrapping is checked.
    QTRY_VERIFY(pane->width() < 200);
    QTextDocument *doc = pane->document();
    // Each line on screen takes several rows.
    QTRY_VERIFY(doc->findBlockByNumber(0).layout()->lineCount() >= 3);

    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    if (zoomed)
        plot->xAxis->setRange(frame - 3, frame + 3);
    else
        plot->xAxis->setRange(-10, 610);
    plot->replot();
    // Aims at the middle of the frame's unit on the axis, so that rounding to a pixel to either
    // side still truncates to the same frame.
    const QPoint at(qRound(plot->xAxis->coordToPixel(frame + 0.5)), plot->height() / 2);
    // Checked before the click, so a plot too narrow to hit the frame is told apart from a wrong
    // choice of line.
    QCOMPARE(w.pixelToValue(at).x(), frame);
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, at);
    // frameLines counts from 0, so frame 598 is entry 597. The whole line must be selected, over
    // all the rows it wraps onto, and nothing of its neighbours.
    QCOMPARE(pane->textCursor().selectedText(), QString::number(frame) + ": " + w.frameLines.at(frame - 1));
}

void TestLiveDisplay::frameNumbersAsWholeNumbers_data()
{
    QTest::addColumn<int>("before"); // frames counted before the last five
    QTest::addColumn<int>("shown");  // frames on the key axis; 0: as drawn live
    QTest::newRow("a million") << 1046600 << 0;
    QTest::newRow("a million, zoomed to 4 frames") << 1046600 << 4;
    QTest::newRow("a million, zoomed out") << 1046600 << 900000;
    QTest::newRow("a hundred million") << 99999990 << 0;
    // 2000000000 + 5 still fits an int, whose largest value is 2147483647.
    QTest::newRow("two billion, zoomed in") << 2000000000 << 3;
    QTest::newRow("small") << 0 << 0;
}

// The key axis labels frame numbers as the log numbers them: whole numbers,
// never "1.0466·10⁶", and no fractions when zoomed in deep.
void TestLiveDisplay::frameNumbersAsWholeNumbers()
{
    QFETCH(int, before);
    QFETCH(int, shown);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.on_pushButtonReset_clicked();
    // Set by hand so that five frames are enough to reach large numbers; feeding a million would
    // take too long.
    w.frameCount = before;
    for (int i = 0; i < 5; ++i)
        feed(w, makeFrame({1000 + i}));
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    // The range ends at the newest frame: 1046600 before and 4 shown give 1046601 to 1046605,
    // where an ordinary axis might well put ticks at fractions.
    if (shown > 0)
        plot->xAxis->setRange(before + 5 - shown, before + 5);
    // Redraws at once, so the tick vectors read below belong to the range just set.
    plot->replot(QCustomPlot::rpImmediateRefresh);

    const QVector<QString> labels = plot->xAxis->tickVectorLabels();
    const QVector<double> ticks = plot->xAxis->tickVector();
    // Without at least two labels the loop below could pass with little or nothing checked.
    QVERIFY(labels.size() >= 2);
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(ticks.at(i), std::round(ticks.at(i)));
        // The label must be the plain digits of its tick: no exponent, no decimals and no
        // separators between groups.
        QCOMPARE(labels.at(i), QString::number(qint64(ticks.at(i))));
    }
}

QTEST_MAIN(TestLiveDisplay)
#include "tst_livedisplay.moc"
