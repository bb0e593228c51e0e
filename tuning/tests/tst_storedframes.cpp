// SPDX-License-Identifier: GPL-3.0-or-later
// Frames only kept as they are read, replayed when the analysis finishes
// (beside the touches it finds), give the analysis of frames replayed as
// they come: the same TouchResult and trigger word frame by frame, the same
// channel figures, presses, checks, suggestions and safe ranges.
#include "simrecording.h"

#include <QtTest>

using namespace tuning;

// Each row makes one recording and analyses it twice with the same options, once through
// simrecording::analyse and once through store() and finish(), then compares the two results field
// by field.
class TestStoredFrames : public QObject
{
    Q_OBJECT

private slots:
    void sameAsAdded_data();
    void sameAsAdded();
};

void TestStoredFrames::sameAsAdded_data()
{
    QTest::addColumn<int>("keys");
    QTest::addColumn<bool>("reliability");
    QTest::addColumn<bool>("stamps");
    QTest::newRow("4 keys, reliability, stamped") << 4 << true << true;
    QTest::newRow("8 keys, sensitivity, no stamps") << 8 << false << false;
}

void TestStoredFrames::sameAsAdded()
{
    QFETCH(int, keys);
    QFETCH(bool, reliability);
    QFETCH(bool, stamps);
    simrecording::Script s;
    s.keys = keys;
    s.reliability = reliability;
    s.rate = 200;
    s.seconds = 20;
    s.loop = 5;
    // Touches last 0.3 s and start 0.5 s apart, so no two overlap. With 8 keys the last ends at
    // 4.1 s, inside the 5 s loop.
    for (int k = 0; k < keys; ++k)
        s.touches.append({k, 0.3 + k * 0.5, 0.6 + k * 0.5, -1});
    s.extra = QStringList{"--noise", "7"};
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    AnalysisOptions o;
    o.config = TuneConfig::moduleDefaults();
    o.config.keys = keys;
    o.config.reliability = reliability;
    // The rate is given rather than taken from stamps, so the row without stamps works at the
    // recording's true 200 a second too.
    o.truth.rate = s.rate;
    o.truth.rateFrom = TruthOptions::Given;
    // Declared before the analyser, which gets a pointer to stored, so that the result outlives
    // it.
    Analysis added, stored;
    QVERIFY(simrecording::analyse(r, o, &added, &error, stamps));
    Analyser analyser;
    QVERIFY(analyser.start(o, &stored));
    // Without stamps every frame is stored with kNoTime, matching the stamps flag passed to
    // analyse() above.
    for (int i = 0; i < r.frames.size(); ++i)
        analyser.store(r.frames[i].constData(), stamps ? r.ms[i] : Analyser::kNoTime);
    // Stored frames are replayed only here, so stored must not be compared before this call has
    // succeeded.
    const Result<QString> finished = analyser.finish();
    QVERIFY2(finished, qPrintable(finished.reason()));
    QVERIFY(stored.results == added.results);
    QVERIFY(stored.triggered == added.triggered);
    QVERIFY(stored.times == added.times);
    // The sizes are compared first because the loop indexes both vectors by the length of added.
    QCOMPARE(stored.channels.size(), added.channels.size());
    for (size_t c = 0; c < added.channels.size(); ++c) {
        QCOMPARE(stored.channels[c].mean, added.channels[c].mean);
        QCOMPARE(stored.channels[c].sd, added.channels[c].sd);
    }
    QCOMPARE(stored.keys.size(), added.keys.size());
    // Counts the keys with a suggestion. Two analyses that suggest nothing would agree on every
    // key, so the check after the loop makes sure that at least one suggestion was really
    // compared.
    int suggested = 0;
    for (size_t k = 0; k < added.keys.size(); ++k) {
        const KeyStats &a = added.keys[k], &b = stored.keys[k];
        QCOMPARE(b.presses, a.presses);
        QCOMPARE(b.held, a.held);
        QCOMPARE(b.check.outside, a.check.outside);
        QCOMPARE(b.check.missed, a.check.missed);
        QCOMPARE(b.hasSuggestion, a.hasSuggestion);
        QCOMPARE(b.suggested, a.suggested);
        QVERIFY(b.safe.sets == a.safe.sets);
        suggested += a.hasSuggestion;
    }
    QVERIFY(suggested > 0);
}

QTEST_GUILESS_MAIN(TestStoredFrames)
#include "tst_storedframes.moc"
