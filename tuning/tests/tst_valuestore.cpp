// SPDX-License-Identifier: GPL-3.0-or-later
// The store's snapshot, which the window hands to a worker thread while the
// store itself goes on growing or is started again.
#include "tuning/valuestore.h"

#include <QtTest>

using tuning::ValueStore;

namespace {

constexpr int kChannels = 3;
constexpr qint64 Block = ValueStore::kBlockFrames;

// A value no other frame and channel has (mod 65536), marked per store.
uint16_t valueOf(qint64 frame, int channel, int mark)
{
    return uint16_t(frame * 7 + channel * 3 + mark * 1000);
}

void appendFrames(ValueStore *s, qint64 first, qint64 last, int mark)
{
    uint16_t v[kChannels];
    for (qint64 f = first; f < last; ++f) {
        for (int c = 0; c < kChannels; ++c)
            v[c] = valueOf(f, c, mark);
        s->append(v);
    }
}

// The first position where the store differs from what was appended.
QString firstDifference(const ValueStore &s, qint64 first, qint64 last, int mark)
{
    for (qint64 f = first; f < last; ++f)
        for (int c = 0; c < kChannels; ++c)
            if (s.at(f, c) != valueOf(f, c, mark))
                return QStringLiteral("frame %1 channel %2").arg(f).arg(c);
    return QString();
}

} // namespace

class TestValueStore : public QObject
{
    Q_OBJECT
private slots:
    void snapshotStaysItsOwn_data();
    void snapshotStaysItsOwn();
};

void TestValueStore::snapshotStaysItsOwn_data()
{
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<qint64>("taken");
    QTest::newRow("empty") << qint64(0) << qint64(0);
    QTest::newRow("part of the first block") << qint64(100) << qint64(40);
    QTest::newRow("the first block to its end") << Block << Block;
    QTest::newRow("a full block, the store beyond it") << Block + 10 << Block;
    QTest::newRow("mid-block, that block full in the store") << 2 * Block << Block + 5;
    QTest::newRow("all of a part-filled store") << 2 * Block + 3 << 2 * Block + 3;
    QTest::newRow("more than stored") << Block + 1 << 3 * Block;
}

// Appending to either side after the snapshot, and resetting the store,
// leaves the other side's values as they were.
void TestValueStore::snapshotStaysItsOwn()
{
    QFETCH(qint64, stored);
    QFETCH(qint64, taken);
    ValueStore store;
    store.reset(kChannels);
    appendFrames(&store, 0, stored, 0);

    ValueStore snap = store.snapshot(taken);
    const qint64 n = qMin(taken, stored);
    QCOMPARE(snap.frames(), n);
    QCOMPARE(snap.channels(), kChannels);
    QCOMPARE(firstDifference(snap, 0, n, 0), QString());

    // The snapshot grows with other values where the store has its own.
    appendFrames(&snap, n, n + Block / 2, 1);
    appendFrames(&store, stored, stored + Block / 2, 0);
    QCOMPARE(firstDifference(store, 0, stored + Block / 2, 0), QString());
    QCOMPARE(firstDifference(snap, 0, n, 0), QString());
    QCOMPARE(firstDifference(snap, n, n + Block / 2, 1), QString());

    store.reset(kChannels);
    appendFrames(&store, 0, 10, 2);
    QCOMPARE(firstDifference(snap, 0, n, 0), QString());
}

QTEST_APPLESS_MAIN(TestValueStore)
#include "tst_valuestore.moc"
