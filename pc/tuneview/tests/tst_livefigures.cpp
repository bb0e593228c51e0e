// SPDX-License-Identifier: GPL-3.0-or-later
// The figures while capturing and after Stop, on a board recording: the
// last ten seconds without a suggestion, then the whole capture with one,
// and again after new parameters.
#include "tuneview/livefigures.h"
#include "tuneviewtest.h"

#include <QSignalSpy>
#include <QtTest>

// Recorded frames are fed into a LiveDecision, and the figures are checked at three levels:
// through the LiveFigures signal as capturing is switched on and off, through recentFigures called
// directly at a high frame rate, and through steadyWindow alone with hand-made presses.
class TestLiveFigures : public QObject
{
    Q_OBJECT
private slots:
    void captureThenStop();
    void steadyAtThousandFramesASecond();
    void steadyWindowEdges_data();
    void steadyWindowEdges();
};

void TestLiveFigures::captureThenStop()
{
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(tuneviewtest::demo(50, 24, {"--noise", "6"}), &r, &error), qPrintable(error));
    tuneview::LiveDecision d;
    QVERIFY(d.start(tuning::TuneConfig::moduleDefaults()));
    // Holds a pointer to d, so it is declared after it and destroyed before it.
    tuneview::LiveFigures live(&d);
    QSignalSpy figures(&live, &tuneview::LiveFigures::figures);
    live.setCapturing(true);
    // 900 frames at 50 a second are 18 seconds, enough to fill the ten-second window: about 500
    // frames before its edges are trimmed.
    tuneviewtest::feed(r, 0, 900, true, &d);
    QVERIFY(figures.wait(5000));
    QCOMPARE(figures.last()[0].toBool(), false);
    // The edges kept away from touches.
    QVERIFY2(live.analysis().frames >= 300 && live.analysis().frames <= 501,
             qPrintable(QString::number(live.analysis().frames)));
    for (const tuning::KeyStats &ks : live.analysis().keys)
        QVERIFY(!ks.hasSuggestion);

    tuneviewtest::feed(r, 900, r.frames.size(), true, &d);
    // Drops the updates made while capturing, so that the count and the first entry below belong
    // to the stop alone.
    figures.clear();
    live.setCapturing(false);
    QVERIFY(figures.wait(10000));
    QCOMPARE(figures.count(), 1);
    QCOMPARE(figures[0][0].toBool(), true);
    QCOMPARE(live.analysis().frames, qint64(r.frames.size()));
    QVERIFY(live.analysis().keys[0].hasSuggestion);

    tuning::TuneConfig c = d.config();
    c.differences[0] = 45;
    // Only the decision is told of the new difference; live has to notice the retune itself and
    // signal fresh figures.
    QVERIFY(d.retune(c));
    QVERIFY(figures.wait(10000));
    QCOMPARE(live.analysis().keys[0].difference, 45);
    QCOMPARE(live.analysis().results, d.results());
}

// 8 keys in sensitivity mode at 1,000 frames a second, touched in turn, the
// recent figures worked out every quarter second as the window does: a
// clean board's noise stays the key model's at every update, however the
// window's edges fall on the touches.
void TestLiveFigures::steadyAtThousandFramesASecond()
{
    simrecording::Script s;
    s.keys = 8;
    s.reliability = false;
    s.rate = 1000;
    s.seconds = 24;
    s.loop = 8;
    // Key k is touched from k + 0.3 to k + 0.9 seconds, which leaves 0.4 seconds between touches,
    // also where the 8-second loop repeats.
    for (int k = 0; k < 8; ++k)
        s.touches.append({k, 0.3 + k, 0.9 + k});
    s.extra = QStringList{QStringLiteral("--baud"), QStringLiteral("921600")};
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    // Key count and mode must match the script, since frames that do not fit the parameters stay
    // undecided.
    tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    c.keys = 8;
    c.reliability = false;
    tuneview::LiveDecision d;
    QVERIFY(d.start(c));
    // The frames below are fed without stamps, so the rate is given here.
    d.setRate(1000, tuning::TruthOptions::Given);
    const int noise = 4; // the board's default
    // For noise 4 this is sqrt(20 / 3), about 2.58, so the limit below is about 3.36, with a
    // peak-to-peak of at most 8.
    const double sd = std::sqrt(noise * (noise + 1) / 3.0);
    int updates = 0;
    // Steps of 250 frames put the window's edges at 0, 0.25, 0.5 and 0.75 of a second in turn; the
    // last two fall inside a touch, the first two between touches.
    for (int end = 10000; end <= r.frames.size(); end += 250) {
        tuneviewtest::feed(r, end == 10000 ? 0 : end - 250, end, false, &d);
        // This loop does not wait on the event loop, so the decision is stepped by hand, with room
        // for the whole recording.
        d.step(r.frames.size());
        tuning::Analysis a;
        const Result<QString> recentMade = d.recentFigures(tuneview::LiveFigures::kRecentSeconds, &a);
        QVERIFY2(recentMade, qPrintable(recentMade.reason()));
        ++updates;
        for (const tuning::KeyStats &ks : a.keys)
            for (const tuning::KeyChannelStats &cs : ks.channels)
                QVERIFY2(cs.noiseSd < 1.3 * sd && cs.noiseP2p <= 2 * noise && cs.quietMargin > 0,
                         qPrintable(QStringLiteral("frame %1, key %2: sd %3, p-p %4, quiet margin %5")
                                        .arg(end)
                                        .arg(ks.key)
                                        .arg(cs.noiseSd)
                                        .arg(cs.noiseP2p)
                                        .arg(cs.quietMargin)));
    }
    // From 10000 to 24000 in steps of 250 makes 56 + 1 updates; a shorter recording would
    // otherwise pass with fewer checks.
    QCOMPARE(updates, 57);
}

// Windows are half-open and the guard is 5 frames. Even a calm window gives up its last 5 frames,
// 100 to 95, while its start moves only for a press nearby.
void TestLiveFigures::steadyWindowEdges_data()
{
    QTest::addColumn<QVector<int>>("pressed"); // frames with a press, from 0
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    QTest::newRow("calm") << QVector<int>{} << 10 << 100 << 10 << 95;
    // The press runs on to frame 12, so the window begins after it and the guard: 12 + 1 + 5 = 18.
    QTest::newRow("press across the start") << QVector<int>{8, 9, 10, 11, 12} << 10 << 100 << 18 << 95;
    // Frame 6 lies outside the window but only 4 frames before it, so the start still moves, to 6
    // + 1 + 5 = 12.
    QTest::newRow("press before the start, within guard") << QVector<int>{6} << 10 << 100 << 12 << 95;
    // The end goes back to the guard before the press's first frame: 90 - 5 = 85.
    QTest::newRow("press at the end") << QVector<int>{90, 91, 92, 93, 94, 95, 96, 97, 98, 99} << 10 << 100 << 10 << 85;
    // Taking 5 frames off 14 would put the end before the start at 10, so the window is left as it
    // was.
    QTest::newRow("window shorter than its guards") << QVector<int>{} << 10 << 14 << 10 << 14;
}

void TestLiveFigures::steadyWindowEdges()
{
    QFETCH(QVector<int>, pressed);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, begin);
    QFETCH(int, end);
    // Holds frames 0 to last - 1, so the lookup may go back before first but must not reach last.
    std::vector<uint8_t> results(size_t(last), 0);
    for (int f : pressed)
        results[size_t(f)] = 1;
    const auto w = tuneview::LiveFigures::steadyWindow([&](qint64 i) { return results[size_t(i)] != 0; }, first, last, 5);
    QCOMPARE(w.first, qint64(begin));
    QCOMPARE(w.second, qint64(end));
}

QTEST_MAIN(TestLiveFigures)
#include "tst_livefigures.moc"
