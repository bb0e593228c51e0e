// SPDX-License-Identifier: GPL-3.0-or-later
// Every difference of a key swept in one pass gives what its own replay
// from power-on gives: the module's records put back from a checkpoint
// continue as if never left, a frame the decision over a range of
// differences calls settled comes out the same for each of them, and the
// sweep's verdicts equal replayExact's, difference by difference, on the
// hard boards (noisy, shallow, 1 and 8 keys, both modes, a board whose
// decision never returns to rest).
#include "simrecording.h"
#include "tuning/differencesweep.h"
#include "tuning/whatif.h"

#include "host/board.h"
#include "host/modulestate.h"

#include <QtTest>

using namespace tuning;

class TestDifferenceSweep : public QObject
{
    Q_OBJECT

private slots:
    void boards_data();
    void restoredGoesOnAlike_data() { boards_data(); }
    void restoredGoesOnAlike();
    void settledIsSameForEach_data() { boards_data(); }
    void settledIsSameForEach();
    void sweepIsEachAlone_data() { boards_data(); }
    void sweepIsEachAlone();
    void stretchesAreEachAlone_data() { boards_data(); }
    void stretchesAreEachAlone();
    void heldKeyAtEveryStretch();

private:
    bool analysed(Analysis *a);
};

void TestDifferenceSweep::boards_data()
{
    QTest::addColumn<int>("keys");
    QTest::addColumn<bool>("reliability");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("shallow"); // depth of every touch, -1 the board's
    QTest::newRow("4 keys, reliability, noisy, 1000/s") << 4 << true << 1000.0 << QStringList{"--noise", "9"} << -1;
    QTest::newRow("4 keys, sensitivity, shallow") << 4 << false << 200.0 << QStringList{"--noise", "6"} << 22;
    QTest::newRow("1 key, reliability, 50/s") << 1 << true << 50.0 << QStringList{"--noise", "5"} << -1;
    QTest::newRow("1 key, sensitivity") << 1 << false << 100.0 << QStringList{} << 30;
    QTest::newRow("8 keys, sensitivity") << 8 << false << 100.0 << QStringList{"--noise", "7"} << -1;
    // Eight keys are never the four calm keys the decision's recovery
    // counts: once a burst sets it off, it never returns to rest, and the
    // replays of different differences need not meet again.
    QTest::newRow("8 keys, reliability, bursts: never at rest again")
        << 8 << true << 100.0 << QStringList{"--bursts", "0.3@150", "--seed", "3"} << -1;
}

bool TestDifferenceSweep::analysed(Analysis *a)
{
    QFETCH(int, keys);
    QFETCH(bool, reliability);
    QFETCH(double, rate);
    QFETCH(QStringList, extra);
    QFETCH(int, shallow);
    simrecording::Script s;
    s.keys = keys;
    s.reliability = reliability;
    s.rate = rate;
    s.seconds = rate >= 1000 ? 6 : 24;
    s.loop = s.seconds / 2;
    for (int k = 0; k < keys; ++k) {
        const double at = 0.4 + k * (s.loop - 0.8) / keys;
        // A touch of key 1 with another key held, where the decision
        // chooses between them.
        s.touches.append({k, at, at + 0.35, shallow, shallow > 0 ? 6 : 0});
    }
    if (keys > 1)
        s.touches.append({1, 0.5, 0.7, -1});
    s.extra = extra;
    simrecording::Recording r;
    QString error;
    if (!simrecording::record(s, &r, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    AnalysisOptions o;
    o.config = TuneConfig::moduleDefaults();
    o.config.keys = keys;
    o.config.reliability = reliability;
    o.truth.rate = rate;
    o.truth.rateFrom = TruthOptions::Given;
    o.suggest = false;
    if (!simrecording::analyse(r, o, a, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

// A replay stopped halfway, its records saved, another replay run in
// between, then the records put back: it goes on exactly as the replay
// that was never stopped.
void TestDifferenceSweep::restoredGoesOnAlike()
{
    Analysis a;
    QVERIFY(analysed(&a));
    const TuneConfig &config = a.config;
    std::vector<uint8_t> whole, other;
    QVERIFY(replayValues(a.values, config, &whole));
    Replayer replayer;
    QVERIFY(replayer.start(config));
    std::vector<uint16_t> v(size_t(a.values.channels()));
    const qint64 half = a.values.frames() / 2;
    std::vector<uint8_t> got;
    for (qint64 i = 0; i < half; ++i) {
        a.values.frame(i, v.data());
        got.push_back(replayer.step(v.data()));
    }
    touchsim::ModuleState saved;
    touchsim::ModuleSeam::save(&saved);
    TuneConfig otherConfig = config;
    otherConfig.differences[0] = 3;
    QVERIFY(replayValues(a.values, otherConfig, &other));
    // The other replay started the module afresh with its own difference.
    for (int k = 0; k < config.keys; ++k)
        touchsim::ModuleSeam::setDifference(k, config.differences[k]);
    touchsim::ModuleSeam::restore(saved);
    for (qint64 i = half; i < a.values.frames(); ++i) {
        a.values.frame(i, v.data());
        got.push_back(replayer.step(v.data()));
    }
    QVERIFY(got == whole);
}

// Wherever the decision over a range of differences calls a frame settled,
// the module itself, from the same records, leaves the same records for
// every difference in the range. Ranges of every width around the
// configured difference, on every frame.
void TestDifferenceSweep::settledIsSameForEach()
{
    Analysis a;
    QVERIFY(analysed(&a));
    const TuneConfig &config = a.config;
    Replayer replayer;
    QVERIFY(replayer.start(config));
    std::vector<uint16_t> v(size_t(a.values.channels()));
    const int ranges[][2] = {{0, 255}, {20, 40}, {28, 32}, {5, 12}, {60, 200}, {30, 31}};
    qint64 settled = 0, unsettled = 0;
    for (qint64 i = 0; i < a.values.frames(); ++i) {
        a.values.frame(i, v.data());
        touchsim::ModuleState before, after;
        touchsim::ModuleSeam::save(&before);
        (void)replayer.step(v.data());
        touchsim::ModuleSeam::save(&after);
        const std::vector<uint8_t> frame = replayer.scanFrame();
        const int key = int(i % config.keys);
        for (const auto &range : ranges) {
            touchsim::ModuleSeam::restore(before);
            if (!touchsim::ModuleSeam::sameDecisionOver(frame.data(), frame.size(), key, range[0], range[1])) {
                ++unsettled;
                continue;
            }
            ++settled;
            touchsim::ModuleState first;
            for (int d = range[0]; d <= range[1]; ++d) {
                touchsim::ModuleSeam::restore(before);
                touchsim::ModuleSeam::setDifference(key, d);
                uint32_t word = 0;
                touchsim::Board::decide(frame.data(), frame.size(), &word);
                touchsim::ModuleState each;
                touchsim::ModuleSeam::save(&each);
                if (d == range[0])
                    first = each;
                QVERIFY2(each == first, qPrintable(QStringLiteral("frame %1 key %2 difference %3 of %4-%5")
                                                       .arg(i).arg(key).arg(d).arg(range[0]).arg(range[1])));
            }
        }
        touchsim::ModuleSeam::restore(after);
        touchsim::ModuleSeam::setDifference(key, config.differences[key]);
    }
    // Both answers come up, or the test shows nothing.
    QVERIFY(settled > 0);
    QVERIFY(unsettled > 0);
}

// The sweep's verdict of every difference of a key is replayExact's, on the
// first and the last key.
void TestDifferenceSweep::sweepIsEachAlone()
{
    Analysis a;
    QVERIFY(analysed(&a));
    int exactOnes = 0;
    for (int key : {0, a.config.keys - 1}) {
        // Judged on the key and on the keys its neighbours' values leave
        // exact, as the safe ranges are.
        std::vector<int> judged{key};
        for (int k = 0; k < a.config.keys; ++k) {
            bool exact = false;
            QVERIFY(replayExact(a.values, a.truth, a.config, {k}, &exact));
            if (exact && k != key)
                judged.push_back(k);
        }
        DifferenceSweep sweep;
        const Result<QString> swept = sweepDifferences(a.values, a.truth, a.config, key, judged, 0, 255, &sweep);
        QVERIFY2(swept, qPrintable(swept.reason()));
        QCOMPARE(int(sweep.exact.size()), 256);
        for (int d = 0; d <= 255; ++d) {
            TuneConfig probe = a.config;
            probe.differences[key] = d;
            bool exact = false;
            QVERIFY(replayExact(a.values, a.truth, probe, judged, &exact));
            QVERIFY2(bool(sweep.exact[size_t(d)]) == exact,
                     qPrintable(QStringLiteral("key %1 difference %2: alone %3").arg(key).arg(d).arg(exact)));
            exactOnes += exact;
        }
        // Part of the range only, and off the configured difference.
        DifferenceSweep part;
        QVERIFY(sweepDifferences(a.values, a.truth, a.config, key, judged, 40, 90, &part));
        for (int d = 40; d <= 90; ++d)
            QCOMPARE(part.exact[size_t(d - 40)], sweep.exact[size_t(d)]);
    }
    // Some differences pass and some fail, or the comparison shows little.
    QVERIFY(exactOnes > 0);
    QVERIFY(exactOnes < 2 * 256);
}

// Cut into stretches of the frames swept at once, every key's every
// difference still gets replayExact's verdict: a stretch takes the
// differences up in step with the baseline only where the one before left
// them so.
void TestDifferenceSweep::stretchesAreEachAlone()
{
    Analysis a;
    QVERIFY(analysed(&a));
    std::vector<int> keys;
    for (int k = 0; k < a.config.keys; ++k) {
        bool exact = false;
        QVERIFY(replayExact(a.values, a.truth, a.config, {k}, &exact));
        if (exact)
            keys.push_back(k);
    }
    if (keys.empty())
        keys = {0};
    std::vector<std::vector<bool>> alone(size_t(a.config.keys), std::vector<bool>(256, false));
    for (int key : keys)
        for (int d = 0; d <= 255; ++d) {
            TuneConfig probe = a.config;
            probe.differences[key] = d;
            bool exact = false;
            QVERIFY(replayExact(a.values, a.truth, probe, keys, &exact));
            alone[size_t(key)][size_t(d)] = exact;
        }
    QVERIFY(tuning::stretchStarts(a.config, a.truth, a.values.frames(), 4).size() > 1);
    // A stretch cannot start where the baseline shows a key.
    std::vector<uint8_t> results;
    QVERIFY(replayValues(a.values, a.config, &results));
    const auto shown = std::find_if(results.begin(), results.end(), [](uint8_t r) { return r != 0; });
    if (shown != results.end()) {
        SweepPiece piece;
        const qint64 from = qint64(shown - results.begin()) + 1;
        QVERIFY(sweepPiece(a.values, a.truth, a.config, keys.front(), keys, 0, 255, from, a.values.frames(), &piece));
        QVERIFY(!piece.usable);
    }
    for (int stretches : {1, 3, 4}) {
        std::vector<std::vector<bool>> clean;
        qint64 replayed = 0;
        const Result<QString> found = cleanDifferencesIn(a.values, a.truth, a.config, keys, stretches, &clean, &replayed);
        QVERIFY2(found, qPrintable(found.reason()));
        for (int key : keys)
            for (int d = 0; d <= 255; ++d)
                QVERIFY2(clean[size_t(key)][size_t(d)] == alone[size_t(key)][size_t(d)],
                         qPrintable(QStringLiteral("%1 stretches, key %2 difference %3").arg(stretches).arg(key).arg(d)));
    }
}

// A key held down by its difference (0, in sensitivity mode) shows in the
// baseline at every frame, so no stretch can start in step: the sweep of
// another key's differences falls back to one pass, and still gives each
// difference its own replay's verdict.
void TestDifferenceSweep::heldKeyAtEveryStretch()
{
    simrecording::Script s;
    s.reliability = false;
    s.rate = 100;
    s.seconds = 30;
    s.loop = 10;
    s.touches = {{0, 1, 1.5, -1}, {1, 4, 4.5, -1}, {2, 7, 7.5, -1}};
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    AnalysisOptions o;
    o.config = TuneConfig::moduleDefaults();
    o.config.reliability = false;
    o.truth.rate = s.rate;
    o.truth.rateFrom = TruthOptions::Given;
    o.suggest = false;
    Analysis a;
    QVERIFY(simrecording::analyse(r, o, &a, &error));
    TuneConfig held = a.config;
    held.differences[1] = 0;
    std::vector<uint8_t> results;
    QVERIFY(replayValues(a.values, held, &results));
    // Where stretches would start, the baseline shows the held key.
    const std::vector<qint64> starts = stretchStarts(held, a.truth, a.values.frames(), 4);
    QVERIFY(starts.size() > 1);
    for (size_t j = 1; j < starts.size(); ++j)
        QVERIFY(results[size_t(starts[j] - 1)] != 0);
    std::vector<std::vector<bool>> clean;
    qint64 replayed = 0;
    QVERIFY(cleanDifferencesIn(a.values, a.truth, held, {0}, 4, &clean, &replayed));
    int exactOnes = 0;
    for (int d = 0; d <= 255; ++d) {
        TuneConfig probe = held;
        probe.differences[0] = d;
        bool exact = false;
        QVERIFY(replayExact(a.values, a.truth, probe, {0}, &exact));
        QVERIFY2(clean[0][size_t(d)] == exact, qPrintable(QStringLiteral("difference %1").arg(d)));
        exactOnes += exact;
    }
    QVERIFY(exactOnes > 0);
}

QTEST_GUILESS_MAIN(TestDifferenceSweep)
#include "tst_differencesweep.moc"
