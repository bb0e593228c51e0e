// Tuning on the simulated board with known scripts: the touches are found
// from the values, a suggested difference is given only where replaying
// with it reports exactly the scripted touches and nothing else (checked
// here from the replay itself, not from the library's own check), and where
// none is given the reason says why.

#include "simrecording.h"

#include <QtTest>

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
    QTest::newRow("two keys at once") << both << "nyn-" << "not reported while another key was held";
    Script eight;
    eight.keys = 8;
    eight.seconds = 10;
    for (int k = 0; k < 8; ++k)
        eight.touches.append({k, 0.3 + 1.2 * k, 1.0 + 1.2 * k, -1});
    // The module on the simulated board never reports keys 4 to 7 in
    // reliability mode: their levels are refused by the replay.
    QTest::newRow("8 keys") << withExtra(eight, {"--noise", "8", "--depth", "100"}) << "yyyynnnn"
                            << "^the replay with \\d+ reports 0 presses for 1 touches \\(1 not reported\\)$";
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

QTEST_GUILESS_MAIN(TestScenarios)
#include "tst_scenarios.moc"
