// SPDX-License-Identifier: GPL-3.0-or-later
// The advice held against the simulated board's own script: every value of
// every safe interval replays cleanly and the values just outside do not, a
// key held down is a stuck key and fails, each mode is judged by its own
// rule, one key's fault is named to that key, and what the configuration
// cannot do is said once a key. Cleanly is judged here from the script and
// the replay alone, not from the library's own check.

#include "simrecording.h"
#include "tuning/checktext.h"

#include <QtTest>

using simrecording::Script;
using simrecording::Touch;

namespace {

tuning::TuneConfig configFor(const Script &s)
{
    tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    c.keys = s.keys;
    c.reliability = s.reliability;
    return c;
}

double rateOf(const Script &s)
{
    return s.rate;
}

bool analyse(const Script &s, const tuning::TuneConfig &config, simrecording::Recording *rec, tuning::Analysis *a,
             QString *error)
{
    if (rec->frames.isEmpty() && !simrecording::record(s, rec, error))
        return false;
    tuning::AnalysisOptions o;
    o.config = config;
    return simrecording::analyse(*rec, o, a, error);
}

// Key k's presses in results against the script: each scripted touch
// reported by exactly one press, every press meeting one touch, none held
// past its touch's lift (a stuck key) and none shorter than the debounce.
bool scriptedOnce(const Script &s, const std::vector<uint8_t> &results, int key, int debounce, QString *where)
{
    const QVector<Touch> touches = s.unrolled();
    const double rate = rateOf(s);
    QVector<int> met(touches.size(), 0);
    const int n = int(results.size());
    for (int i = 0; i < n; ++i) {
        if (!(results[size_t(i)] & (1u << key)) || (i && (results[size_t(i - 1)] & (1u << key))))
            continue;
        int e = i;
        while (e < n && (results[size_t(e)] & (1u << key)))
            ++e;
        const double from = i / rate, to = e / rate;
        int meets = 0;
        for (int t = 0; t < touches.size(); ++t)
            if (touches[t].key == key && from <= touches[t].end + 0.15 && to >= touches[t].start - 0.05) {
                ++met[t];
                ++meets;
                if (to > touches[t].end + 0.3) {
                    *where = QStringLiteral("key %1 held from frame %2 to %3, past its touch").arg(key).arg(i + 1).arg(e);
                    return false;
                }
            }
        if (meets != 1) {
            *where = QStringLiteral("key %1: press at frame %2 meets %3 touches").arg(key).arg(i + 1).arg(meets);
            return false;
        }
        if (e - i < debounce) {
            *where = QStringLiteral("key %1: press at frame %2 held %3 frames").arg(key).arg(i + 1).arg(e - i);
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

// Key k at d, the others as in config: every key in judged scripted once.
bool cleanAt(const Script &s, const simrecording::Recording &rec, const tuning::TuneConfig &config, int k, int d,
             const std::vector<int> &judged, QString *where)
{
    tuning::TuneConfig probe = config;
    probe.differences[k] = d;
    std::vector<uint8_t> results;
    if (!simrecording::replay(rec, probe, &results, where))
        return false;
    for (int j : judged)
        if (!scriptedOnce(s, results, j, config.debounce, where))
            return false;
    return true;
}

// The board's own TouchResult is what the library replayed.
bool replayIsBoard(const simrecording::Recording &rec, const tuning::Analysis &a)
{
    return std::equal(a.results.begin(), a.results.end(), rec.results.begin(), rec.results.end(),
                      [](uint8_t r, int b) { return int(r) == b; });
}

// The board: 4 keys in reliability mode at 1,000 frames a second,
// each touched in turn every 3.5 s.
Script thousand(int seed)
{
    Script s;
    s.rate = 1000;
    s.seconds = 90;
    s.loop = 3.5;
    s.touches = {{0, 0.3, 0.9, -1}, {1, 1.1, 1.7, -1}, {2, 1.9, 2.5, -1}, {3, 2.7, 3.3, -1}};
    s.extra = QStringList{QStringLiteral("--baud"), QStringLiteral("921600"), QStringLiteral("--seed"),
                          QString::number(seed)};
    return s;
}

// 8 keys in sensitivity mode at 1,000 frames a second, keys 4-7 each with
// one of keys 0-3, keys 0 and 1 also alone.
Script eightThousand()
{
    Script s;
    s.keys = 8;
    s.reliability = false;
    s.rate = 1000;
    s.seconds = 16;
    s.loop = 8;
    for (int k = 0; k < 4; ++k)
        s.touches << Touch{k, 0.3 + k, 0.9 + k, -1} << Touch{k + 4, 0.3 + k, 0.9 + k, -1};
    s.touches << Touch{0, 4.5, 5.0, -1} << Touch{1, 6.0, 6.5, -1};
    s.extra = QStringList{QStringLiteral("--baud"), QStringLiteral("921600")};
    return s;
}

// One key in turn, each touched alone.
Script inTurn(int keys, bool reliability, double seconds)
{
    Script s;
    s.keys = keys;
    s.reliability = reliability;
    s.rate = 50;
    s.seconds = seconds;
    s.loop = keys;
    for (int k = 0; k < keys; ++k)
        s.touches << Touch{k, 0.3 + k, 0.9 + k, -1};
    return s;
}

} // namespace

Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(tuning::TuneConfig)

class TestAdvice : public QObject
{
    Q_OBJECT

private slots:
    void safeSetsReplayClean_data();
    void safeSetsReplayClean();
    void safeSetsAreOfTheFinalSuggestions_data();
    void safeSetsAreOfTheFinalSuggestions();
    void stuckKeyFails_data();
    void stuckKeyFails();
    void twoKeysTogetherInSensitivityPass();
    void burstNamesItsKey();
    void eightKeysAtThousandGetCleanSuggestions();
    void keysFourToSevenNamedOnce();
    void jointFramesCountFrames();
};

void TestAdvice::safeSetsReplayClean_data()
{
    QTest::addColumn<Script>("script");
    QTest::newRow("1,000 frames/s, 4 keys") << thousand(1);
    QTest::newRow("1,000 frames/s, second board") << thousand(2);
    QTest::newRow("1,000 frames/s, 8 keys, sensitivity") << eightThousand();
    QTest::newRow("50 frames/s") << inTurn(4, true, 24);
}

// Every value of every clean interval of a key, the others at their
// suggestions, reports each scripted touch of the suggested keys once and
// nothing else; each interval's neighbours do not.
void TestAdvice::safeSetsReplayClean()
{
    QFETCH(Script, script);
    simrecording::Recording rec;
    tuning::Analysis a;
    QString error;
    QVERIFY2(analyse(script, configFor(script), &rec, &a, &error), qPrintable(error));
    QVERIFY(replayIsBoard(rec, a));
    std::vector<int> suggested;
    for (const tuning::KeyStats &ks : a.keys)
        if (ks.hasSuggestion)
            suggested.push_back(ks.key);
    QVERIFY(!suggested.empty());
    for (int k : suggested) {
        const tuning::KeyStats &ks = a.keys[size_t(k)];
        QVERIFY2(ks.safe.found() && ks.safe.lo <= ks.suggested && ks.suggested <= ks.safe.hi,
                 qPrintable(QStringLiteral("key %1: suggestion %2 outside %3").arg(k).arg(ks.suggested).arg(tuning::safeText(ks.safe))));
        QVERIFY(std::find(ks.safe.sets.begin(), ks.safe.sets.end(), std::make_pair(ks.safe.lo, ks.safe.hi))
                != ks.safe.sets.end());
        for (const auto &set : ks.safe.sets) {
            for (int d = set.first - 1; d <= set.second + 1; ++d) {
                if (d < 0 || d > 255)
                    continue;
                const bool inside = d >= set.first && d <= set.second;
                QString where;
                const bool clean = cleanAt(script, rec, a.suggestedConfig, k, d, suggested, &where);
                QVERIFY2(clean == inside, qPrintable(QStringLiteral("key %1, clean %2, at %3: %4")
                                                         .arg(k)
                                                         .arg(tuning::safeText(ks.safe))
                                                         .arg(d)
                                                         .arg(inside ? where : QStringLiteral("clean"))));
            }
        }
    }
}

void TestAdvice::safeSetsAreOfTheFinalSuggestions_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("refusal");
    QTest::newRow("every suggestion kept") << thousand(1) << false;
    QTest::newRow("a suggestion refused and searched") << eightThousand() << true;
}

// The safe sets searched beside the first replay of the suggestions are
// kept only where that replay refused none: either way they are those of
// the suggestions as they finally are.
void TestAdvice::safeSetsAreOfTheFinalSuggestions()
{
    QFETCH(Script, script);
    QFETCH(bool, refusal);
    simrecording::Recording rec;
    tuning::Analysis a;
    QString error;
    QVERIFY2(analyse(script, configFor(script), &rec, &a, &error), qPrintable(error));
    std::vector<int> suggested;
    bool refused = false;
    for (const tuning::KeyStats &ks : a.keys) {
        if (ks.hasSuggestion)
            suggested.push_back(ks.key);
        refused = refused || !ks.suggestedCheck.pressesRight() || ks.searched || !ks.noSuggestion.isEmpty();
    }
    QVERIFY(!suggested.empty());
    QCOMPARE(refused, refusal);
    std::vector<tuning::SafeRange> alone;
    const Result<QString> found = tuning::safeRanges(a.values, a.truth, a.suggestedConfig, suggested, &alone);
    QVERIFY2(found, qPrintable(found.reason()));
    for (const tuning::KeyStats &ks : a.keys) {
        const tuning::SafeRange &want = alone[size_t(ks.key)];
        QVERIFY2(ks.safe.lo == want.lo && ks.safe.hi == want.hi && ks.safe.sets == want.sets,
                 qPrintable(QStringLiteral("key %1: %2, alone %3")
                                .arg(ks.key)
                                .arg(tuning::safeText(ks.safe), tuning::safeText(want))));
    }
}

void TestAdvice::stuckKeyFails_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<tuning::TuneConfig>("config");
    QTest::addColumn<QString>("note"); // what the configuration check says, "" for nothing
    Script sens = inTurn(1, false, 30);
    tuning::TuneConfig c = configFor(sens);
    c.differences[0] = 0;
    QTest::newRow("sensitivity, --dif 0")
        << sens << c << "key 0 rests \\d counts below its reference 1400, beyond its touch difference 0: every frame "
                        "reads as pressed";
    c = configFor(sens);
    c.references[0] = 1500;
    QTest::newRow("sensitivity, a wrong --ths")
        << sens << c << "key 0 rests 10\\d counts below its reference 1500, beyond its touch difference 30: every "
                        "frame reads as pressed; is --ths or the scan frequency \\(--tkfs 0\\) right\\?";
    c = configFor(sens);
    c.frequency = 2;
    QTest::newRow("sensitivity, --tkfs 2 on a capture scanned at 1 MHz")
        << sens << c << "key 0 rests 80\\d counts below its reference 2200.*--tkfs 2\\) right\\?";
    Script rel = inTurn(1, true, 30);
    c = configFor(rel);
    c.references[0] = 1500;
    c.references[2] = 2300;
    QTest::newRow("reliability, a wrong --ths")
        << rel << c << "key 0 rests 10\\d counts below its reference (1500|2300).*every frame reads as pressed; is "
                       "--ths right\\?";
}

// A key the module reports from its first debounce to the end, through all
// its quiet frames: FAIL, named stuck, and the configuration that does it
// named at the top.
void TestAdvice::stuckKeyFails()
{
    QFETCH(Script, script);
    QFETCH(tuning::TuneConfig, config);
    QFETCH(QString, note);
    simrecording::Recording rec;
    tuning::Analysis a;
    QString error;
    QVERIFY2(analyse(script, config, &rec, &a, &error), qPrintable(error));
    QCOMPARE(int(a.truth.keys[0].spans.size()), script.unrolled().size());
    QVERIFY(a.check.keys[0].stuck >= 1);
    QVERIFY(a.check.keys[0].outside >= 1);
    QVERIFY(!tuning::verdictPasses(a));
    const QStringList lines = tuning::verdictLines(a);
    QVERIFY2(lines.first().startsWith(QLatin1String("FAIL")), qPrintable(lines.first()));
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [](const QString &l) {
                             return l.startsWith(QLatin1String("frame 3, "))
                                 && l.endsWith(QLatin1String("key 0 held from frame 3 to the end: stuck"));
                         }),
             qPrintable(lines.join('\n')));
    const QStringList notes = tuning::configurationLines(a);
    if (note.isEmpty()) {
        QVERIFY2(notes.isEmpty(), qPrintable(notes.join('\n')));
    } else {
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes[0].contains(QRegularExpression(note)), qPrintable(notes[0]));
        QCOMPARE(lines[1], notes[0]); // at the top, under the verdict
    }
}

// Sensitivity mode keeps every key found: two keys touched together are
// reported together, a perfect board PASSes.
void TestAdvice::twoKeysTogetherInSensitivityPass()
{
    Script s;
    s.reliability = false;
    s.seconds = 20;
    s.loop = 2;
    s.touches = {{0, 0.5, 1.5, -1}, {1, 0.5, 1.5, -1}};
    simrecording::Recording rec;
    tuning::Analysis a;
    QString error;
    QVERIFY2(analyse(s, configFor(s), &rec, &a, &error), qPrintable(error));
    QVERIFY(replayIsBoard(rec, a));
    QVERIFY(std::count(rec.results.begin(), rec.results.end(), 0x03) > 0);
    QCOMPARE(a.check.jointNoneFrames, qint64(0));
    QVERIFY2(tuning::verdictPasses(a), qPrintable(tuning::verdictLines(a).join('\n')));
    for (const tuning::KeyStats &ks : a.keys)
        QVERIFY2(ks.hasSuggestion || ks.check.touches == 0, qPrintable(ks.noSuggestion));
}

// Noise bursts coupled into key 1 alone: every failing event is key 1's,
// the reports of the others it took away among them with the key named,
// and the others keep their suggestions.
void TestAdvice::burstNamesItsKey()
{
    Script s;
    s.reliability = false;
    s.seconds = 60;
    s.loop = 8;
    s.touches = {{0, 1, 2, -1}, {1, 3, 4, -1}, {2, 5, 6, -1}, {3, 6.5, 7.5, -1}};
    s.extra = QStringList{QStringLiteral("--bursts"), QStringLiteral("0.3@100"), QStringLiteral("--fault-keys"),
                          QStringLiteral("1")};
    simrecording::Recording rec;
    tuning::Analysis a;
    QString error;
    QVERIFY2(analyse(s, configFor(s), &rec, &a, &error), qPrintable(error));
    QVERIFY(replayIsBoard(rec, a));
    QVERIFY(!a.check.clean());
    int broke = 0;
    for (const tuning::CheckEvent &e : a.check.events) {
        QVERIFY2(e.key == 1, qPrintable(tuning::eventText(a, e)));
        if (e.kind == tuning::CheckEvent::BrokeOther || e.kind == tuning::CheckEvent::CutOther) {
            QVERIFY(e.other >= 0 && e.other != 1);
            QVERIFY(tuning::eventText(a, e).contains(QStringLiteral("while key %1 was held: key %1's").arg(e.other)));
            ++broke;
        }
    }
    QVERIFY(broke > 0);
    QCOMPARE(a.check.keys[1].brokeOther, qint64(broke));
    for (int k : {0, 2, 3}) {
        QVERIFY2(a.check.keys[size_t(k)].clean(), qPrintable(tuning::keyCheckText(a.check.keys[size_t(k)])));
        QVERIFY2(a.keys[size_t(k)].hasSuggestion, qPrintable(a.keys[size_t(k)].noSuggestion));
    }
    // The header writes key 1's failing difference with a comment saying
    // so, and the others' suggestions bare.
    QVERIFY(!a.keys[1].hasSuggestion && !a.keys[1].suggestedCheck.pressesRight());
    const QStringList header = tuning::suggestedHeaderLines(a);
    for (int i = 0; i < header.size(); ++i) {
        const bool comment = header[i].startsWith(QLatin1String("/*"));
        const bool failing = i + 1 < header.size() && header[i + 1].startsWith(QLatin1String("#define NW6P040_TOUCH1_DIF "));
        QCOMPARE(comment, failing);
        if (comment)
            QVERIFY2(header[i].contains(QLatin1String("its replay FAILS")) && header[i].endsWith(QLatin1String("*/")),
                     qPrintable(header[i]));
    }
}

// 8 keys at 1,000 frames a second: each key's suggestion replays cleanly by
// the script, or its reason says which debounce would make it.
void TestAdvice::eightKeysAtThousandGetCleanSuggestions()
{
    const Script s = eightThousand();
    simrecording::Recording rec;
    tuning::Analysis a;
    QString error;
    QVERIFY2(analyse(s, configFor(s), &rec, &a, &error), qPrintable(error));
    QVERIFY(replayIsBoard(rec, a));
    int suggested = 0;
    for (const tuning::KeyStats &ks : a.keys) {
        if (!ks.hasSuggestion) {
            QVERIFY2(ks.noSuggestion.contains(QLatin1String("debounce")), qPrintable(ks.noSuggestion));
            continue;
        }
        ++suggested;
        QString where;
        QVERIFY2(scriptedOnce(s, a.suggestedResults, ks.key, a.config.debounce, &where), qPrintable(where));
    }
    QVERIFY(suggested >= 4);
}

// 8 keys touched one at a time: keys 4-7 are never reported. Each is named
// once at the top with the reason, its lone touches counted under it.
void TestAdvice::keysFourToSevenNamedOnce()
{
    const Script s = inTurn(8, false, 32);
    simrecording::Recording rec;
    tuning::Analysis a;
    QString error;
    QVERIFY2(analyse(s, configFor(s), &rec, &a, &error), qPrintable(error));
    QVERIFY(replayIsBoard(rec, a));
    QVERIFY(!tuning::verdictPasses(a));
    const std::vector<tuning::ConfigNote> notes = tuning::configurationNotes(a);
    QCOMPARE(int(notes.size()), 4);
    const QVector<Touch> touches = s.unrolled();
    for (int k = 0; k < 8; ++k) {
        const auto named = std::count_if(notes.begin(), notes.end(), [&](const tuning::ConfigNote &n) { return n.key == k; });
        QCOMPARE(int(named), k >= 4 ? 1 : 0);
        const auto events = std::count_if(a.check.events.begin(), a.check.events.end(), [&](const tuning::CheckEvent &e) {
            return e.key == k && e.kind == tuning::CheckEvent::MissedAlone;
        });
        QCOMPARE(int(events), k >= 4 ? 1 : 0);
        const int scripted = int(std::count_if(touches.begin(), touches.end(), [&](const Touch &t) { return t.key == k; }));
        const tuning::KeyCheck &c = a.check.keys[size_t(k)];
        QCOMPARE(int(c.missedAlone), k >= 4 ? scripted : 0);
        QCOMPARE(c.missed, qint64(0));
    }
    for (const tuning::ConfigNote &n : notes)
        QVERIFY(n.text.contains(QLatin1String("reported only while one of keys 0-3 is triggered")));
}

// Two keys held together in reliability mode: verify counts the frames the
// decision kept neither, once a frame however many keys are triggered.
void TestAdvice::jointFramesCountFrames()
{
    Script s;
    s.seconds = 12;
    s.loop = 3;
    s.touches = {{0, 0.5, 1.5, -1}, {2, 0.5, 1.5, -1}};
    simrecording::Recording rec;
    tuning::Analysis a;
    QString error;
    QVERIFY2(analyse(s, configFor(s), &rec, &a, &error), qPrintable(error));
    QVERIFY(replayIsBoard(rec, a));
    const qint64 frames = a.check.jointNoneFrames;
    QVERIFY(frames > 0);
    QCOMPARE(a.check.keys[0].jointNone + a.check.keys[2].jointNone, 2 * frames);
    // At most the frames both keys are below their trigger and nothing is
    // reported.
    qint64 both = 0;
    for (int i = 0; i < rec.frames.size(); ++i) {
        bool all = rec.results[i] == 0;
        for (int k : {0, 2})
            for (int c : a.config.decisionChannels(k))
                all = all && rec.frames[i][c] <= a.config.triggerLevel(c);
        both += all;
    }
    QVERIFY(frames <= both);
    const QString line = tuning::verdictLines(a).first();
    QVERIFY2(line.contains(QStringLiteral(", %1 frames with two keys triggered and none reported").arg(frames)),
             qPrintable(line));
}

QTEST_GUILESS_MAIN(TestAdvice)
#include "tst_advice.moc"
