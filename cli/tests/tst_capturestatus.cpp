// SPDX-License-Identifier: GPL-3.0-or-later
// palvitra-cli capture's status line from its clock: what a line says after
// a given history of bytes and frames, at the edges of its rules (quiet for
// 2 s, bytes without a frame for 5 s, a port being waited for).

#include "cli/capturestatus.h"

#include <QtTest>

namespace {

// One wait of the capture loop: at ms, the counts so far.
struct Note {
    qint64 ms;
    quint64 bytes;
    qint64 frames;
};

} // namespace

// QtTest carries column values as meta-types. The macro has to stand at global scope, outside the
// namespace that holds Note.
Q_DECLARE_METATYPE(QVector<Note>)

class TestCaptureStatus : public QObject
{
    Q_OBJECT

private slots:
    void line_data();
    void line();
};

void TestCaptureStatus::line_data()
{
    QTest::addColumn<QVector<Note>>("notes");
    QTest::addColumn<qint64>("lastStatusAt"); // -1: no line before
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QString>("expected");

    const QString head = QStringLiteral("capture: 0:00:%1, %2 frames, %3 frames/s, 0 dropped by checksum, "
                                        "0 bytes skipped");
    QTest::newRow("frames coming") << QVector<Note>{{500, 120, 10}, {1000, 240, 20}} << qint64(-1) << qint64(1000)
                                   << false << head.arg("01").arg(20).arg(20);
    // The line taken at 1000 ms had 20 frames, which leaves 70 - 20 = 50 for the second up to 2000
    // ms. With no line before, the rate runs from 0 ms, so the other rows divide by the whole
    // time.
    QTest::newRow("rate over the last second only")
        << QVector<Note>{{1000, 240, 20}, {2000, 840, 70}} << qint64(1000) << qint64(2000) << false
        << head.arg("02").arg(70).arg(50);
    // 2999 - 1000 = 1999 ms of quiet is still under the limit. The time is cut to whole seconds
    // (02) while the rate is rounded: 20 frames in 2.999 s are 6.67, shown as 7.
    QTest::newRow("quiet just under 2 s") << QVector<Note>{{1000, 240, 20}} << qint64(-1) << qint64(2999) << false
                                          << head.arg("02").arg(20).arg(7);
    QTest::newRow("quiet 2 s") << QVector<Note>{{1000, 240, 20}} << qint64(-1) << qint64(3000) << false
                               << head.arg("03").arg(20).arg(7) + QStringLiteral(", no data for 2 s");
    QTest::newRow("bytes without a frame just under 5 s")
        << QVector<Note>{{1000, 240, 20}, {5999, 900, 20}} << qint64(-1) << qint64(5999) << false
        << head.arg("05").arg(20).arg(3);
    QTest::newRow("bytes without a frame 5 s")
        << QVector<Note>{{1000, 240, 20}, {6000, 900, 20}} << qint64(-1) << qint64(6000) << false
        << head.arg("06").arg(20).arg(3)
               + QStringLiteral(", bytes but no frame for 5 s: check the baud rate, --no-checksum and the wiring");
    // The last bytes are 3 s old and the last frame 8 s old, yet the advice on the baud rate must
    // not appear while the port is waited for.
    QTest::newRow("a port waited for says only that")
        << QVector<Note>{{1000, 240, 20}, {6000, 900, 20}} << qint64(-1) << qint64(9000) << true
        << head.arg("09").arg(20).arg(2) + QStringLiteral(", no data for 3 s, waiting for the port");
}

void TestCaptureStatus::line()
{
    QFETCH(QVector<Note>, notes);
    QFETCH(qint64, lastStatusAt);
    QFETCH(qint64, now);
    QFETCH(bool, waiting);
    QFETCH(QString, expected);

    cli::StatusClock clock;
    qint64 frames = 0;
    for (const Note &n : notes) {
        clock.note(n.ms, n.bytes, n.frames);
        frames = n.frames;
        // An earlier line is taken when lastStatusAt equals the time of a note; -1 matches none of
        // them.
        if (n.ms == lastStatusAt)
            clock.take(n.ms, frames, frames);
    }
    QVERIFY(clock.due(now));
    cli::CaptureFigures f = clock.take(now, frames, frames);
    f.waitingForPort = waiting;
    QCOMPARE(cli::captureStatusText(f), expected);
    // After a line taken at now, the clock must hold back for at least the next 999 ms.
    QVERIFY(!clock.due(now + 999));
}

QTEST_GUILESS_MAIN(TestCaptureStatus)
#include "tst_capturestatus.moc"
