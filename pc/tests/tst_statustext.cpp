// SPDX-License-Identifier: GPL-3.0-or-later
// The status line's texts of a running capture from given figures: the
// "no data" rule the command-line capture shares, the rate over about a
// second, the port's comings and goings, all on a tick the test moves.

#include "core/serialportex.h"
#include "core/statusfigures.h"
#include "statusline.h"

#include <QtTest>

class TestStatusText : public QObject
{
    Q_OBJECT

private slots:
    void noDataSeconds_data();
    void noDataSeconds();
    void captureLine_data();
    void captureLine();
    void dueEveryQuarterSecond();
};

void TestStatusText::noDataSeconds_data()
{
    QTest::addColumn<qint64>("quietMs");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("data now") << qint64(0) << qint64(0);
    QTest::newRow("one second") << qint64(1000) << qint64(0);
    QTest::newRow("just under two") << qint64(1999) << qint64(0);
    QTest::newRow("two") << qint64(2000) << qint64(2);
    QTest::newRow("almost three") << qint64(2999) << qint64(2);
    QTest::newRow("a day") << qint64(86400000) << qint64(86400);
}

void TestStatusText::noDataSeconds()
{
    QFETCH(qint64, quietMs);
    QFETCH(qint64, seconds);
    QCOMPARE(statusfigures::noDataSeconds(quietMs), seconds);
}

void TestStatusText::captureLine_data()
{
    // 30 frames by tick 1000, then no byte at all: the line at each tick,
    // after the port's events.
    QTest::addColumn<quint32>("tick");
    QTest::addColumn<int>("event"); // 0 none, 1 lost, 2 lost and back at 4000
    QTest::addColumn<QString>("text");
    const QString counts = QStringLiteral(
        "Capturing from P: 30 frames, %1 frames/s, 2 dropped by the checksum, 5 bytes skipped looking for a frame start");
    QTest::newRow("rate kept within its second") << quint32(1250) << 0 << counts.arg("30.0");
    QTest::newRow("quiet for 1 s") << quint32(2000) << 0 << counts.arg("0.0");
    QTest::newRow("quiet for 1.999 s") << quint32(2999) << 0 << counts.arg("0.0");
    QTest::newRow("quiet for 2 s") << quint32(3000) << 0 << counts.arg("0.0") + "; no data for 2 s";
    QTest::newRow("quiet for 5.7 s") << quint32(6700) << 0 << counts.arg("0.0") + "; no data for 5 s";
    QTest::newRow("port gone") << quint32(3000) << 1
                               << "Port P is gone since 10:00:00, after 30 frames; trying to open it again every 0.5 s";
    QTest::newRow("port back, quiet counted from its return")
        << quint32(5999) << 2 << counts.arg("0.0") + "; port back since 10:00:02";
    QTest::newRow("port back and quiet")
        << quint32(6000) << 2 << counts.arg("0.0") + "; port back since 10:00:02; no data for 2 s";
}

void TestStatusText::captureLine()
{
    QFETCH(quint32, tick);
    QFETCH(int, event);
    QFETCH(QString, text);
    ReaderCounts counts;
    statusline::CaptureStatus status;
    status.begin(0);
    counts.bytes = 200;
    counts.frames = 30;
    counts.rejected = 2;
    counts.skippedBytes = 5;
    status.update(1000, QStringLiteral("P"), counts);
    const QDateTime ten(QDate(2024, 5, 1), QTime(10, 0));
    if (event >= 1)
        status.portLost(ten);
    if (event >= 2)
        status.portBack(ten.addSecs(2), 4000);
    QVERIFY(status.due(tick));
    QCOMPARE(status.update(tick, QStringLiteral("P"), counts), text);
}

void TestStatusText::dueEveryQuarterSecond()
{
    ReaderCounts counts;
    statusline::CaptureStatus status;
    status.begin(0xFFFFFF00u);
    QVERIFY(status.due(0xFFFFFF00u));
    status.update(0xFFFFFF00u, QStringLiteral("P"), counts);
    QVERIFY(!status.due(0xFFFFFF00u + 249));
    // Across the wrap of the tick.
    QVERIFY(status.due(0xFFFFFF00u + 250));
    // A port that goes is said at once.
    status.portLost(QDateTime::currentDateTime());
    QVERIFY(status.due(0xFFFFFF00u + 1));
}

QTEST_APPLESS_MAIN(TestStatusText)
#include "tst_statustext.moc"
