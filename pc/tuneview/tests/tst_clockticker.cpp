// SPDX-License-Identifier: GPL-3.0-or-later
// The key view's clock axis over stamps shared with the decision: the same
// ticks and labels as over its own copy, whether the stamps never fall (read
// in place) or do (copied, made never to fall).
#include "report/clockticker.h"

#include <QDate>
#include <QtTest>

#include <memory>
#include <vector>

using Stamps = std::vector<qint64>;
Q_DECLARE_METATYPE(Stamps)

namespace {

struct Ticker : report::ClockTicker {
    using ClockTicker::ClockTicker;
    using ClockTicker::generate;
};

// Ticks and labels over frames lower … upper.
QStringList ticksOf(Ticker &t, double lower, double upper)
{
    QVector<double> ticks, sub;
    QVector<QString> labels;
    t.setTickCount(6);
    t.generate(QCPRange(lower, upper), QLocale::c(), 'g', 6, ticks, &sub, &labels);
    QStringList out;
    for (int i = 0; i < ticks.size(); ++i)
        out << QStringLiteral("%1 %2").arg(ticks[i]).arg(labels.value(i));
    return out;
}

// 50 frames a second from day's ms start, across midnight when near it.
Stamps run(qint64 start, int frames)
{
    Stamps s;
    for (int i = 0; i < frames; ++i)
        s.push_back(start + 20 * i);
    return s;
}

} // namespace

class TestClockTicker : public QObject
{
    Q_OBJECT
private slots:
    void sharedAsCopied_data();
    void sharedAsCopied();
};

void TestClockTicker::sharedAsCopied_data()
{
    const qint64 day = QDate(2026, 3, 5).toJulianDay() * 86400000LL;
    QTest::addColumn<Stamps>("stamps");
    QTest::newRow("across midnight") << run(day + 86400000LL - 30000, 3000);
    Stamps late = run(day + 3600000, 2000);
    late[0] = late[1] = -1;
    QTest::newRow("the first frames without a stamp") << late;
    Stamps back = run(day + 7200000, 2000);
    for (size_t i = 1000; i < back.size(); ++i)
        back[i] -= 5000; // the board's clock set back 5 s
    QTest::newRow("the stamps fall once") << back;
}

void TestClockTicker::sharedAsCopied()
{
    QFETCH(Stamps, stamps);
    Ticker copied(stamps);
    Ticker shared(std::make_shared<const Stamps>(stamps));
    QCOMPARE(shared.stamped(), copied.stamped());
    const double n = double(stamps.size());
    for (const QPair<double, double> &range : {qMakePair(1.0, n), qMakePair(n / 3, n / 2), qMakePair(990.0, 1010.0)}) {
        const QStringList expected = ticksOf(copied, range.first, range.second);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ticksOf(shared, range.first, range.second), expected);
    }
}

QTEST_MAIN(TestClockTicker)
#include "tst_clockticker.moc"
