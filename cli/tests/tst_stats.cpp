// SPDX-License-Identifier: GPL-3.0-or-later
// Stats on captures from the simulator's key model, whose noise, rest level
// and touch depth are known: the figures come out within a count of the
// truth, and the suggested differences make the module report exactly the
// scripted presses.

#include "clitest.h"

#include <QtTest>

#include <cmath>

namespace {

struct Scenario {
    touchsim::KeyModelConfig model;
    double rate = 50;
    int frames = 0;
};

// Each key pressed once for three seconds, one after the other, a second
// apart: a few hundred frames of each, so that medians settle.
Scenario inTurn(int keys, bool reliability, int frequency, int noise, int depth, int rest = 5, int spread = 2)
{
    Scenario s;
    s.rate = 100;
    s.model.keys = keys;
    s.model.fourFrequencies = reliability;
    s.model.frequency = frequency;
    s.model.noise = noise;
    s.model.depth = depth;
    s.model.restOffset = rest;
    s.model.keySpread = spread;
    for (int k = 0; k < keys; ++k)
        s.model.touches.push_back({k, 1.0 + 4.0 * k, 4.0 + 4.0 * k, -1});
    s.frames = int(s.rate * (4.0 * keys + 1));
    return s;
}

// The frames (from 1) a touch covers fully, past the finger's ramps and a
// few frames' margin.
QPair<int, int> heldFrames(const touchsim::Touch &t, double rate)
{
    return {int(std::ceil((t.start + 0.1) * rate)) + 1, int(std::floor((t.end - 0.1) * rate)) + 1};
}

// Named ranges: every touch's inner frames, and quiet frames well away
// from every touch.
QStringList namedRanges(const Scenario &s)
{
    QStringList options;
    QVector<bool> nearTouch(s.frames, false);
    for (const touchsim::Touch &t : s.model.touches) {
        const QPair<int, int> held = heldFrames(t, s.rate);
        options << QStringLiteral("--touch") << QStringLiteral("%1@%2-%3").arg(t.key).arg(held.first).arg(held.second);
        for (int f = int((t.start - 0.2) * s.rate); f <= int((t.end + 0.2) * s.rate) + 1; ++f)
            if (f >= 0 && f < s.frames)
                nearTouch[f] = true;
    }
    for (int f = 0; f < s.frames;) {
        if (nearTouch[f]) {
            ++f;
            continue;
        }
        int e = f;
        while (e < s.frames && !nearTouch[e])
            ++e;
        options << QStringLiteral("--quiet") << QStringLiteral("%1-%2").arg(f + 1).arg(e);
        f = e;
    }
    return options;
}

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TestStats : public QObject
{
    Q_OBJECT

private slots:
    void knownNoiseAndDepth_data();
    void knownNoiseAndDepth();
    void suggestedDifferences_data();
    void suggestedDifferences();
    void noSuggestionWithoutSeparation();
};

void TestStats::knownNoiseAndDepth_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("named");

    QTest::newRow("reliability, noise 4, depth 60") << inTurn(4, true, 0, 4, 60) << QStringList() << false;
    QTest::newRow("reliability, noise 8, depth 120, rest 8, spread 3")
        << inTurn(4, true, 0, 8, 120, 8, 3) << QStringList() << false;
    QTest::newRow("no noise, depth 45") << inTurn(3, true, 0, 0, 45) << QStringList{"--keys", "3"} << false;
    QTest::newRow("sensitivity 1M, noise 3, depth 50")
        << inTurn(4, false, 0, 3, 50) << QStringList{"--mode", "sensitivity"} << false;
    QTest::newRow("sensitivity 7M, noise 5, depth 70")
        << inTurn(2, false, 2, 5, 70) << QStringList{"--mode", "sensitivity", "--keys", "2", "--tkfs", "2"} << false;
    // A difference the touches never reach: the module reports nothing, the
    // named ranges give the figures.
    QTest::newRow("named ranges, nothing reported") << inTurn(4, true, 0, 4, 60) << QStringList{"--dif", "80"} << true;
}

void TestStats::knownNoiseAndDepth()
{
    QFETCH(Scenario, scenario);
    QFETCH(QStringList, options);
    QFETCH(bool, named);
    if (named)
        options += namedRanges(scenario);
    cli::Analysis a;
    QString error;
    QVERIFY2(clitest::analyse(clitest::modelCapture(scenario.model, scenario.frames, scenario.rate), options, &a, &error),
             qPrintable(error));
    const touchsim::KeyModelConfig &m = scenario.model;
    QCOMPARE(a.frames, qint64(scenario.frames));
    QCOMPARE(int(a.keys.size()), m.keys);

    // Uniform integer noise of +/-N: peak-to-peak 2N, deviation
    // sqrt(((2N+1)^2 - 1) / 12).
    const double noiseSd = std::sqrt((std::pow(2.0 * m.noise + 1, 2) - 1) / 12);
    for (const cli::KeyStats &ks : a.keys) {
        QCOMPARE(ks.presses, named ? qint64(0) : qint64(1));
        QVERIFY(ks.quietFrames > 20);
        QVERIFY(ks.touchedFrames > 20);
        for (const cli::KeyChannelStats &cs : ks.channels) {
            const QByteArray where = QStringLiteral("key %1 channel %2").arg(ks.key).arg(cs.channel + 1).toLatin1();
            const double rest = m.reference[cs.frequency] - m.restOffset - m.keySpread * ks.key;
            QVERIFY2(std::abs(cs.baseline - rest) <= 1, where);
            QVERIFY2(std::abs(cs.noiseSd - noiseSd) <= 1, where);
            QVERIFY2(std::abs(cs.noiseP2p - 2 * m.noise) <= 1, where);
            // Each median within a count of the truth, so the depth
            // between them within two.
            QVERIFY2(std::abs(cs.touchedMedian - (rest - m.depth)) <= 1, where);
            QVERIFY2(std::abs(cs.signal - m.depth) <= 2, where);
            if (m.noise > 0)
                QVERIFY2(std::abs(cs.snr - double(m.depth) / (2 * m.noise)) <= 0.2, where);
            else
                QVERIFY2(std::isnan(cs.snr), where);
            // Margins against the trigger level the module uses.
            const int trigger = a.config.references[cs.frequency] - a.config.differences[ks.key];
            QCOMPARE(cs.trigger, trigger);
            QVERIFY2(std::abs(cs.quietMargin - (rest - m.noise - trigger)) <= 1, where);
            // The touch margin is to the highest value held inside a touch.
            QVERIFY2(std::abs(cs.touchMargin - (trigger - (rest - m.depth + m.noise))) <= 1, where);
        }
    }
    // The plain figures over every frame.
    for (size_t c = 0; c < a.channels.size(); ++c) {
        const cli::ChannelSummary &s = a.channels[c];
        QCOMPARE(s.count, qint64(scenario.frames));
        const int key = a.config.channelKey(int(c));
        const int rest = m.reference[a.config.channelFrequency(int(c))] - m.restOffset - m.keySpread * key;
        QVERIFY(s.max <= rest + m.noise && s.max >= rest + m.noise - 1);
        QVERIFY(s.min >= rest - m.noise - m.depth && s.min <= rest - m.noise - m.depth + 1);
        QVERIFY(s.mean < rest && s.mean > rest - m.depth);
        QVERIFY(s.sd > noiseSd);
    }
}

void TestStats::suggestedDifferences_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("falsePresses");

    // The demo of ./run: three rounds of its loop.
    Scenario demo;
    demo.model.keys = 4;
    demo.model.loopPeriod = 6;
    demo.model.touches = {{0, 0.5, 1.5, -1}, {1, 2.0, 3.0, -1}, {2, 3.5, 4.5, -1}, {3, 5.0, 5.8, 90}};
    demo.rate = 30;
    demo.frames = 540;
    QTest::newRow("demo") << demo << QStringList() << false;
    QTest::newRow("noisy and deep") << inTurn(4, true, 0, 10, 100, 10) << QStringList() << false;
    QTest::newRow("sensitivity") << inTurn(3, false, 0, 6, 70) << QStringList{"--mode", "sensitivity", "--keys", "3"}
                                 << false;
    // Keys that rest near the module's trigger level: key 3 is reported
    // while nobody touches it. The quiet and touched frames are named.
    QTest::newRow("false presses at rest") << inTurn(4, true, 0, 6, 100, 26, 2) << QStringList() << true;
}

void TestStats::suggestedDifferences()
{
    QFETCH(Scenario, scenario);
    QFETCH(QStringList, options);
    QFETCH(bool, falsePresses);
    if (falsePresses)
        options += namedRanges(scenario);
    cli::Analysis a;
    QString error;
    QVERIFY2(clitest::analyse(clitest::modelCapture(scenario.model, scenario.frames, scenario.rate), options, &a, &error),
             qPrintable(error));

    // The scripted presses, as frame ranges (from 1), loops unrolled.
    QVector<QVector<QPair<int, int>>> scripted(scenario.model.keys);
    const double period = scenario.model.loopPeriod > 0 ? scenario.model.loopPeriod : 1e9;
    for (double base = 0; base * scenario.rate < scenario.frames; base += period)
        for (touchsim::Touch t : scenario.model.touches) {
            t.start += base;
            t.end += base;
            if (t.start * scenario.rate < scenario.frames)
                scripted[t.key].append({int(t.start * scenario.rate) + 1, int(t.end * scenario.rate) + 1});
        }

    for (const cli::KeyStats &ks : a.keys) {
        const QByteArray where = QStringLiteral("key %1").arg(ks.key).toLatin1();
        if (falsePresses && ks.key == 3)
            QVERIFY2(ks.presses > scripted[ks.key].size(), where);
        QVERIFY2(ks.hasSuggestion, qPrintable(ks.noSuggestion));
        QVERIFY2(ks.suggestedQuietMargin > 0 && ks.suggestedTouchMargin > 0, where);
        QCOMPARE(ks.suggestedCheck.presses, qint64(scripted[ks.key].size()));
        QCOMPARE(ks.suggestedCheck.outside, qint64(0));
    }
    // Every press reported with the suggested differences lies on a scripted
    // touch of its key, and no other key is reported meanwhile.
    QVector<int> found(scenario.model.keys, 0);
    for (qint64 i = 0; i < a.frames; ++i) {
        const int r = a.suggestedResults[size_t(i)];
        if (!r)
            continue;
        QVERIFY2((r & (r - 1)) == 0, "one key at a time");
        const int key = qCountTrailingZeroBits(quint32(r));
        bool on = false;
        for (const QPair<int, int> &t : scripted[key])
            on = on || (i + 1 >= t.first && i + 1 <= t.second + 1);
        QVERIFY2(on, qPrintable(QStringLiteral("key %1 reported at frame %2").arg(key).arg(i + 1)));
        if (i == 0 || !(a.suggestedResults[size_t(i - 1)] & r))
            ++found[key];
    }
    for (int k = 0; k < scenario.model.keys; ++k)
        QCOMPARE(found[k], scripted[k].size());
}

// Every frame but the named touches' held ones called quiet: the landing
// and lifting frames reach as deep as the touches, and no difference is
// suggested, with the figures.
void TestStats::noSuggestionWithoutSeparation()
{
    const Scenario s = inTurn(4, true, 0, 4, 60);
    QStringList options{"--quiet", QStringLiteral("1-%1").arg(s.frames)};
    for (const touchsim::Touch &t : s.model.touches) {
        const QPair<int, int> held = heldFrames(t, s.rate);
        options << "--touch" << QStringLiteral("%1@%2-%3").arg(t.key).arg(held.first).arg(held.second);
    }
    cli::Analysis a;
    QString error;
    QVERIFY2(clitest::analyse(clitest::modelCapture(s.model, s.frames, s.rate), options, &a, &error),
             qPrintable(error));
    for (const cli::KeyStats &ks : a.keys) {
        QVERIFY(!ks.hasSuggestion);
        QVERIFY2(ks.noSuggestion.contains(QRegularExpression(QStringLiteral(
                     "^quiet values reach -?\\d+, touched values rise to -?\\d+: no level between them leaves 3 "
                     "counts on both sides$"))),
                 qPrintable(ks.noSuggestion));
        QCOMPARE(a.suggestedConfig.differences[ks.key], 30);
    }
}

QTEST_GUILESS_MAIN(TestStats)
#include "tst_stats.moc"
