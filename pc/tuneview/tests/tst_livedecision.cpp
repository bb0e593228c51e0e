// SPDX-License-Identifier: GPL-3.0-or-later
// The module's decision as the window runs it: live frame by frame, again
// with new parameters over the whole capture, and its figures.
#include "tuneviewtest.h"

#include "tuning/figurestext.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using simrecording::Recording;
using simrecording::Script;
using tuning::TuneConfig;

Q_DECLARE_METATYPE(Script)

class TestLiveDecision : public QObject
{
    Q_OBJECT
private slots:
    void boardRecording_data();
    void boardRecording();
    void retuneLikeCli_data();
    void retuneLikeCli();
    void framesFollowTheParameters_data();
    void framesFollowTheParameters();
    void recentFiguresMatchKeyModel();
    void wholeFiguresOnWorker_data();
    void wholeFiguresOnWorker();
    void readsTheSeries_data();
    void readsTheSeries();
};

namespace {

TuneConfig configFor(const Script &s)
{
    TuneConfig c = TuneConfig::moduleDefaults();
    c.keys = s.keys;
    c.reliability = s.reliability;
    return c;
}

using Series = QMap<int, QList<quint16>>;

// Frames first to last as the window hands them: each frame's values
// appended to its series first, lag frames behind when lag is 1.
void feedSeries(const Recording &r, int first, int last, Series *series, tuneview::LiveDecision *d, int lag = 0)
{
    const auto append = [&](int i) {
        for (int c = 0; c < r.frames[i].size(); ++c)
            (*series)[c].append(r.frames[i][c]);
    };
    for (int i = first; i < last; ++i) {
        if (!lag)
            append(i);
        d->addFrameAtStamp(r.frames[i].constData(), timestamp::stampText(tuneviewtest::stampAt(r, i)));
        if (lag)
            append(i);
    }
}

// Where the decision's values differ from the recording's frames first on.
QString valuesDifference(const tuning::ValueStore &v, const Recording &r, int first)
{
    if (v.frames() != r.frames.size() - first)
        return QStringLiteral("%1 frames").arg(v.frames());
    for (int i = 0; i < int(v.frames()); ++i)
        for (int c = 0; c < v.channels(); ++c)
            if (v.at(i, c) != r.frames[first + i][c])
                return QStringLiteral("frame %1 channel %2").arg(i).arg(c);
    return QString();
}

} // namespace

void TestLiveDecision::boardRecording_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("stamps");
    QTest::newRow("demo, stamped across midnight") << tuneviewtest::demo(30, 12) << true;
    QTest::newRow("noisy and shallow, 320 frames/s")
        << tuneviewtest::demo(320, 8, {"--noise", "15", "--depth", "40"}) << false;
    Script sens = tuneviewtest::demo(50, 7);
    sens.reliability = false;
    QTest::newRow("sensitivity") << sens << true;
}

void TestLiveDecision::boardRecording()
{
    QFETCH(Script, script);
    QFETCH(bool, stamps);
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(script, &r, &error), qPrintable(error));
    tuneview::LiveDecision d;
    const Result<QString> moduleStarted = d.start(configFor(script));
    QVERIFY2(moduleStarted, qPrintable(moduleStarted.reason()));
    tuneviewtest::feed(r, 0, r.frames.size(), stamps, &d);

    QCOMPARE(d.decided(), qint64(r.frames.size()));
    const std::vector<uint8_t> expected(r.results.begin(), r.results.end());
    QCOMPARE(d.results(), expected);
    // One change per step of TouchResult, numbered and stamped as the log.
    int last = 0, c = 0;
    for (int i = 0; i < r.results.size(); ++i) {
        if (r.results[i] == last)
            continue;
        last = r.results[i];
        QVERIFY(c < int(d.changes().size()));
        const tuneview::TouchChange &ch = d.changes()[size_t(c++)];
        QCOMPARE(ch.frame, qint64(i + 1));
        QCOMPARE(int(ch.result), last);
        QCOMPARE(ch.time, stamps ? timestamp::stampText(tuneviewtest::stampAt(r, i)) : QString());
    }
    QCOMPARE(int(d.changes().size()), c);
    QVERIFY(c >= 8);
}

void TestLiveDecision::retuneLikeCli_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("difference"); // the same for every key
    QTest::newRow("demo, difference 70 deeper than a touch") << tuneviewtest::demo(30, 12) << QStringList() << 70;
    QTest::newRow("noisy, difference 20 chatters")
        << tuneviewtest::demo(100, 12, {"--noise", "15", "--depth", "40"}) << QStringList() << 20;
    Script sens = tuneviewtest::demo(50, 12);
    sens.reliability = false;
    QTest::newRow("sensitivity, difference 10") << sens << QStringList{"--mode", "sensitivity"} << 10;
}

// New parameters while frames still arrive: the frames wait for the replay
// of what was stored and the whole gives what palvitra-cli replay gives.
void TestLiveDecision::retuneLikeCli()
{
    QFETCH(Script, script);
    QFETCH(QStringList, options);
    QFETCH(int, difference);
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(script, &r, &error), qPrintable(error));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    QVERIFY(tuneviewtest::writeCapture(r, path, true));
    const std::vector<uint8_t> cli =
        tuneviewtest::cliReplay(path, options + QStringList{"--dif", QString::number(difference)}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(int(cli.size()), r.frames.size());

    tuneview::LiveDecision d;
    QVERIFY(d.start(configFor(script)));
    const int half = r.frames.size() / 2;
    tuneviewtest::feed(r, 0, half, true, &d);
    TuneConfig c = d.config();
    for (int &dif : c.differences)
        dif = difference;
    QSignalSpy restarted(&d, &tuneview::LiveDecision::restarted);
    QSignalSpy retuned(&d, &tuneview::LiveDecision::retuned);
    QVERIFY(d.retune(c));
    QCOMPARE(restarted.count(), 1);
    QCOMPARE(d.decided(), qint64(0));
    tuneviewtest::feed(r, half, r.frames.size(), true, &d);
    QVERIFY(retuned.wait(20000));
    QCOMPARE(d.results(), cli);
    QVERIFY(d.results() != std::vector<uint8_t>(r.results.begin(), r.results.end()));
}

void TestLiveDecision::framesFollowTheParameters_data()
{
    QTest::addColumn<bool>("reliability");
    QTest::addColumn<int>("keys"); // parameters the 4-key capture does not fit
    QTest::newRow("2 keys") << true << 2;
    QTest::newRow("8 keys") << true << 8;
    QTest::newRow("sensitivity mode") << false << 4;
}

// A capture whose frames do not fit the parameters is kept undecided, and
// decided as soon as parameters that fit it come; parameters it no longer
// fits drop the earlier decision instead of leaving it standing.
void TestLiveDecision::framesFollowTheParameters()
{
    QFETCH(bool, reliability);
    QFETCH(int, keys);
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(tuneviewtest::demo(30, 8), &r, &error), qPrintable(error));
    const std::vector<uint8_t> expected(r.results.begin(), r.results.end());
    TuneConfig unfit = TuneConfig::moduleDefaults();
    unfit.reliability = reliability;
    unfit.keys = keys;
    tuneview::LiveDecision d;
    QVERIFY(d.start(unfit));
    for (const QVector<quint16> &f : r.frames)
        QVERIFY(d.addFrameOfCount(f.constData(), f.size()));
    QCOMPARE(d.frames(), qint64(r.frames.size()));
    QVERIFY(!d.fits());
    QVERIFY(!d.waiting());
    QCOMPARE(d.decided(), qint64(0));
    QVERIFY(d.fitReason().value_or(QString()).contains(QStringLiteral("needs %1").arg(unfit.valuesPerFrame())));
    // A frame of another count than the capture's first is not stored.
    QVERIFY(!d.addFrameOfCount(r.frames[0].constData(), 8));
    QVERIFY(!d.addFrameOfCount(r.frames[0].constData(), 0));

    QSignalSpy restarted(&d, &tuneview::LiveDecision::restarted);
    QSignalSpy retuned(&d, &tuneview::LiveDecision::retuned);
    const Result<QString> retuneStarted = d.retune(TuneConfig::moduleDefaults());
    QVERIFY2(retuneStarted, qPrintable(retuneStarted.reason()));
    QVERIFY(!d.fitReason()); // frames that fit give no reason at all
    QVERIFY(retuned.wait(20000));
    QCOMPARE(d.results(), expected);
    QVERIFY(!d.changes().empty());

    const Result<QString> unfitRetune = d.retune(unfit);
    QVERIFY(!unfitRetune);
    QVERIFY(d.fitReason());
    QCOMPARE(unfitRetune.reason(), *d.fitReason());
    QCOMPARE(restarted.count(), 2);
    QVERIFY(d.results().empty() && d.changes().empty());
    tuning::Analysis none;
    QVERIFY(!d.wholeFigures(&none));

    QVERIFY(d.retune(TuneConfig::moduleDefaults()));
    QVERIFY(retuned.wait(20000));
    QCOMPARE(d.results(), expected);
}

// The last ten seconds of a noisy board while it is captured: noise and
// depth as the key model draws them (uniform +/- noise, so sd is
// sqrt(n(n+1)/3) and peak-to-peak 2n).
void TestLiveDecision::recentFiguresMatchKeyModel()
{
    const int noise = 6, depth = 80;
    const Script s = tuneviewtest::demo(50, 30, {"--noise", QString::number(noise), "--depth", QString::number(depth)});
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    tuneview::LiveDecision d;
    QVERIFY(d.start(configFor(s)));
    tuneviewtest::feed(r, 0, 1000, true, &d); // 20 s
    tuning::Analysis a;
    const Result<QString> recentMade = d.recentFigures(10, &a);
    QVERIFY2(recentMade, qPrintable(recentMade.reason()));
    // The edges kept away from touches (one cut at the start is left out
    // whole); the newest quarter second waits for its landings.
    QVERIFY2(a.frames >= 300 && a.frames <= 501, qPrintable(QString::number(a.frames)));
    QCOMPARE(int(a.keys.size()), 4);
    const double sd = std::sqrt(noise * (noise + 1) / 3.0);
    for (const tuning::KeyStats &ks : a.keys) {
        QVERIFY(!ks.hasSuggestion); // checked suggestions come after Stop
        for (const tuning::KeyChannelStats &cs : ks.channels) {
            QVERIFY2(std::abs(cs.noiseSd - sd) < 0.15 * sd, qPrintable(QString::number(cs.noiseSd)));
            QVERIFY(cs.noiseP2p >= 2 * noise - 2 && cs.noiseP2p <= 2 * noise);
            QVERIFY2(std::abs(cs.signal - depth) <= 3, qPrintable(QStringLiteral("key %1 ch %2 signal %3 touched %4 spans %5").arg(ks.key).arg(cs.channel).arg(cs.signal).arg(cs.touchedFrames).arg(a.truth.keys[size_t(ks.key)].spans.size())));
        }
    }
    // The live replay goes on untouched, and the whole capture after Stop
    // carries a checked suggestion per key.
    tuneviewtest::feed(r, 1000, r.frames.size(), true, &d);
    QCOMPARE(d.results(), std::vector<uint8_t>(r.results.begin(), r.results.end()));
    const Result<QString> wholeMade = d.wholeFigures(&a);
    QVERIFY2(wholeMade, qPrintable(wholeMade.reason()));
    QCOMPARE(a.frames, qint64(r.frames.size()));
    for (const tuning::KeyStats &ks : a.keys)
        QVERIFY2(ks.hasSuggestion, qPrintable(ks.noSuggestion));
}

enum class Meanwhile { Nothing, Retune, StartAndFrames };
Q_DECLARE_METATYPE(Meanwhile)

void TestLiveDecision::wholeFiguresOnWorker_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<bool>("series"); // the values read in the window's series, which a start empties
    for (const bool series : {false, true}) {
        const char *in = series ? ", values in the series" : "";
        QTest::newRow(qPrintable(QStringLiteral("nothing%1").arg(in))) << Meanwhile::Nothing << series;
        QTest::newRow(qPrintable(QStringLiteral("a retune%1").arg(in))) << Meanwhile::Retune << series;
        QTest::newRow(qPrintable(QStringLiteral("a new start with frames%1").arg(in)))
            << Meanwhile::StartAndFrames << series;
    }
}

// The whole capture's figures on their own thread hold the module: what is
// asked for meanwhile waits for it and then comes out as it would have;
// figures overtaken by a start or a retune are dropped.
void TestLiveDecision::wholeFiguresOnWorker()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(bool, series);
    const Script s = tuneviewtest::demo(50, 24, {"--noise", "6"});
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    const std::vector<uint8_t> recorded(r.results.begin(), r.results.end());
    tuneview::LiveDecision d;
    Series values;
    if (series)
        d.readSeries(&values);
    QVERIFY(d.start(configFor(s)));
    if (series)
        feedSeries(r, 0, r.frames.size(), &values, &d);
    else
        tuneviewtest::feed(r, 0, r.frames.size(), true, &d);
    QCOMPARE(d.values().viewing(), series);
    tuning::Analysis expected;
    QVERIFY(d.wholeFigures(&expected));

    QSignalSpy done(&d, &tuneview::LiveDecision::wholeFiguresDone);
    QSignalSpy retuned(&d, &tuneview::LiveDecision::retuned);
    d.startWholeFigures();
    QVERIFY(d.figuresRunning());
    TuneConfig c = configFor(s);
    c.differences[1] = 50;
    if (meanwhile == Meanwhile::Retune)
        QVERIFY(d.retune(c));
    if (meanwhile == Meanwhile::StartAndFrames) {
        // As the window's Reset: the decision first, then its series gone.
        QVERIFY(d.start(configFor(s)));
        values = Series();
        if (series)
            feedSeries(r, 0, 300, &values, &d);
        else
            tuneviewtest::feed(r, 0, 300, true, &d);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!d.figuresRunning() && !d.waiting(), 30000);
    QTest::qWait(50);
    switch (meanwhile) {
    case Meanwhile::Nothing: {
        QCOMPARE(done.count(), 1);
        QVERIFY(done[0][0].toBool());
        const tuning::Analysis a = d.takeWholeFigures();
        QCOMPARE(a.frames, expected.frames);
        QCOMPARE(a.suggestedConfig.differences[0], expected.suggestedConfig.differences[0]);
        QCOMPARE(a.suggestedResults, expected.suggestedResults);
        // The figures keep their values (the report picture draws them)
        // after the capture's are gone.
        QVERIFY(d.start(configFor(s)));
        values = Series();
        QCOMPARE(valuesDifference(a.values, r, 0), QString());
        break;
    }
    case Meanwhile::Retune: {
        QCOMPARE(done.count(), 0);
        QCOMPARE(retuned.count(), 1);
        tuneview::LiveDecision fresh;
        QVERIFY(fresh.start(c));
        tuneviewtest::feed(r, 0, r.frames.size(), true, &fresh);
        QCOMPARE(d.results(), fresh.results());
        break;
    }
    case Meanwhile::StartAndFrames:
        QCOMPARE(done.count(), 0);
        QCOMPARE(d.results(), std::vector<uint8_t>(recorded.begin(), recorded.begin() + 300));
        break;
    }
}

void TestLiveDecision::readsTheSeries_data()
{
    QTest::addColumn<int>("before"); // frames in the series before the start
    QTest::addColumn<int>("lag");    // a frame handed before its values are in the series
    QTest::addColumn<int>("changed"); // a frame whose values the series hold otherwise, or -1
    QTest::addColumn<bool>("viewing");
    QTest::newRow("the series hold each frame first") << 0 << 0 << -1 << true;
    QTest::newRow("the series held frames before the start") << 40 << 0 << -1 << true;
    QTest::newRow("a frame handed before its values are in the series") << 0 << 1 << -1 << false;
    QTest::newRow("the series hold other values from frame 300 on") << 0 << 0 << 300 << false;
}

// The decision reads the window's series where they hold the frames it was
// given, and keeps its own copy where they do not: either way its values,
// results, changes and figures are those of a decision keeping its own.
void TestLiveDecision::readsTheSeries()
{
    QFETCH(int, before);
    QFETCH(int, lag);
    QFETCH(int, changed);
    QFETCH(bool, viewing);
    const Script s = tuneviewtest::demo(50, 12);
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    tuneview::LiveDecision own;
    QVERIFY(own.start(configFor(s)));
    tuneviewtest::feed(r, before, r.frames.size(), true, &own);

    tuneview::LiveDecision d;
    Series series;
    d.readSeries(&series);
    QVERIFY(d.start(configFor(s)));
    for (int i = 0; i < before; ++i)
        for (int c = 0; c < r.frames[i].size(); ++c)
            series[c].append(r.frames[i][c]);
    const int split = changed < 0 ? r.frames.size() : changed;
    feedSeries(r, before, split, &series, &d, lag);
    if (changed >= 0) {
        // Another value in the series than the frame's, as a caller that
        // stores something else would leave.
        for (int i = changed; i < r.frames.size(); ++i) {
            for (int c = 0; c < r.frames[i].size(); ++c)
                series[c].append(quint16(r.frames[i][c] + 1));
            d.addFrameAtStamp(r.frames[i].constData(), timestamp::stampText(tuneviewtest::stampAt(r, i)));
        }
    }
    QCOMPARE(d.values().viewing(), viewing);
    QCOMPARE(valuesDifference(d.values(), r, before), QString());
    QCOMPARE(d.results(), own.results());
    QCOMPARE(int(d.changes().size()), int(own.changes().size()));
    for (size_t i = 0; i < own.changes().size(); ++i) {
        QCOMPARE(d.changes()[i].frame, own.changes()[i].frame);
        QCOMPARE(d.changes()[i].time, own.changes()[i].time);
    }
    tuning::Analysis a, b;
    QVERIFY(d.wholeFigures(&a));
    QVERIFY(own.wholeFigures(&b));
    QCOMPARE(a.suggestedResults, b.suggestedResults);
    QCOMPARE(tuning::analysisJson(a), tuning::analysisJson(b));

    // Stamps handed out stay as they were while frames come.
    const std::shared_ptr<const std::vector<qint64>> shared = d.sharedTimes();
    const std::vector<qint64> kept = *shared;
    QCOMPARE(kept, own.times());
    feedSeries(r, 0, 10, &series, &d);
    QCOMPARE(*shared, kept);
    QCOMPARE(d.times().size(), kept.size() + 10);
    QCOMPARE(d.times().back(), tuneviewtest::stampAt(r, 9));
    QVERIFY(d.retune(configFor(s)));
    while (!d.step(tuneview::LiveDecision::kPieceFrames)) {}
    feedSeries(r, 0, 10, &series, &own);

    // A retune reads the same values again.
    TuneConfig c = configFor(s);
    c.differences[0] = 45;
    QVERIFY(d.retune(c));
    QVERIFY(own.retune(c));
    while (!d.step(tuneview::LiveDecision::kPieceFrames)) {}
    while (!own.step(tuneview::LiveDecision::kPieceFrames)) {}
    QCOMPARE(d.results(), own.results());
}

QTEST_MAIN(TestLiveDecision)
#include "tst_livedecision.moc"
