// SPDX-License-Identifier: GPL-3.0-or-later
// Tuning on the simulated board with known scripts: the touches are found
// from the values, a suggested difference is given only where replaying
// with it reports exactly the scripted touches and nothing else (checked
// here from the replay itself, not from the library's own check), and where
// none is given the reason says why.

#include "simrecording.h"

#include <QtTest>

#include <cmath>

using simrecording::Script;
using simrecording::Touch;

namespace {

// The demo's script: each key in turn, key 3 deeper.
Script demo(double rate, double seconds = 12)
{
    Script s;
    s.rate = rate;
    s.seconds = seconds;
    s.loop = 6;
    s.touches = {{0, 0.5, 1.5, -1}, {1, 2.0, 3.0, -1}, {2, 3.5, 4.5, -1}, {3, 5.0, 5.8, 90}};
    return s;
}

Script withExtra(Script s, const QStringList &extra)
{
    s.extra = extra;
    return s;
}

tuning::AnalysisOptions optionsFor(const Script &s)
{
    tuning::AnalysisOptions o;
    o.config = tuning::TuneConfig::moduleDefaults();
    o.config.keys = s.keys;
    o.config.reliability = s.reliability;
    return o;
}

// The presses of key k in results (frames from 1) that each meet a scripted
// touch, counted per touch; false with where it went wrong otherwise.
bool exactlyScripted(const QVector<Touch> &touches, const std::vector<uint8_t> &results, int key, double rate,
                     QString *where)
{
    QVector<int> met(touches.size(), 0);
    const int n = int(results.size());
    for (int i = 0; i < n; ++i) {
        if (!(results[size_t(i)] & (1u << key)) || (i && (results[size_t(i - 1)] & (1u << key))))
            continue;
        int e = i;
        while (e < n && (results[size_t(e)] & (1u << key)))
            ++e;
        bool inside = false;
        for (int t = 0; t < touches.size(); ++t)
            if (touches[t].key == key && i / rate <= touches[t].end + 0.15 && e / rate >= touches[t].start) {
                ++met[t];
                inside = true;
            }
        if (!inside) {
            *where = QStringLiteral("key %1: press at frame %2 outside every scripted touch").arg(key).arg(i + 1);
            return false;
        }
    }
    for (int t = 0; t < touches.size(); ++t)
        if (touches[t].key == key && met[t] != 1) {
            *where = QStringLiteral("key %1: touch at %2 s reported %3 times").arg(key).arg(touches[t].start).arg(met[t]);
            return false;
        }
    return true;
}

// TouchResult after each frame of rec, replayed by the module with config.
bool replay(const simrecording::Recording &rec, const tuning::TuneConfig &config, std::vector<uint8_t> *results,
            QString *error)
{
    tuning::Replayer replayer;
    if (!replayer.start(config, error))
        return false;
    for (const QVector<quint16> &f : rec.frames)
        results->push_back(replayer.step(f.constData()));
    return true;
}

// Whether key k has a press held fewer frames than the debounce takes: a
// flicker, not a touch reported.
bool shortPress(const std::vector<uint8_t> &results, int k, int debounce)
{
    qint64 held = 0;
    for (size_t i = 0; i <= results.size(); ++i) {
        if (i < results.size() && (results[i] & (1u << k))) {
            ++held;
            continue;
        }
        if (held && held < debounce)
            return true;
        held = 0;
    }
    return false;
}

// The safe range's edges by replay against the script: key k at lo and hi,
// the others at their suggestions, and the replay reports each scripted
// touch of k and of the suggested keys once and nothing else; at lo - 1 and
// hi + 1 (inside 0-255) it does not.
bool safeEdgesHold(const simrecording::Recording &rec, const tuning::TuneConfig &config, const QVector<Touch> &touches,
                   int k, const std::vector<int> &suggested, const tuning::SafeRange &safe, double rate, QString *where)
{
    if (!safe.found() || safe.lo > config.differences[k] || safe.hi < config.differences[k]) {
        *where = QStringLiteral("key %1: no safe range around its suggestion").arg(k);
        return false;
    }
    for (int d : {safe.lo - 1, safe.lo, safe.hi, safe.hi + 1}) {
        if (d < 0 || d > 255)
            continue;
        tuning::TuneConfig probe = config;
        probe.differences[k] = d;
        std::vector<uint8_t> results;
        if (!replay(rec, probe, &results, where))
            return false;
        QString wrong;
        const bool inside = d >= safe.lo && d <= safe.hi;
        bool exact = true;
        for (int j : suggested)
            exact = exact && exactlyScripted(touches, results, j, rate, &wrong) && !shortPress(results, j, config.debounce);
        if (exact != inside) {
            *where = QStringLiteral("key %1, safe %2-%3, at %4: %5").arg(k).arg(safe.lo).arg(safe.hi).arg(d)
                         .arg(inside ? wrong : QStringLiteral("exact"));
            return false;
        }
    }
    return true;
}

// Each row of the debounce table is the replay with that debounce: the
// presses it counts are the module's. Present exactly when a key pressed
// outside its touches or repeated one.
bool debounceTableIsReplay(const simrecording::Recording &rec, const tuning::Analysis &a, QString *where)
{
    bool chatter = false;
    for (const tuning::KeyStats &ks : a.keys)
        chatter = chatter || ks.check.outside || ks.check.repeated;
    if (a.debounce.checks.empty() != !chatter) {
        *where = QStringLiteral("debounce table %1").arg(chatter ? "missing" : "without need");
        return false;
    }
    for (size_t d = 0; d < a.debounce.checks.size(); ++d) {
        tuning::TuneConfig probe = a.config;
        probe.debounce = int(d + 1);
        std::vector<uint8_t> results;
        if (!replay(rec, probe, &results, where))
            return false;
        tuning::PressCount count;
        for (size_t i = 0; i < results.size(); ++i)
            count.add(i ? results[i - 1] : 0, results[i]);
        for (int k = 0; k < a.config.keys; ++k)
            if (count.presses[k] != a.debounce.checks[d][size_t(k)].presses) {
                *where = QStringLiteral("debounce %1, key %2: %3 presses, the table says %4")
                             .arg(d + 1).arg(k).arg(count.presses[k]).arg(a.debounce.checks[d][size_t(k)].presses);
                return false;
            }
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Script)

class TestScenarios : public QObject
{
    Q_OBJECT

private slots:
    void suggestions_data();
    void suggestions();
    void sameAtEveryRate_data();
    void sameAtEveryRate();
    void driftProjected_data();
    void driftProjected();
};

void TestScenarios::suggestions_data()
{
    QTest::addColumn<Script>("script");
    // Per key: 'y' a suggestion, 'n' none (with this reason), '-' an
    // untouched key, which has none either, '?' either.
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("reason");

    QTest::newRow("clean") << demo(30) << "yyyy" << "";
    QTest::newRow("noise 15, depth 40")
        << withExtra(demo(30, 40), {"--noise", "15", "--depth", "40"}) << "yyyy" << "";
    Script shallow;
    shallow.seconds = 16;
    for (int i = 0; i < 5; ++i)
        shallow.touches.append({0, 1.0 + 3 * i, 2.0 + 3 * i, 25});
    QTest::newRow("shallow key, 25 deep") << shallow << "y---" << "";
    Script both = demo(30, 12);
    both.touches = {{0, 0.5, 1.5, -1}, {2, 0.5, 1.5, -1}, {1, 2.5, 3.5, -1}};
    // Key 0 pressed a little earlier than key 2 at some difference found
    // by replay: the module then reports it, and key 2 never.
    QTest::newRow("two keys at once") << both << "yyn-" << "not reported while another key was held";
    Script eight;
    eight.keys = 8;
    eight.seconds = 10;
    for (int k = 0; k < 8; ++k)
        eight.touches.append({k, 0.3 + 1.2 * k, 1.0 + 1.2 * k, -1});
    // The module on the simulated board never reports keys 4 to 7 in
    // reliability mode: their levels are refused by the replay.
    QTest::newRow("8 keys") << withExtra(eight, {"--noise", "8", "--depth", "100"}) << "yyyynnnn"
                            << "^the replay with \\d+ reports 0 presses for 1 touches \\(1 not reported: reported only while one of "
                               "keys 0-3 is triggered\\)$";
    Script sensitivity = demo(30);
    sensitivity.reliability = false;
    QTest::newRow("sensitivity mode") << sensitivity << "yyyy" << "";
    QTest::newRow("320 frames/s") << demo(320) << "yyyy" << "";
    QTest::newRow("1,000 frames/s") << demo(1000) << "yyyy" << "";
    QTest::newRow("drift") << withExtra(demo(50, 60), {"--drift", "-10"}) << "yyyy" << "";
    QTest::newRow("interference") << withExtra(demo(50, 24), {"--interference", "6@0.7"}) << "yyyy" << "";
    // Bursts fall at random: the keys they hit in quiet frames get no
    // suggestion, with the figures.
    QTest::newRow("bursts") << withExtra(demo(50, 24), {"--bursts", "0.3@80"}) << "nn?n"
                            << "quiet values reach -\\d+, touched values rise to -?\\d+: no level between them "
                               "leaves 3 counts on both sides";
}

void TestScenarios::suggestions()
{
    QFETCH(Script, script);
    QFETCH(QString, expected);
    QFETCH(QString, reason);
    simrecording::Recording rec;
    QString error;
    QVERIFY2(simrecording::record(script, &rec, &error), qPrintable(error));
    tuning::Analysis a;
    QVERIFY2(simrecording::analyse(rec, optionsFor(script), &a, &error), qPrintable(error));

    const QVector<Touch> touches = script.unrolled();
    QVERIFY2(debounceTableIsReplay(rec, a, &error), qPrintable(error));
    std::vector<int> suggested;
    for (const tuning::KeyStats &ks : a.keys)
        if (ks.hasSuggestion)
            suggested.push_back(ks.key);
    for (int k = 0; k < script.keys; ++k) {
        const tuning::KeyStats &ks = a.keys[size_t(k)];
        const QByteArray where = QStringLiteral("key %1: %2").arg(k).arg(ks.noSuggestion).toLatin1();
        // The touches found from the values are the scripted ones.
        const int scripted = int(std::count_if(touches.begin(), touches.end(), [&](const Touch &t) { return t.key == k; }));
        QCOMPARE(int(a.truth.keys[size_t(k)].spans.size()), scripted);
        if (expected[k] != QLatin1Char('?'))
            QVERIFY2(ks.hasSuggestion == (expected[k] == QLatin1Char('y')), where);
        if (ks.hasSuggestion) {
            QString wrong;
            QVERIFY2(exactlyScripted(touches, a.suggestedResults, k, script.rate, &wrong), qPrintable(wrong));
            QVERIFY2(safeEdgesHold(rec, a.suggestedConfig, touches, k, suggested, ks.safe, script.rate, &wrong),
                     qPrintable(wrong));
        } else if (expected[k] == QLatin1Char('n')) {
            QVERIFY2(ks.noSuggestion.contains(QRegularExpression(reason)), where);
        }
    }
}

// The same script at 30, 320 and 1,000 frames a second, with and without
// time stamps: the same noise and the same suggestions, since touches are
// found by time and their edges by the values. Without stamps the rate is
// given or assumed (50), and a wrong one must not turn landings into noise.
void TestScenarios::sameAtEveryRate_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("stamps");
    QTest::addColumn<double>("given"); // frames a second told, 0 for none
    QTest::addColumn<int>("slack");    // counts the suggestions and noise p-p may differ from 30 frames/s
    QTest::newRow("320 frames/s") << 320.0 << true << 0.0 << 0;
    QTest::newRow("1,000 frames/s") << 1000.0 << true << 0.0 << 0;
    QTest::newRow("1,000 frames/s unstamped, rate given") << 1000.0 << false << 1000.0 << 2;
    QTest::newRow("1,000 frames/s unstamped, rate assumed") << 1000.0 << false << 0.0 << 2;
}

namespace {

// Per key the suggestion (-1 for none), then key 0's noise p-p.
QVector<int> suggestedAndNoise(double rate, bool stamps, double given, QString *error)
{
    simrecording::Recording rec;
    const Script s = demo(rate);
    if (!simrecording::record(s, &rec, error))
        return {};
    tuning::AnalysisOptions options = optionsFor(s);
    if (given > 0) {
        options.truth.rate = given;
        options.truth.rateFrom = tuning::TruthOptions::Given;
    }
    tuning::Analysis a;
    if (!simrecording::analyse(rec, options, &a, error, stamps))
        return {};
    QVector<int> out;
    for (const tuning::KeyStats &ks : a.keys)
        out.append(ks.hasSuggestion ? ks.suggested : -1);
    out.append(a.keys[0].channels[0].noiseP2p);
    // Where the touches were found, they are the scripted ones.
    for (const tuning::KeyTruth &kt : a.truth.keys)
        if (kt.spans.size() != 2)
            *error = QStringLiteral("%1 touches found on a key touched twice").arg(kt.spans.size());
    return out;
}

} // namespace

void TestScenarios::sameAtEveryRate()
{
    QFETCH(double, rate);
    QFETCH(bool, stamps);
    QFETCH(double, given);
    QFETCH(int, slack);
    QString error;
    const QVector<int> reference = suggestedAndNoise(30, true, 0, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QVector<int> got = suggestedAndNoise(rate, stamps, given, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(got.size(), reference.size());
    for (int i = 0; i < got.size(); ++i) {
        const QByteArray where = QStringLiteral("%1: %2 against %3 at 30 frames/s")
                                     .arg(i < got.size() - 1 ? QStringLiteral("key %1's suggestion").arg(i)
                                                             : QStringLiteral("noise p-p"))
                                     .arg(got[i])
                                     .arg(reference[i])
                                     .toLatin1();
        QVERIFY2(got[i] >= 0 && reference[i] >= 0, where);
        QVERIFY2(std::abs(got[i] - reference[i]) <= slack, where);
    }
}

namespace {

// A board whose rest level drifts, touched on each key in turn every 20 s.
Script drifting(double perMinute, double minutes)
{
    Script s;
    s.rate = 50;
    s.seconds = minutes * 60;
    s.loop = 20;
    s.touches = {{0, 2, 3, -1}, {1, 7, 8, -1}, {2, 12, 13, -1}, {3, 17, 18, -1}};
    s.extra = QStringList{"--spread", "0"};
    if (perMinute != 0)
        s.extra << "--drift" << QString::number(perMinute);
    return s;
}

} // namespace

// Drift told apart from noise and projected: the measured drift is the
// board's, the noise the same as without drift, and a suggestion asked to
// hold 30 minutes from a 10-minute capture keeps every touch of the same
// board's 30-minute capture once and adds none, or there is none and the
// reason gives the drift.
void TestScenarios::driftProjected_data()
{
    QTest::addColumn<double>("drift");   // counts a minute
    QTest::addColumn<double>("minutes"); // recorded
    QTest::addColumn<double>("later");   // minutes of the same board the suggestion must hold on, 0 for none
    QTest::newRow("-1 a minute, 10 minutes, held 30") << -1.0 << 10.0 << 30.0;
    QTest::newRow("-1 a minute, 30 minutes") << -1.0 << 30.0 << 0.0;
    QTest::newRow("-3 a minute, 10 minutes, held 30") << -3.0 << 10.0 << 30.0;
    QTest::newRow("-3 a minute, 30 minutes") << -3.0 << 30.0 << 0.0;
}

void TestScenarios::driftProjected()
{
    QFETCH(double, drift);
    QFETCH(double, minutes);
    QFETCH(double, later);
    QString error;
    simrecording::Recording still, moving;
    QVERIFY2(simrecording::record(drifting(0, minutes), &still, &error), qPrintable(error));
    QVERIFY2(simrecording::record(drifting(drift, minutes), &moving, &error), qPrintable(error));
    tuning::AnalysisOptions options = optionsFor(drifting(drift, minutes));
    options.holdMinutes = later;
    tuning::Analysis a, b;
    QVERIFY2(simrecording::analyse(still, options, &b, &error), qPrintable(error));
    QVERIFY2(simrecording::analyse(moving, options, &a, &error), qPrintable(error));
    for (int k = 0; k < 4; ++k) {
        const tuning::KeyStats &ks = a.keys[size_t(k)];
        QVERIFY2(std::abs(ks.driftPerMinute - drift) < 0.1 * std::abs(drift), qPrintable(QString::number(ks.driftPerMinute)));
        QVERIFY(!std::isfinite(b.keys[size_t(k)].driftPerMinute));
        // The quiet values meet the trigger level when the drift has taken
        // the quiet margin at the end, within a minute.
        const double quietAtEnd = ks.channels[0].restAtEnd + ks.channels[0].quietBelow - ks.channels[0].trigger;
        QVERIFY(std::abs(ks.marginMinutes - std::max(0.0, quietAtEnd) / -drift) < 1);
        for (size_t c = 0; c < ks.channels.size(); ++c) {
            const double sd = ks.channels[c].noiseSd, stillSd = b.keys[size_t(k)].channels[c].noiseSd;
            QVERIFY2(std::abs(sd - stillSd) <= 0.3 * stillSd, qPrintable(QStringLiteral("%1 against %2").arg(sd).arg(stillSd)));
        }
    }
    if (later <= 0)
        return;
    simrecording::Recording longer;
    const Script longScript = drifting(drift, later);
    QVERIFY2(simrecording::record(longScript, &longer, &error), qPrintable(error));
    std::vector<uint8_t> results;
    QVERIFY2(replay(longer, a.suggestedConfig, &results, &error), qPrintable(error));
    for (int k = 0; k < 4; ++k) {
        const tuning::KeyStats &ks = a.keys[size_t(k)];
        if (!ks.hasSuggestion) {
            QVERIFY2(ks.noSuggestion.contains(QStringLiteral("at the measured drift of")), qPrintable(ks.noSuggestion));
            continue;
        }
        QString wrong;
        QVERIFY2(exactlyScripted(longScript.unrolled(), results, k, longScript.rate, &wrong), qPrintable(wrong));
    }
}

QTEST_GUILESS_MAIN(TestScenarios)
#include "tst_scenarios.moc"
