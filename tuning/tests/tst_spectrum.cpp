// SPDX-License-Identifier: GPL-3.0-or-later
// The noise spectrum on recordings of the real simulated board with hum
// injected into some keys: the peak lands within a bin of where the hum is
// seen at the frame rate (aliased when above half of it), mains is named
// when it is mains, a key without hum has no peak, and jumps in the time
// stamps break the quiet stretches instead of smearing the hum.

#include "simrecording.h"
#include "tuning/spectrumtext.h"

#include <QtTest>

#include <cmath>

using simrecording::Script;
using simrecording::Touch;

namespace {

struct Hum {
    bool reliability = true;
    int keys = 4;
    double rate = 50;
    int amplitude = 3;
    double hz = 3.3;       // the hum's own frequency
    QString faultKeys;     // keys that pick it up
    double seenHz = 3.3;   // where it lands at the rate
    int mains = 0;         // the mains named first, 0 none
    int harmonic = 1;
};

tuning::AnalysisOptions optionsFor(const Script &s)
{
    tuning::AnalysisOptions o;
    o.config = tuning::TuneConfig::moduleDefaults();
    o.config.keys = s.keys;
    o.config.reliability = s.reliability;
    o.suggest = false;
    return o;
}

Script humScript(const Hum &h, double seconds)
{
    Script s;
    s.keys = h.keys;
    s.reliability = h.reliability;
    s.rate = h.rate;
    s.seconds = seconds;
    s.touches = {Touch{0, seconds * 0.3, seconds * 0.3 + 2}, Touch{h.keys - 1, seconds * 0.7, seconds * 0.7 + 1.5}};
    s.extra = QStringList{"--interference", QStringLiteral("%1@%2").arg(h.amplitude).arg(1 / h.hz, 0, 'g', 10),
                          "--fault-keys", h.faultKeys, "--noise", QString::number(h.keys > 4 ? 2 : 3), "--seed", "2"};
    return s;
}

bool hasKey(const QString &list, int key)
{
    return list.split(QLatin1Char(',')).contains(QString::number(key));
}

} // namespace

Q_DECLARE_METATYPE(Hum)

class TestSpectrum : public QObject
{
    Q_OBJECT
private slots:
    void humFound_data();
    void humFound();
    void ownTouchesOnly();
    void gapsBreakStretches();
    void shortJumpBreaksStretch();
};

void TestSpectrum::humFound_data()
{
    QTest::addColumn<Hum>("hum");
    auto add = [](const char *name, Hum h) { QTest::newRow(name) << h; };
    add("3.3 Hz at 50/s, key 1", Hum{true, 4, 50, 3, 3.3, "1", 3.3, 0, 1});
    add("50 Hz at 30/s aliased to 10 Hz", Hum{true, 4, 30, 3, 50, "1,2", 10, 50, 1});
    add("50 Hz at 49/s beats at 1 Hz", Hum{true, 4, 49, 3, 50, "2", 1, 50, 1});
    add("60 Hz at 50/s aliased to 10 Hz", Hum{true, 4, 50, 4, 60, "0", 10, 60, 1});
    add("50 Hz at 1000/s, below half the rate", Hum{true, 4, 1000, 2, 50, "0,3", 50, 50, 1});
    add("100 Hz at 70/s, sensitivity, 8 keys", Hum{false, 8, 70, 3, 100, "5", 30, 50, 2});
    add("7 Hz at 20/s, 1 key", Hum{true, 1, 20, 3, 7, "0", 7, 0, 1});
}

void TestSpectrum::humFound()
{
    QFETCH(Hum, hum);
    const Script s = humScript(hum, std::max(60.0, 20000 / hum.rate));
    simrecording::Recording rec;
    QString error;
    QVERIFY2(simrecording::record(s, &rec, &error), qPrintable(error));
    tuning::Analysis a;
    QVERIFY2(simrecording::analyse(rec, optionsFor(s), &a, &error), qPrintable(error));
    QCOMPARE(int(a.spectra.size()), hum.keys);
    for (const tuning::KeySpectrum &ks : a.spectra) {
        QVERIFY2(ks.binHz > 0, qPrintable(ks.none));
        const QString where = QStringLiteral("key %1: %2").arg(ks.key).arg(tuning::spectrumSection(a));
        if (!hasKey(hum.faultKeys, ks.key)) {
            QVERIFY2(ks.peaks.empty(), qPrintable(where));
            continue;
        }
        QVERIFY2(!ks.peaks.empty(), qPrintable(where));
        const tuning::SpectrumPeak &p = ks.peaks.front();
        QVERIFY2(std::abs(p.hz - hum.seenHz) <= ks.binHz, qPrintable(where));
        // The board rounds each value: the amplitude comes out within a
        // few tenths of a count.
        QVERIFY2(std::abs(p.counts - hum.amplitude) < 0.2 * hum.amplitude + 0.3, qPrintable(where));
        QVERIFY2(p.overFloor() >= tuning::SpectrumLimits::kPeakOverFloor, qPrintable(where));
        if (hum.mains == 0) {
            QVERIFY2(p.aliases.empty(), qPrintable(where));
            continue;
        }
        QVERIFY2(!p.aliases.empty(), qPrintable(where));
        const bool named = std::any_of(p.aliases.begin(), p.aliases.end(), [&](const tuning::MainsAlias &m) {
            return m.mains == hum.mains && m.harmonic == hum.harmonic;
        });
        QVERIFY2(named, qPrintable(where));
        const QString text = tuning::peakText(p, ks.rate);
        QVERIFY2(text.startsWith(QStringLiteral("≈ ")) && text.contains(QStringLiteral("seen at %1 frames/s").arg(hum.rate)),
                 qPrintable(text));
    }
}

// Keys pressed in turn, a key every 1.5 s: hardly a frame is quiet for
// every key, but each key is away from its own touches 4.5 s in 6, and its
// spectrum comes from those frames.
void TestSpectrum::ownTouchesOnly()
{
    Script s;
    s.rate = 50;
    s.seconds = 60;
    s.loop = 6;
    s.touches = {Touch{0, 0.5, 1.6}, Touch{1, 2.0, 3.1}, Touch{2, 3.5, 4.6}, Touch{3, 5.0, 6.1}};
    s.extra = QStringList{"--interference", "3@0.3", "--fault-keys", "2", "--noise", "3"};
    simrecording::Recording rec;
    QString error;
    QVERIFY2(simrecording::record(s, &rec, &error), qPrintable(error));
    tuning::Analysis a;
    QVERIFY2(simrecording::analyse(rec, optionsFor(s), &a, &error), qPrintable(error));
    qint64 longest = 0;
    for (const tuning::Stretch &st : tuning::quietStretches(a.truth, a.times))
        longest = std::max(longest, st.frames());
    QVERIFY2(longest < tuning::SpectrumLimits::kMinSegment, qPrintable(QString::number(longest)));
    for (const tuning::KeySpectrum &ks : a.spectra) {
        const QString where = tuning::spectrumSection(a);
        QVERIFY2(ks.binHz > 0, qPrintable(where));
        // None of its own touched frames is in a stretch.
        for (const tuning::Stretch &st : tuning::quietStretches(a.truth, a.times, 0, ks.key))
            for (qint64 f = st.first; f <= st.last; ++f)
                QVERIFY(!(a.truth.touched[size_t(f)] & (1u << ks.key)));
        if (ks.key != 2) {
            QVERIFY2(ks.peaks.empty(), qPrintable(where));
            continue;
        }
        QVERIFY2(!ks.peaks.empty() && std::abs(ks.peaks.front().hz - 1 / 0.3) <= ks.binHz, qPrintable(where));
    }
}

// Stretches of 500 frames 10 s apart (a capture kept only around events):
// the hum is still found within a bin and at its height, since no segment
// runs across a jump.
void TestSpectrum::gapsBreakStretches()
{
    const Hum hum{true, 2, 50, 3, 3.3, "1", 3.3, 0, 1};
    Script s = humScript(hum, 120);
    s.touches.clear();
    simrecording::Recording rec;
    QString error;
    QVERIFY2(simrecording::record(s, &rec, &error), qPrintable(error));
    simrecording::Recording cut;
    for (int i = 0; i < rec.frames.size(); ++i) {
        if ((i / 500) % 2)
            continue;
        cut.frames.append(rec.frames[i]);
        cut.ms.append(rec.ms[i]);
        cut.results.append(rec.results[i]);
    }
    tuning::Analysis a;
    QVERIFY2(simrecording::analyse(cut, optionsFor(s), &a, &error), qPrintable(error));
    QVERIFY(a.truth.fromStamps);
    QCOMPARE(int(a.truth.gaps.size()), cut.frames.size() / 500 - 1);
    const std::vector<tuning::Stretch> stretches = tuning::quietStretches(a.truth, a.times);
    QCOMPARE(int(stretches.size()), cut.frames.size() / 500);
    for (const tuning::Stretch &st : stretches)
        QCOMPARE(st.frames(), qint64(500));
    const tuning::KeySpectrum &ks = a.spectra[1];
    QVERIFY2(!ks.peaks.empty(), qPrintable(tuning::spectrumSection(a)));
    QVERIFY(std::abs(ks.peaks.front().hz - 3.3) <= ks.binHz);
    QVERIFY2(std::abs(ks.peaks.front().counts - 3) < 0.6, qPrintable(tuning::spectrumSection(a)));
    QVERIFY2(a.spectra[0].peaks.empty(), qPrintable(tuning::spectrumSection(a)));
}

// A jump too short to count as a gap in the rate still ends a stretch:
// frames went missing there.
void TestSpectrum::shortJumpBreaksStretch()
{
    tuning::Truth t;
    t.secondsPerFrame = 0.02;
    t.quiet.assign(300, true);
    std::vector<qint64> times;
    for (int i = 0; i < 300; ++i)
        times.push_back(i * 20 + (i >= 120 ? 200 : 0) + (i % 3 == 0 ? 4 : 0));
    t.quiet[250] = false;
    const std::vector<tuning::Stretch> s = tuning::quietStretches(t, times);
    QCOMPARE(int(s.size()), 3);
    QCOMPARE(s[0].first, qint64(0));
    QCOMPARE(s[0].last, qint64(119));
    QCOMPARE(s[1].first, qint64(120));
    QCOMPARE(s[1].last, qint64(249));
    QCOMPARE(s[2].first, qint64(251));
    QCOMPARE(s[2].last, qint64(299));
    QCOMPARE(int(tuning::quietStretches(t, times, 200).size()), 2);
}

QTEST_GUILESS_MAIN(TestSpectrum)
#include "tst_spectrum.moc"
