// SPDX-License-Identifier: GPL-3.0-or-later
// The channel store's rules on containers of the test's own: numbering,
// the recent lines and live windows that keep their newest entries, values
// from short frames, the stored reception time.

#include "debugframes.h"
#include "display/livecurves.h"
#include "storemembers.h"

#include <QtTest>

namespace {

// Feeds made-up frames to the channel store and compares the containers it fills with values
// worked out from the frame number. A frame goes in as text first and as values second, and the
// values also update the curves held here, whose extremes are checked against the window they
// belong to. Every test makes a Store of its own, so nothing carries over from one to the next.
// The slots ending in _data supply the rows for the slot they are named after.
struct Store : StoreMembers
{
    LiveCurves curves;

    // frames frames of count channels, values frame number * 10 + channel.
    void fill(int frames, int count, int firstChannel = 0)
    {
        for (int n = 0; n < frames; ++n) {
            QByteArray frame = QByteArray::fromHex("AA55") + char(count);
            for (int k = 0; k < count; ++k) {
                // High byte first, wrapping at 16 bits: frame 12, channel 1 gives 121 and goes in
                // as 00 79.
                const int value = (n * 10 + k) & 0xFFFF;
                frame += char(value >> 8);
                frame += char(value & 0xFF);
            }
            store.appendText(QStringLiteral("T%1").arg(n));
            store.appendValues(frame, count, firstChannel, curves);
        }
    }
};

} // namespace

class TestFrameStore : public QObject
{
    Q_OBJECT

private slots:
    void keepsNewestEntries_data();
    void keepsNewestEntries();
    void shortFrameReadsZero();
    void timeAt_data();
    void timeAt();
    void clearEmptiesEverything();
};

void TestFrameStore::keepsNewestEntries_data()
{
    QTest::addColumn<int>("frames");
    QTest::newRow("one") << 1;
    QTest::newRow("recent lines full") << FrameStore::kRecentLines;
    QTest::newRow("one past the recent lines") << FrameStore::kRecentLines + 1;
    QTest::newRow("window full") << FrameStore::kWindowValues;
    QTest::newRow("well past the window") << 3 * FrameStore::kWindowValues + 7;
}

void TestFrameStore::keepsNewestEntries()
{
    QFETCH(int, frames);
    Store s;
    s.fill(frames, 2, 3);

    QCOMPARE(s.frameCount, frames);
    QCOMPARE(s.frameLines.size(), frames);
    // The text is kept bare here, while the log and the recent lines number it from 1: a single
    // frame gives T0 here and 1: T0 there.
    QCOMPARE(s.frameLines.last(), QStringLiteral("T%1").arg(frames - 1));
    QVERIFY(s.logText.endsWith(QStringLiteral("%1: T%2\n").arg(frames).arg(frames - 1)));
    QCOMPARE(s.logText.count(QLatin1Char('\n')), frames);

    QCOMPARE(s.recentLines.size(), qMin(frames, FrameStore::kRecentLines));
    QCOMPARE(s.recentLines.last(), QStringLiteral("%1: T%2").arg(frames).arg(frames - 1));

    for (int k = 0; k < 2; ++k) {
        const QList<quint16> series = s.channelSeries.value(3 + k);
        const QList<quint16> window = s.channelWindow.value(3 + k);
        QCOMPARE(series.size(), frames);
        QCOMPARE(window.size(), qMin(frames, FrameStore::kWindowValues));
        // The window is the tail of the series; until it is full the two are equal, as mid then
        // starts at 0.
        QCOMPARE(window, series.mid(frames - window.size()));
        // The extremes follow the window, not the whole series.
        const WindowExtremes &e = s.curves.at(3 + k).extremes;
        // Values rise with the frame number until they wrap, so up to there the window's lowest is
        // its oldest, and a minimum left from a dropped value would fail here.
        QCOMPARE(e.min(), *std::min_element(window.begin(), window.end()));
        QCOMPARE(e.max(), *std::max_element(window.begin(), window.end()));
    }
    // The frames start at key 3, and the keys below must not appear as empty series.
    QVERIFY(!s.channelSeries.contains(0));
}

void TestFrameStore::shortFrameReadsZero()
{
    // Count byte 3 with the last value cut in half: its missing byte reads 0.
    Store s;
    s.store.appendText(QStringLiteral("x"));
    s.store.appendValues(QByteArray::fromHex("AA55030102030405"), 3, 0, s.curves);
    QCOMPARE(s.channelSeries.value(0), QList<quint16>{0x0102});
    QCOMPARE(s.channelSeries.value(1), QList<quint16>{0x0304});
    QCOMPARE(s.channelSeries.value(2), QList<quint16>{0x0500});
}

void TestFrameStore::timeAt_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("time");
    QTest::newRow("stamped") << "AA 55 01 00 7F 7F | 2024-03-05 14:07:09.081" << 1 << "2024-03-05 14:07:09.081";
    QTest::newRow("no stamp") << "AA 55 01 00 7F 7F" << 1 << "";
    QTest::newRow("two separators") << "AA | 55 | 01" << 1 << "";
    QTest::newRow("beyond the store") << "AA 55 01 00 7F 7F | 10:00" << 2 << "";
    QTest::newRow("negative key") << "AA 55 01 00 7F 7F | 10:00" << -1 << "";
}

void TestFrameStore::timeAt()
{
    QFETCH(QString, line);
    QFETCH(int, key);
    QFETCH(QString, time);
    Store s;
    // This line takes key 0, so the tested line is key 1 and key 2 is already past the end;
    // getting 09:00 back would show a key off by one.
    s.store.appendText(QStringLiteral("first | 09:00"));
    s.store.appendText(line);
    QCOMPARE(s.store.timeAt(key), time);
}

void TestFrameStore::clearEmptiesEverything()
{
    Store s;
    s.fill(300, 4);
    // Reserved room must not show up as content after the clear.
    s.store.reserve(1000, 50000, 0, 4);
    s.store.clear();
    QCOMPARE(s.frameCount, 0);
    QVERIFY(s.logText.isEmpty() && s.recentLines.isEmpty() && s.frameLines.isEmpty());
    QVERIFY(s.channelWindow.isEmpty() && s.channelSeries.isEmpty());
    // Numbering starts again at 1.
    QCOMPARE(s.store.appendText(QStringLiteral("AA")), QStringLiteral("1: AA"));
}

QTEST_APPLESS_MAIN(TestFrameStore)
#include "tst_framestore.moc"
