// SPDX-License-Identifier: GPL-3.0-or-later
// The rate from a capture's time stamps on the stamps real captures bring:
// a lone stamp off by a second either way, a pause, a clock set back,
// batched stamps, and stamps that never move forward, which must be named
// and never read as "no time stamps".

#include "tuning/figurestext.h"
#include "tuning/stamprate.h"

#include <QtTest>

#include <functional>

namespace {

using Stamp = std::function<qint64(int frame)>; // frame from 0 -> ms

// Frame indexes count from 0 here, while the gaps and faults checked below count from 1: the stamp
// of index 1500 is reported as frame 1501.
std::vector<qint64> stamps(int frames, const Stamp &at)
{
    std::vector<qint64> t;
    for (int i = 0; i < frames; ++i)
        t.push_back(at(i));
    return t;
}

// Rounding to whole milliseconds gives 0, 33, 67, 100, so even stamps step by 33 or 34 ms, and an
// even recording must not show these as gaps.
qint64 at30(int i)
{
    return qint64(std::llround(i * 1000.0 / 30));
}

} // namespace

// Lets a std::function travel through the test table, from addColumn to QFETCH. The rows wrap each
// lambda in Stamp because a column takes exactly its declared type.
Q_DECLARE_METATYPE(Stamp)

class TestStampRate : public QObject
{
    Q_OBJECT

private slots:
    void rate_data();
    void rate();
    void namedWhereAssumed();
};

void TestStampRate::rate_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<Stamp>("at");
    QTest::addColumn<double>("fps");     // 0: no rate from the stamps
    QTest::addColumn<QString>("gaps");   // frame:ms, ...
    QTest::addColumn<QString>("fault");
    QTest::newRow("even, 30 a second") << 3000 << Stamp(at30) << 30.0 << "" << "";
    // A lone wrong stamp makes two jumps, one into it and one out. Index 1499 is at 49967 ms and
    // index 1500 at 49000 instead of 50000, so -967; index 1501 is at 50033, so 1033.
    QTest::newRow("one stamp a second back") << 3000 << Stamp([](int i) { return at30(i) - (i == 1500 ? 1000 : 0); })
                                             << 30.0 << "1501:-967,1502:1033" << "";
    QTest::newRow("one stamp a second ahead")
        << 3000 << Stamp([](int i) { return at30(i) + (i == 1500 ? 1000 : 0); }) << 30.0 << "1501:1033,1502:-967" << "";
    // At either end of the recording a wrong stamp has one neighbour and so makes one jump: from
    // -5000 to 33 ms is 5033, at frame 2.
    QTest::newRow("the first stamp off") << 3000 << Stamp([](int i) { return at30(i) - (i == 0 ? 5000 : 0); })
                                          << 30.0 << "2:5033" << "";
    QTest::newRow("the last stamp off") << 3000 << Stamp([](int i) { return at30(i) + (i == 2999 ? 9000 : 0); })
                                         << 30.0 << "3000:9034" << "";
    // All later stamps move along, so only one step is odd. The plain average over the whole span
    // would be about 27 a second, outside the tolerance in rate().
    QTest::newRow("a pause of ten seconds: one jump")
        << 3000 << Stamp([](int i) { return at30(i) + (i >= 1500 ? 10000 : 0); }) << 30.0 << "1501:10033" << "";
    QTest::newRow("the clock set back once: one jump")
        << 3000 << Stamp([](int i) { return at30(i) - (i >= 1500 ? 60000 : 0); }) << 30.0 << "1501:-59967" << "";
    // The integer division gives ten frames one stamp, then a step of 333 or 334 ms; neither the
    // zero steps nor these may be listed as gaps.
    QTest::newRow("stamps in batches of ten")
        << 3000 << Stamp([](int i) { return at30(i / 10 * 10); }) << 30.0 << "" << "";
    QTest::newRow("all run backwards") << 3000 << Stamp([](int i) { return 200000 - at30(i); }) << 0.0 << ""
                                       << "time stamps run backwards at frame 2";
    // Index 3 leaps forward from 67 to 199900 ms; the first fall is at index 4, to 199867, hence
    // frame 5.
    QTest::newRow("backwards from frame 4 on")
        << 3000 << Stamp([](int i) { return i < 3 ? at30(i) : 200000 - at30(i); }) << 0.0 << ""
        << "time stamps run backwards at frame 5";
    QTest::newRow("all stand still") << 3000 << Stamp([](int) { return 5000; }) << 0.0 << ""
                                     << "time stamps do not advance";
    // Twenty frames reach only 633 ms.
    QTest::newRow("under a second") << 20 << Stamp(at30) << 0.0 << "" << "time stamps span less than a second";
    // A single stamp has no step to measure: no rate, but no fault either.
    QTest::newRow("one frame") << 1 << Stamp(at30) << 0.0 << "" << "";
}

void TestStampRate::rate()
{
    QFETCH(int, frames);
    QFETCH(Stamp, at);
    QFETCH(double, fps);
    QFETCH(QString, gaps);
    QFETCH(QString, fault);
    const tuning::StampRate r = tuning::rateFromStamps(stamps(frames, at));
    // A rate of 0 must come back as exactly 0 seconds per frame, and is compared as such since its
    // inverse would be a division by zero.
    if (fps > 0)
        QVERIFY2(qAbs(1 / r.secondsPerFrame - fps) < 0.1, qPrintable(QString::number(1 / r.secondsPerFrame)));
    else
        QCOMPARE(r.secondsPerFrame, 0.0);
    // Joined into one string, the gaps are checked for number, order, frame and size at once.
    QStringList named;
    for (const tuning::TimeGap &g : r.gaps)
        named << QStringLiteral("%1:%2").arg(g.frame).arg(g.ms);
    QCOMPARE(named.join(QLatin1Char(',')), gaps);
    QCOMPARE(r.fault, fault);
}

// Where the stamps give no rate and the rate is assumed or given, the line
// says what is wrong with them.
void TestStampRate::namedWhereAssumed()
{
    tuning::Truth t;
    t.secondsPerFrame = 1 / 50.0;
    t.stampFault = tuning::rateFromStamps(stamps(100, [](int i) { return -i; })).fault;
    QCOMPARE(tuning::rateText(t),
             QStringLiteral("50 frames a second assumed (time stamps run backwards at frame 2; give the rate with --rate)"));
    t.rateFrom = tuning::TruthOptions::Given;
    t.secondsPerFrame = 1 / 30.0;
    QCOMPARE(tuning::rateText(t), QStringLiteral("30 frames a second (--rate; time stamps run backwards at frame 2)"));
    // Only with the fault cleared may the text say there are no time stamps.
    t.stampFault.clear();
    t.rateFrom = tuning::TruthOptions::Assumed;
    t.secondsPerFrame = 1 / 50.0;
    QCOMPARE(tuning::rateText(t),
             QStringLiteral("50 frames a second assumed (no time stamps; give the rate with --rate)"));
}

QTEST_GUILESS_MAIN(TestStampRate)
#include "tst_stamprate.moc"
