// SPDX-License-Identifier: GPL-3.0-or-later
// Tuning on the simulated board with known scripts: the touches are found
// from the values, a suggested difference is given only where replaying
// with it reports exactly the scripted touches and nothing else (checked
// here from the replay itself, not from the library's own check), and where
// none is given the reason says why.

#include "simrecording.h"
#include "tuning/checktext.h"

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
        if (!simrecording::replay(rec, probe, &results, where))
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
        if (!simrecording::replay(rec, probe, &results, where))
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
    void sameWithoutRateUnderHum();
    void driftProjected_data();
    void driftProjected();
    void touchesByShape_data();
    void touchesByShape();
    void driftNotExcluded_data();
    void driftNotExcluded();
    void falsePressForetold_data();
    void falsePressForetold();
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

// What the docs promise of a 1,000 frames/s capture with hum: the same
// suggestions within 2 with and without the rate, at a debounce of 20 frames.
void TestScenarios::sameWithoutRateUnderHum()
{
    Script s;
    s.rate = 1000;
    s.seconds = 30;
    s.loop = 6;
    s.touches = {{0, 0.5, 1.5, -1}, {3, 5.0, 5.8, 90}};
    s.extra = QStringList{"--interference", "3@0.303", "--seed", "2"};
    simrecording::Recording rec;
    QString error;
    QVERIFY2(simrecording::record(s, &rec, &error), qPrintable(error));
    QVector<int> got[2];
    for (int given = 0; given < 2; ++given) {
        tuning::AnalysisOptions options = optionsFor(s);
        options.config.debounce = 20;
        if (given) {
            options.truth.rate = 1000;
            options.truth.rateFrom = tuning::TruthOptions::Given;
        }
        tuning::Analysis a;
        QVERIFY2(simrecording::analyse(rec, options, &a, &error, false), qPrintable(error));
        for (const tuning::KeyStats &ks : a.keys)
            got[given].append(ks.hasSuggestion ? ks.suggested : -100);
    }
    for (int k : {0, 3}) {
        QVERIFY2(got[0][k] > 0 && got[1][k] > 0, qPrintable(QStringLiteral("key %1: no suggestion").arg(k)));
        QVERIFY2(std::abs(got[0][k] - got[1][k]) <= 2,
                 qPrintable(QStringLiteral("key %1: %2 assumed, %3 given").arg(k).arg(got[0][k]).arg(got[1][k])));
    }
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
    QVERIFY2(simrecording::replay(longer, a.suggestedConfig, &results, &error), qPrintable(error));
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

namespace {

// One press a key every `period` seconds, each key in its turn, a second long.
Script sparse(double rate, double period, double minutes, const QStringList &extra)
{
    Script s;
    s.rate = rate;
    s.seconds = minutes * 60;
    s.loop = period;
    for (int k = 0; k < 4; ++k)
        s.touches.append({k, period * (k + 0.5) / 4, period * (k + 0.5) / 4 + 1, -1});
    s.extra = extra;
    return s;
}

// Eight keys in sensitivity mode, only keys 0 and 1 touched.
Script eightTwoTouched(double rate, const QStringList &extra = {})
{
    Script s;
    s.keys = 8;
    s.reliability = false;
    s.rate = rate;
    s.seconds = 60;
    s.loop = 3;
    s.touches = {{0, 0.5, 1.0, -1}, {1, 1.5, 2.0, -1}};
    s.extra = extra;
    return s;
}

// Whether the board's own TouchResult reports every scripted touch once and
// nothing else, no press shorter than the debounce.
bool boardRight(const simrecording::Recording &rec, const Script &s, int debounce)
{
    std::vector<uint8_t> board;
    for (int r : rec.results)
        board.push_back(uint8_t(r));
    QString wrong;
    for (int k = 0; k < s.keys; ++k)
        if (!exactlyScripted(s.unrolled(), board, k, s.rate, &wrong) || shortPress(board, k, debounce))
            return false;
    return true;
}

} // namespace

// Touches found by their shape against the key's running rest level and
// noise, however few: each scripted touch once, edges within 0.1 s, no touch
// on a key nobody touched (either mode, 4 and 8 keys, 50 and 1,000
// frames/s, hum and drift), a light touch among firm ones with its own
// depth and its shallowest held values in the touch margin, bursts no
// touch; and the replay's verdict is the board's own.
void TestScenarios::touchesByShape_data()
{
    QTest::addColumn<Script>("script");
    const QStringList hum{"--interference", "3@0.303", "--drift", "-0.1"};
    QTest::newRow("one press a key in 10 minutes, hum, drift") << sparse(50, 600, 30, hum);
    QTest::newRow("one press a key in an hour, hum") << sparse(50, 3600, 60, {"--interference", "3@0.303", "--seed", "5"});
    QTest::newRow("8 keys sensitivity, keys 0 and 1, 50 frames/s") << eightTwoTouched(50);
    QTest::newRow("8 keys sensitivity, keys 0 and 1, 1,000 frames/s") << eightTwoTouched(1000);
    QTest::newRow("8 keys sensitivity, hum, second board") << eightTwoTouched(50, {"--interference", "3@0.303", "--seed", "9"});
    Script light = demo(50, 36);
    light.touches = {{0, 0.5, 1.5, 80}, {0, 3.0, 4.0, 50, 20}, {1, 2.0, 3.0, -1}};
    QTest::newRow("light touch among firm ones") << light;
    Script burst = demo(50, 36);
    burst.touches = {{0, 0.5, 1.5, -1}, {1, 2.0, 3.0, -1}};
    QTest::newRow("bursts") << withExtra(burst, {"--bursts", "0.2@150", "--seed", "3"});
    QTest::newRow("no press, drifting into false presses") << withExtra(sparse(50, 1800, 30, {}), {"--drift", "-1"});
    Script nobody = eightTwoTouched(50, {"--noise", "10", "--bursts", "0.5@100", "--seed", "9"});
    nobody.seconds = 1800;
    nobody.touches.clear();
    QTest::newRow("8 keys sensitivity, nobody touches, noisy, bursts, 30 minutes") << nobody;
}

void TestScenarios::touchesByShape()
{
    QFETCH(Script, script);
    if (QByteArray(QTest::currentDataTag()).startsWith("no press"))
        script.touches.clear();
    simrecording::Recording rec;
    QString error;
    QVERIFY2(simrecording::record(script, &rec, &error), qPrintable(error));
    tuning::AnalysisOptions options = optionsFor(script);
    options.suggest = false;
    tuning::Analysis a;
    QVERIFY2(simrecording::analyse(rec, options, &a, &error), qPrintable(error));
    const QVector<Touch> touches = script.unrolled();
    const double fps = script.rate;
    for (int k = 0; k < script.keys; ++k) {
        const tuning::KeyTruth &kt = a.truth.keys[size_t(k)];
        QVERIFY2(kt.unclear.empty(), qPrintable(QStringLiteral("key %1: %2").arg(k).arg(kt.unclear.empty() ? QString() : kt.unclear.front().why)));
        QVector<int> met(touches.size(), 0);
        for (const tuning::TouchSpan &sp : kt.spans) {
            int found = -1;
            for (int t = 0; t < touches.size(); ++t)
                if (touches[t].key == k && std::abs((sp.first - 1) / fps - touches[t].start) < 0.1
                    && std::abs(sp.last / fps - touches[t].end) < 0.1) {
                    found = t;
                    ++met[t];
                }
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("key %1: frames %2-%3 no scripted touch").arg(k).arg(sp.first).arg(sp.last)));
            const Touch &t = touches[found];
            const int depth = t.depth > 0 ? t.depth : 60;
            QVERIFY2(sp.depth >= depth - t.waver - 3 && sp.depth <= depth + 3,
                     qPrintable(QStringLiteral("key %1 at %2 s: %3 deep").arg(k).arg(t.start).arg(sp.depth)));
            // Held: the whole touch but its landing and lift.
            QVERIFY((sp.heldLast - sp.heldFirst + 1) / fps >= t.end - t.start - 0.2);
        }
        for (int t = 0; t < touches.size(); ++t)
            QVERIFY2(touches[t].key != k || met[t] == 1,
                     qPrintable(QStringLiteral("key %1: touch at %2 s found %3 times").arg(k).arg(touches[t].start).arg(met[t])));
    }
    // The lightest held values set the touch margin.
    if (QByteArray(QTest::currentDataTag()).startsWith("light")) {
        for (const tuning::KeyChannelStats &cs : a.keys[0].channels) {
            const double shallowest = cs.baseline - (50 - 20);
            QVERIFY2(cs.touchedMax >= shallowest - 1 && cs.touchedMax <= shallowest + 5,
                     qPrintable(QStringLiteral("highest touched %1, light touch's shallowest %2").arg(cs.touchedMax).arg(shallowest)));
        }
    }
    // The replay is the board's own, and so is the verdict.
    QCOMPARE(a.results.size(), size_t(rec.results.size()));
    for (int i = 0; i < rec.results.size(); ++i)
        QCOMPARE(int(a.results[size_t(i)]), rec.results[i]);
    bool clean = true;
    for (const tuning::KeyStats &ks : a.keys)
        clean = clean && ks.check.pressesRight();
    QCOMPARE(clean, boardRight(rec, script, a.config.debounce));
}

// A drift too small for the capture to tell from none is held as a risk:
// asked for 8 hours from 30 minutes of a board drifting -0.1 a minute under
// hum, no key is promised (verify fails, no suggestion, the reason says the
// capture cannot tell); asked for less, a suggestion given keeps every touch
// of the same board's longer capture once and adds none.
void TestScenarios::driftNotExcluded_data()
{
    QTest::addColumn<double>("hold"); // minutes
    QTest::addColumn<bool>("promised");
    QTest::newRow("8 hours from 30 minutes") << 480.0 << false;
    QTest::newRow("1 hour from 30 minutes") << 60.0 << true;
}

void TestScenarios::driftNotExcluded()
{
    QFETCH(double, hold);
    QFETCH(bool, promised);
    const QStringList board{"--interference", "3@0.303", "--drift", "-0.1"};
    const Script shortScript = sparse(50, 600, 30, board);
    simrecording::Recording rec;
    QString error;
    QVERIFY2(simrecording::record(shortScript, &rec, &error), qPrintable(error));
    tuning::AnalysisOptions options = optionsFor(shortScript);
    options.holdMinutes = hold;
    tuning::Analysis a;
    QVERIFY2(simrecording::analyse(rec, options, &a, &error), qPrintable(error));
    bool anySuggested = false;
    for (const tuning::KeyStats &ks : a.keys) {
        QVERIFY2(!std::isfinite(ks.driftPerMinute), "a drift measured");
        QVERIFY(ks.driftLimitPerMinute > 0.1 && ks.driftLimitPerMinute < 0.3);
        QCOMPARE(ks.worstMarginMinutes < hold, !promised);
        if (!promised)
            QVERIFY2(!ks.hasSuggestion && ks.noSuggestion.contains(QStringLiteral("cannot tell a drift below")),
                     qPrintable(ks.noSuggestion));
        anySuggested = anySuggested || ks.hasSuggestion;
    }
    // verify's verdict and its words.
    QCOMPARE(tuning::verdictPasses(a), promised);
    if (!promised) {
        const QStringList lines = tuning::verdictLines(a);
        QVERIFY2(lines.size() > 1 && lines[1].contains(QStringLiteral("the capture is too short to promise 8:00:00, a capture of about")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        return;
    }
    QVERIFY(anySuggested);
    const Script longScript = sparse(50, 600, 30 + hold, board);
    simrecording::Recording longer;
    QVERIFY2(simrecording::record(longScript, &longer, &error), qPrintable(error));
    std::vector<uint8_t> results;
    QVERIFY2(simrecording::replay(longer, a.suggestedConfig, &results, &error), qPrintable(error));
    for (const tuning::KeyStats &ks : a.keys) {
        QString wrong;
        if (ks.hasSuggestion)
            QVERIFY2(exactlyScripted(longScript.unrolled(), results, ks.key, longScript.rate, &wrong), qPrintable(wrong));
    }
}

// The first false press foretold from a short capture of a drifting key
// lands within 10 % of the board's own first press outside a touch on a
// longer capture of the same board (the short one its beginning).
void TestScenarios::falsePressForetold_data()
{
    QTest::addColumn<double>("drift");
    QTest::addColumn<double>("minutes"); // captured
    QTest::addColumn<double>("longer");  // minutes of the same board
    QTest::addColumn<QStringList>("extra");
    const QStringList hum{"--interference", "3@0.303"};
    QTest::newRow("-0.2 a minute") << -0.2 << 30.0 << 200.0 << QStringList{"--seed", "3"};
    QTest::newRow("-0.5 a minute") << -0.5 << 10.0 << 90.0 << QStringList{"--seed", "3"};
    QTest::newRow("-1 a minute") << -1.0 << 10.0 << 45.0 << QStringList{"--seed", "3"};
    QTest::newRow("-0.2 a minute, hum") << -0.2 << 30.0 << 200.0 << (QStringList{"--seed", "4"} + hum);
    QTest::newRow("-0.5 a minute, hum") << -0.5 << 10.0 << 90.0 << (QStringList{"--seed", "4"} + hum);
    QTest::newRow("-1 a minute, hum") << -1.0 << 10.0 << 45.0 << (QStringList{"--seed", "4"} + hum);
}

void TestScenarios::falsePressForetold()
{
    QFETCH(double, drift);
    QFETCH(double, minutes);
    QFETCH(double, longer);
    QFETCH(QStringList, extra);
    Script s;
    s.rate = 50;
    s.seconds = minutes * 60;
    s.extra = QStringList{"--drift", QString::number(drift), "--fault-keys", "0"} + extra;
    simrecording::Recording rec, later;
    QString error;
    QVERIFY2(simrecording::record(s, &rec, &error), qPrintable(error));
    Script longScript = s;
    longScript.seconds = longer * 60;
    QVERIFY2(simrecording::record(longScript, &later, &error), qPrintable(error));
    tuning::AnalysisOptions options = optionsFor(s);
    options.suggest = false;
    tuning::Analysis a;
    QVERIFY2(simrecording::analyse(rec, options, &a, &error), qPrintable(error));
    const int n = rec.results.size();
    double actual = NAN;
    for (int i = n; i < later.results.size() && std::isnan(actual); ++i)
        if ((later.results[i] & 1) && !(later.results[i - 1] & 1))
            actual = (i - (n - 1)) / s.rate / 60;
    QVERIFY2(std::isfinite(actual), "no false press on the longer capture");
    const double foretold = a.keys[0].falsePressMinutes;
    QVERIFY2(std::abs(foretold - actual) <= 0.1 * actual,
             qPrintable(QStringLiteral("foretold %1 minutes, the board's first at %2").arg(foretold).arg(actual)));
    // The untouched keys that do not drift have none foretold.
    for (int k = 1; k < 4; ++k)
        QVERIFY(!std::isfinite(a.keys[size_t(k)].falsePressMinutes));
}

QTEST_GUILESS_MAIN(TestScenarios)
#include "tst_scenarios.moc"
