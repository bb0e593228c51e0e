// SPDX-License-Identifier: GPL-3.0-or-later
// Replay: the module's own decision and debounce on captured frames, checked
// against crafted frames for each decision branch and against the
// simulator's own recordings of what the module reported.

#include "clitest.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using clitest::Frame;

namespace {

// Four keys at the module's reference levels (1M 3M 7M 11M a key), with the
// given keys' values replaced.
Frame rest(const QMap<int, Frame> &keys = {})
{
    // A map entry replaces all four values of its key, so it must hold four itself: a shorter one
    // would shift the values of the keys after it. Entries for keys outside 0 to 3 are never read.
    Frame f;
    for (int k = 0; k < 4; ++k)
        f += keys.value(k, Frame{1400, 1800, 2200, 3600});
    return f;
}

// Builds n consecutive equal frames. A count of 3 is what the rows with the default debounce need
// to see a press, which they expect from the third frame on.
QVector<Frame> times(int n, const Frame &f)
{
    return QVector<Frame>(n, f);
}

QVector<int> zeros(int n)
{
    return QVector<int>(n, 0);
}

// Key 2 sits exactly 30 counts below its reference at 1M (1400 - 30 = 1370) and at 7M (2200 - 30 =
// 2170), with 3M and 11M at rest. One count less on either frequency is no longer a press. In the
// results key k is bit k, so this press reads 4.
const Frame kPress2 = rest({{2, {1370, 1800, 2170, 3600}}});

} // namespace

// Qt Test finds the private slots through the meta-object and runs each test once per row of the
// slot with the same name plus _data, so the names of a pair must stay in step.
class TestReplay : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void simulatorRecordings_data();
    void simulatorRecordings();
    void frameMustFit_data();
    void frameMustFit();
};

void TestReplay::decision_data()
{
    // Values streamed into a row must follow the order and exact types of these columns, and
    // QFETCH looks them up by the same names.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QVector<Frame>>("frames");
    QTest::addColumn<QVector<int>>("expected");

    QTest::newRow("direct press shows on the third frame") << QStringList() << times(4, kPress2)
                                                           << QVector<int>{0, 0, 4, 4};
    // 1M passes with 31 counts below its reference, while 7M is 29 below and fails, so the 7M
    // condition alone decides the row.
    QTest::newRow("direct press needs both 1M and 7M at the trigger level")
        << QStringList() << times(3, rest({{2, {1369, 1800, 2171, 3600}}})) << zeros(3);
    QTest::newRow("--debounce 1 shows it at once") << QStringList{"--debounce", "1"} << times(2, kPress2)
                                                   << QVector<int>{4, 4};
    // The parentheses make << append a frame to the vector; without them it would go to the row as
    // a further column. Debounce thus delays the press but not the release.
    QTest::newRow("release clears at once") << QStringList() << (times(3, kPress2) << rest())
                                            << QVector<int>{0, 0, 4, 0};
    QTest::newRow("two keys alike: no press")
        << QStringList() << times(3, rest({{0, {1370, 1800, 2170, 3600}}, {1, {1370, 1800, 2170, 3600}}}))
        << zeros(3);
    // Both keys pass the trigger level, 90 below at 1M and 50 below at 7M, so the 11M values
    // settle it: 3480 on key 0 against 3500 on key 1 gives bit 0.
    QTest::newRow("two deep keys: the lower 11M value wins")
        << QStringList() << times(3, rest({{0, {1310, 1800, 2150, 3480}}, {1, {1310, 1800, 2150, 3500}}}))
        << QVector<int>{0, 0, 1};
    // Here key 1 has the lower 11M value, 3500 against 3560, and still no key is reported: being
    // lower is not enough by itself.
    QTest::newRow("two deep keys: no winner")
        << QStringList() << times(3, rest({{0, {1310, 1800, 2150, 3560}}, {1, {1310, 1800, 2150, 3500}}}))
        << zeros(3);
    // The move to key 1 clears the result at once and key 1 goes through the whole debounce, hence
    // two zero frames before the 2.
    QTest::newRow("second key while the first is shown")
        << QStringList() << (times(3, rest({{0, {1370, 1800, 2170, 3600}}})) + times(3, rest({{1, {1370, 1800, 2170, 3600}}})))
        << QVector<int>{0, 0, 1, 0, 0, 2};
    // Key 2 carries the same press as kPress2; key 0 at 1280, 120 below its 1M reference, is what
    // suppresses it.
    QTest::newRow("a key out of range stops direct detection")
        << QStringList() << times(3, rest({{0, {1280, 1800, 2200, 3600}}, {2, {1370, 1800, 2170, 3600}}}))
        << zeros(3);

    // A 7M value far above its reference sets the transition state: then
    // only a 1M value at reference - difference - 30 presses.
    const Frame high = rest({{0, {1400, 1800, 2250, 3600}}});
    // The bound is 1400 - 30 - 30 = 1340. 7M stays at its reference, so direct detection could not
    // give this press. The leading 0 belongs to the frame that sets the transition state.
    QTest::newRow("transition: the deep bound presses")
        << QStringList() << (QVector<Frame>{high} + times(3, rest({{1, {1340, 1800, 2200, 3600}}})))
        << QVector<int>{0, 0, 0, 2};
    QTest::newRow("transition: one count short of the deep bound")
        << QStringList() << (QVector<Frame>{high} + times(3, rest({{1, {1341, 1800, 2200, 3600}}}))) << zeros(4);
    // Recovery counts frames in which all four keys are calm; an 11M value
    // 300 below its reference keeps key 3 from being calm without
    // triggering anything.
    const Frame pressNotCalm = rest({{2, {1370, 1800, 2170, 3600}}, {3, {1400, 1800, 2200, 3300}}});
    // One high frame and 31 calm ones give the 32 zeros; the press then needs its usual three
    // frames. Its 1M value of 1370 is above the deep bound of 1340, so it shows only if the
    // transition state has ended.
    QTest::newRow("recovery after 31 calm frames")
        << QStringList() << (QVector<Frame>{high} + times(31, rest()) + times(4, pressNotCalm))
        << (zeros(32) << 0 << 0 << 4 << 4);
    QTest::newRow("30 calm frames do not recover")
        << QStringList() << (QVector<Frame>{high} + times(30, rest()) + times(4, pressNotCalm)) << zeros(35);

    // With 31 for key 2 the levels become 1369 and 2169, so kPress2 misses both by one count.
    QTest::newRow("a key's own difference")
        << QStringList{"--dif", "30,30,31,30"} << times(3, kPress2) << zeros(3);
    // Key 2 is at 1400, the resting value under the default levels, but 30 below the 1M reference
    // given here.
    QTest::newRow("--ths moves the reference levels")
        << QStringList{"--ths", "1430,1800,2200,3600"}
        << times(3, Frame{1430, 1800, 2200, 3600, 1430, 1800, 2200, 3600, 1400, 1800, 2170, 3600, 1430, 1800, 2200, 3600})
        << QVector<int>{0, 0, 4};
    // The frames are written out because rest() always builds four keys; two keys take 8 values.
    QTest::newRow("--keys 2") << QStringList{"--keys", "2"}
                              << times(3, Frame{1400, 1800, 2200, 3600, 1370, 1800, 2170, 3600})
                              << QVector<int>{0, 0, 2};

    // Sensitivity mode: one value a key, compared with the reference level
    // of the scanned frequency.
    const QStringList sens{"--mode", "sensitivity"};
    QTest::newRow("sensitivity --tkfs 2: at the 7M trigger level")
        << (sens + QStringList{"--tkfs", "2"}) << times(3, Frame{2200, 2170, 2200, 2200}) << QVector<int>{0, 0, 2};
    QTest::newRow("sensitivity --tkfs 2: one count above it")
        << (sens + QStringList{"--tkfs", "2"}) << times(3, Frame{2200, 2171, 2200, 2200}) << zeros(3);
    // No --tkfs is passed, so the row rests on the default scan frequency as well as on the 1M
    // comparison: 1400 - 30 = 1370.
    QTest::newRow("sensitivity --tkfs 0 compares with the 1M level")
        << sens << times(3, Frame{1400, 1370, 1400, 1400}) << QVector<int>{0, 0, 2};
    // Keys 0, 1 and 3 are at or below 2170, giving 1 + 2 + 8 = 11. Unlike the two-key rows above,
    // simultaneous presses are all reported.
    QTest::newRow("sensitivity: several keys together")
        << (sens + QStringList{"--tkfs", "2"}) << times(3, Frame{2170, 2170, 2200, 2100}) << QVector<int>{0, 0, 11};
}

void TestReplay::decision()
{
    QFETCH(QStringList, options);
    QFETCH(QVector<Frame>, frames);
    QFETCH(QVector<int>, expected);
    QString error;
    const QVector<int> results = clitest::replay(clitest::capture(frames), options, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(results, expected);
}

void TestReplay::simulatorRecordings_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("options");
    // Number of changes to a non-zero result, or -1 to leave it unchecked. The demo runs 540
    // frames at 30 a second, 18 s or three 6 s loops of four touches: 12.
    QTest::addColumn<int>("presses");

    // The demo scenario of ./run, three rounds.
    QTest::newRow("demo") << QStringList{"--keys", "4", "--mode", "reliability", "--rate", "30", "--loop", "6",
                                         "--touch", "0@0.5-1.5", "--touch", "1@2.0-3.0", "--touch", "2@3.5-4.5",
                                         "--touch", "3@5.0-5.8:90", "--frames", "540"}
                          << QStringList() << 12;
    QTest::newRow("overlapping touches, deep and noisy")
        << QStringList{"--keys", "4", "--rate", "50", "--noise", "12", "--depth", "150", "--touch", "0@0.5-2.0",
                       "--touch", "1@1.0-2.5", "--touch", "2@1.5-3.0:400", "--touch", "3@3.2-3.4", "--frames", "250",
                       "--seed", "7"}
        << QStringList() << -1;
    // Keys and debounce go to both programs, since the replay has to decide with the parameters
    // the simulator ran with.
    QTest::newRow("debounce 1, three keys")
        << QStringList{"--keys", "3", "--debounce", "1", "--rate", "40", "--touch", "0@0.2-0.6", "--touch",
                       "2@0.8-1.0", "--frames", "60"}
        << QStringList{"--keys", "3", "--debounce", "1"} << 2;
    QTest::newRow("sensitivity")
        << QStringList{"--keys", "4", "--mode", "sensitivity", "--rate", "30", "--touch", "0@0.5-1.0", "--touch",
                       "1@0.8-1.5", "--touch", "3@2-3", "--frames", "120"}
        << QStringList{"--mode", "sensitivity"} << -1;
}

void TestReplay::simulatorRecordings()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, options);
    QFETCH(int, presses);

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    // One run writes both the link bytes and the record, so the two describe the same frames,
    // noise included.
    const clitest::Run sim = clitest::run(QStringLiteral(TOUCHBOARD_SIM_PATH),
                                          simulator + QStringList{"--fast", "--device", link, "--record", record});
    QCOMPARE(sim.exitCode, 0);

    // What the simulator recorded: TouchResult after every frame.
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    QVector<int> expected;
    // Filled in step with expected, one time per frame. Inside this function the name hides the
    // times() helper.
    QVector<double> times;
    for (const QByteArray &line : recorded.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        bool ok = false;
        // The third field is hexadecimal. value() yields an empty array for a missing field, which
        // fails the conversion, so a truncated line fails the test instead of counting as 0.
        expected.append(fields.value(2).toInt(&ok, 16));
        QVERIFY(ok);
        times.append(fields.value(1).toDouble());
    }
    QFile linkFile(link);
    QVERIFY(linkFile.open(QIODevice::ReadOnly));
    const QByteArray text = clitest::captureFromLink(linkFile.readAll());

    QString error;
    const QVector<int> results = clitest::replay(text, options, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Equal sizes are also what makes times[i] valid for every result in the loop below.
    QCOMPARE(results.size(), expected.size());
    QCOMPARE(results, expected);

    // The changes it printed are those the replay finds.
    QStringList printed, replayed;
    // Both lists hold text of the form "0.567 4": the printed time as it stands, the result turned
    // from hex to decimal.
    const QRegularExpression change(QStringLiteral("^t=([0-9.]+)s TouchResult=0x([0-9A-F]{2})$"));
    for (const QByteArray &line : sim.out.split('\n')) {
        const QRegularExpressionMatch m = change.match(QString::fromLatin1(line));
        if (m.hasMatch())
            printed << m.captured(1) + QLatin1Char(' ') + QString::number(m.captured(2).toInt(nullptr, 16));
    }
    // Starting from 0 means leading idle frames are no change. For 0, 0, 4, 4, 0 the loop notes
    // two changes and counts one press; a direct step from one non-zero result to another would
    // count as a press too.
    int last = 0;
    int count = 0;
    for (int i = 0; i < results.size(); ++i) {
        if (results[i] != last) {
            replayed << QString::number(times[i], 'f', 3) + QLatin1Char(' ') + QString::number(results[i]);
            count += results[i] != 0;
        }
        last = results[i];
    }
    QCOMPARE(replayed, printed);
    if (presses >= 0)
        QCOMPARE(count, presses);
}

void TestReplay::frameMustFit_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");

    const QByteArray sixteen = clitest::capture(times(3, rest()));
    QTest::newRow("16 values, 3 keys") << sixteen << QStringList{"--keys", "3"}
                                       << "capture.txt: line 1: the frame holds 16 values; reliability mode with 3 "
                                          "keys needs 12 (see --mode and --keys)";
    QTest::newRow("16 values, sensitivity") << sixteen << QStringList{"--mode", "sensitivity"}
                                            << "capture.txt: line 1: the frame holds 16 values; sensitivity mode "
                                               "with 4 keys needs 4 (see --mode and --keys)";
    // Same token count, another count byte: its own line is named.
    QByteArray other = sixteen;
    other.replace(other.indexOf("\r\n", other.indexOf("\r\n") + 2) + 2 + 6, 2, "08");
    QTest::newRow("third frame of 8") << other << QStringList()
                                      << "capture.txt: line 3: the count byte says 8 values, the line carries 16";
    QByteArray shortLine = sixteen;
    // Character 30 starts the token with index 10, which the message counts from one as token 11.
    shortLine.replace(3 * 10, 2, "zz");
    QTest::newRow("a token that is no number") << shortLine << QStringList()
                                               << "capture.txt: line 1: token 11 'zz' is not two hex digits";
}

void TestReplay::frameMustFit()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    QString got;
    // The results are ignored; the whole message is compared, so its wording, line number and
    // hints are part of what is tested.
    clitest::replay(text, options, &got);
    QCOMPARE(got, error);
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
