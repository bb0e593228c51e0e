// SPDX-License-Identifier: GPL-3.0-or-later
// verify on captures of the real simulator whose script is known, stamped
// across midnight: PASS on the clean run with the right quiet window, FAIL
// naming the frame of one false press put into it; replay --changes with
// the time stamps.

#include "clitest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class TestVerify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verdict_data();
    void verdict();
    void changesWithTime();
    void rateStated_data();
    void rateStated();
    void farStampNamed();

private:
    QString write(const QString &name, const QVector<clitest::Frame> &frames, bool stamps = true);

    QTemporaryDir m_dir;
    QVector<clitest::Frame> m_frames;
    QVector<double> m_seconds; // board time of each frame
};

void TestVerify::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString record = m_dir.filePath(QStringLiteral("record.txt"));
    // Four touches in the first 12 s, then 18 s of nobody touching.
    const clitest::Run sim = clitest::run(
        QStringLiteral(TOUCHBOARD_SIM_PATH),
        {"--rate", "30", "--touch", "0@1-2", "--touch", "1@4-5", "--touch", "2@7-8", "--touch", "3@10-11", "--fast",
         "--frames", "900", "--device", m_dir.filePath(QStringLiteral("link.bin")), "--record", record});
    QCOMPARE(sim.exitCode, 0);
    QFile in(record);
    QVERIFY(in.open(QIODevice::ReadOnly));
    for (const QByteArray &line : in.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.split(' ');
        clitest::Frame values;
        for (int i = 3; i < f.size(); ++i)
            values.append(f[i].toInt());
        m_frames.append(values);
        m_seconds.append(f[1].toDouble());
    }
    QCOMPARE(m_frames.size(), 900);
}

// The frames as Save writes them with time stamps, the board's time 0 at
// 23:59:45, so the capture runs across midnight.
QString TestVerify::write(const QString &name, const QVector<clitest::Frame> &frames, bool stamps)
{
    const QDateTime start(QDate(2026, 3, 5), QTime(23, 59, 45));
    QByteArray text;
    for (int i = 0; i < frames.size(); ++i)
        text += toHexText(debugframes::makeFrame(frames[i])).toLatin1()
            + (stamps ? " | "
                       + start.addMSecs(qint64(m_seconds[i] * 1000)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1()
                      : QByteArray())
            + "\r\n";
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return QString();
    return path;
}

void TestVerify::verdict_data()
{
    QTest::addColumn<int>("falsePressAt"); // frame from 1, 0 for none
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("eventClock"); // of the false press

    const QString margins = QStringLiteral("worst quiet margin -?\\d+ counts \\(-?\\d+\\.\\d sd\\), worst touch margin \\d+ "
                                           "counts \\(\\d+\\.\\d sd\\); 30\\.0 frames a second by the time stamps$");
    const QString afterMidnight = QStringLiteral("00:00:0[45]");
    QTest::newRow("clean, quiet window across midnight")
        << 0 << QStringList{"--quiet-time", "23:59:58-00:00:14"} << 0
        << QStringLiteral("^PASS 0:00:16 quiet, 0 presses; 4 touches, each reported once; ") + margins << QString();
    QTest::newRow("clean, quiet from the values") << 0 << QStringList() << 0
                                                  << QStringLiteral("^PASS 0:00:2\\d quiet, 0 presses; 4 touches, each reported once; ") << QString();
    QTest::newRow("key 1's touch named by time") << 0 << QStringList{"--touch-time", "1@23:59:49-23:59:50"} << 0
                                                 << QStringLiteral("^PASS 0:00:2\\d quiet, 0 presses; 4 touches, each reported once; ") << QString();
    QTest::newRow("one false press") << 600 << QStringList{"--quiet-time", "23:59:58-00:00:14"} << 5
                                     << QStringLiteral("^FAIL 0:00:16 quiet, 1 presses; 4 touches, 0 reported more than "
                                                       "once, 0 not reported, 1 presses shorter than the debounce; ")
                                            + margins << afterMidnight;
    // The count beside the quiet time is of those frames: a press before
    // them is counted apart.
    QTest::newRow("one false press before the quiet time")
        << 180 << QStringList{"--quiet-time", "23:59:58-00:00:14"} << 5
        << QStringLiteral("^FAIL 0:00:16 quiet, 0 presses, 1 presses outside touches elsewhere; 4 touches, 0 reported "
                          "more than once, 0 not reported, 1 presses shorter than the debounce; ")
               + margins << QStringLiteral("23:59:51");
}

void TestVerify::verdict()
{
    QFETCH(int, falsePressAt);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, first);
    QFETCH(QString, eventClock);
    QVector<clitest::Frame> frames = m_frames;
    if (falsePressAt) {
        // Key 1 dips 80 counts for four frames (0.13 s): too short to be a
        // touch, long enough for the debounce to report it.
        for (int i = falsePressAt - 1; i < falsePressAt + 3; ++i)
            for (int c = 4; c < 8; ++c)
                frames[i][c] -= 80;
    }
    const QString path = write(QStringLiteral("run.txt"), frames);
    QVERIFY(!path.isEmpty());
    const clitest::Run r = clitest::cli(QStringList{"verify"} + options + QStringList{path});
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY(r.err.isEmpty());
    const QStringList lines = QString::fromLatin1(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.value(0).contains(QRegularExpression(first)), r.out.constData());
    if (!falsePressAt) {
        QCOMPARE(lines.size(), 1);
        return;
    }
    // The failing events name the press's frame and time, just after
    // midnight: outside every touch, and too short for one.
    QCOMPARE(lines.size(), 3);
    for (const QString &what : {QStringLiteral("press shorter than the debounce"), QStringLiteral("press outside every touch")}) {
        QRegularExpression line(QStringLiteral("^frame (\\d+), ") + eventClock + QStringLiteral("\\.\\d{3}, key 1: ") + what
                                + QLatin1Char('$'));
        const QRegularExpressionMatch a = line.match(lines[1]), b = line.match(lines[2]);
        const QRegularExpressionMatch &hit = a.hasMatch() ? a : b;
        QVERIFY2(hit.hasMatch(), qPrintable(what));
        QVERIFY(hit.captured(1).toInt() >= falsePressAt && hit.captured(1).toInt() <= falsePressAt + 4);
    }
}

void TestVerify::changesWithTime()
{
    const QString path = write(QStringLiteral("clean.txt"), m_frames);
    const clitest::Run r = clitest::cli({"replay", "--changes", path});
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.value(0), QByteArray("frame,time,touch_result"));
    QCOMPARE(lines.size(), 1 + 8 + 1); // four presses and releases, the last line ends
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+,2026-03-05 23:59:46\\.\\d{3},1$")).match(QString::fromLatin1(lines[1])).hasMatch(),
             lines[1].constData());
}

// Every verdict and every set of figures says the rate and where it comes
// from; an assumed one points at --rate.
void TestVerify::rateStated_data()
{
    QTest::addColumn<bool>("stamps");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("rate");     // ends verify's line
    QTest::addColumn<QString>("rateFrom"); // stats --json
    QTest::newRow("stamped") << true << QStringList() << "; 30.0 frames a second by the time stamps" << "time stamps";
    QTest::newRow("unstamped, rate given") << false << QStringList{"--rate", "30"} << "; 30 frames a second (--rate)"
                                           << "--rate";
    QTest::newRow("unstamped, rate assumed") << false << QStringList()
                                             << "; 50 frames a second assumed (no time stamps; give the rate with --rate)"
                                             << "assumed";
}

void TestVerify::rateStated()
{
    QFETCH(bool, stamps);
    QFETCH(QStringList, options);
    QFETCH(QString, rate);
    QFETCH(QString, rateFrom);
    const QString path = write(QStringLiteral("rate.txt"), m_frames, stamps);
    const clitest::Run v = clitest::cli(QStringList{"verify"} + options + QStringList{path});
    QCOMPARE(v.exitCode, 0);
    QVERIFY2(QString::fromLatin1(v.out).trimmed().endsWith(rate), v.out.constData());
    const clitest::Run s = clitest::cli(QStringList{"stats", "--json"} + options + QStringList{path});
    QCOMPARE(s.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(s.out).object().value(QStringLiteral("rate_from")).toString(), rateFrom);
    const clitest::Run t = clitest::cli(QStringList{"stats"} + options + QStringList{path});
    QVERIFY2(QString::fromLatin1(t.out).section(QLatin1Char('\n'), 0, 0).endsWith(rate.mid(1)), t.out.constData());
}

// One stamp a year late and a pause of a minute: both named as jumps, and
// the rate and the quiet time from the other intervals.
void TestVerify::farStampNamed()
{
    const QString path = write(QStringLiteral("far.txt"), m_frames);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    lines[449].replace("2026-03-05", "2027-03-05");
    for (int i = 600; i < lines.size(); ++i) {
        const int bar = lines[i].indexOf(" | ");
        if (bar < 0)
            continue;
        const QDateTime t = QDateTime::fromString(QString::fromLatin1(lines[i].mid(bar + 3).trimmed()),
                                                  QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        lines[i] = lines[i].left(bar + 3) + t.addSecs(60).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1() + "\r";
    }
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.join('\n'));
    f.close();
    const clitest::Run v = clitest::cli(QStringList{"verify", path});
    QCOMPARE(v.exitCode, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^PASS 0:00:2\\d quiet, .*; 30\\.0 frames a second by the time stamps; 3 "
                                               "jumps in the time stamps, left out of the rate: frame 450 \\+8760:00:00, "
                                               "frame 451 -8760:00:00, frame 601 \\+0:01:00$"))
                 .match(QString::fromLatin1(v.out).trimmed())
                 .hasMatch(),
             v.out.constData());
    const clitest::Run s = clitest::cli(QStringList{"stats", "--json", path});
    const QJsonArray gaps = QJsonDocument::fromJson(s.out).object().value(QStringLiteral("gaps")).toArray();
    QCOMPARE(gaps.size(), 3);
    QCOMPARE(gaps[2].toObject().value(QStringLiteral("frame")).toInt(), 601);
    QVERIFY(qAbs(gaps[2].toObject().value(QStringLiteral("seconds")).toDouble() - 60.033) < 0.01);
}

QTEST_GUILESS_MAIN(TestVerify)
#include "tst_verify.moc"
