// SPDX-License-Identifier: GPL-3.0-or-later
// The store's snapshot, which the window hands to a worker thread while the
// store itself goes on growing or is started again; a view of the window's
// lists, which reads them where they lie, and its snapshot, which outlives
// them.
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

using Lists = QMap<int, QList<quint16>>;

// Frames first to last of every channel appended to its list, as the
// window appends them to its series.
void appendToLists(Lists *lists, qint64 first, qint64 last, int mark)
{
    for (qint64 f = first; f < last; ++f)
        for (int c = 0; c < kChannels; ++c)
            (*lists)[c].append(valueOf(f, c, mark));
}

std::vector<const QList<quint16> *> listsOf(const Lists &lists)
{
    std::vector<const QList<quint16> *> out;
    for (int c = 0; c < kChannels; ++c)
        out.push_back(&lists.constFind(c).value());
    return out;
}

// Where the store's frames 0 … n - 1 differ from frames first … of the
// values marked mark, read each way the store hands them out: a value, a
// frame, runs with their stride, runs without one.
QString viewDifference(const ValueStore &s, qint64 first, qint64 n, int mark)
{
    for (qint64 f = 0; f < n; ++f) {
        uint16_t v[kChannels];
        s.frame(f, v);
        for (int c = 0; c < kChannels; ++c)
            if (s.at(f, c) != valueOf(first + f, c, mark) || v[c] != valueOf(first + f, c, mark))
                return QStringLiteral("frame %1 channel %2").arg(f).arg(c);
    }
    for (int c = 0; c < kChannels; ++c) {
        for (bool strided : {true, false}) {
            for (qint64 f = 0; f < n;) {
                qint64 count = 0;
                int stride = 0;
                const uint16_t *run = s.run(f, c, &count, strided ? &stride : nullptr);
                if (!strided)
                    stride = 1;
                if (count < 1 || f + count > n)
                    return QStringLiteral("a run of %1 at frame %2").arg(count).arg(f);
                for (qint64 k = 0; k < count; ++k)
                    if (run[k * stride] != valueOf(first + f + k, c, mark))
                        return QStringLiteral("run at frame %1 channel %2 strided %3").arg(f + k).arg(c).arg(strided);
                f += count;
            }
        }
    }
    return QString();
}

} // namespace

class TestValueStore : public QObject
{
    Q_OBJECT
private slots:
    void snapshotStaysItsOwn_data();
    void snapshotStaysItsOwn();
    void viewReadsTheLists_data();
    void viewReadsTheLists();
    void viewSnapshotOutlivesTheLists();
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

void TestValueStore::viewReadsTheLists_data()
{
    QTest::addColumn<qint64>("before"); // values in the lists before the view's first frame
    QTest::addColumn<qint64>("frames");
    QTest::newRow("one frame") << qint64(0) << qint64(1);
    QTest::newRow("many frames") << qint64(0) << Block + 7;
    QTest::newRow("the lists held values before") << qint64(5) << qint64(300);
}

// A view reads each channel's list where it lies, also after the lists grew
// (and moved their values) and the view with them, and after it moved.
void TestValueStore::viewReadsTheLists()
{
    QFETCH(qint64, before);
    QFETCH(qint64, frames);
    Lists lists;
    appendToLists(&lists, 0, before + frames, 0);
    ValueStore view;
    view.view(listsOf(lists), before, frames);
    QVERIFY(view.viewing());
    QCOMPARE(view.frames(), frames);
    QCOMPARE(view.channels(), kChannels);
    QCOMPARE(viewDifference(view, before, frames, 0), QString());

    const quint64 lineage = view.lineage();
    appendToLists(&lists, before + frames, before + frames + 2 * Block, 0);
    view.viewMore(frames + 2 * Block);
    QCOMPARE(view.lineage(), lineage);
    QCOMPARE(viewDifference(view, before, frames + 2 * Block, 0), QString());

    ValueStore moved = std::move(view);
    QVERIFY(!view.viewing());
    QCOMPARE(view.frames(), qint64(0));
    QCOMPARE(moved.lineage(), lineage);
    QCOMPARE(viewDifference(moved, before, frames + 2 * Block, 0), QString());

    // Appending makes the values the store's own, the viewed ones first.
    uint16_t v[kChannels];
    for (int c = 0; c < kChannels; ++c)
        v[c] = valueOf(before + frames + 2 * Block, c, 0);
    moved.append(v);
    QVERIFY(!moved.viewing());
    lists = Lists();
    QCOMPARE(viewDifference(moved, before, frames + 2 * Block + 1, 0), QString());

    moved.reset(kChannels);
    QVERIFY(!moved.viewing());
    QCOMPARE(moved.frames(), qint64(0));
}

// A snapshot of a view keeps the values it covers as they were: the lists
// growing (they copy theirs away then), emptied or gone, the view reset.
void TestValueStore::viewSnapshotOutlivesTheLists()
{
    Lists lists;
    appendToLists(&lists, 0, Block + 3, 0);
    ValueStore view;
    view.view(listsOf(lists), 2, Block + 1);
    ValueStore snap = view.snapshot(Block);
    QVERIFY(snap.viewing());
    QCOMPARE(snap.frames(), Block);
    QVERIFY(snap.lineage() != view.lineage());

    for (int c = 0; c < kChannels; ++c)
        lists[c].append(valueOf(Block + 3, c, 0));
    QCOMPARE(viewDifference(snap, 2, Block, 0), QString());
    view.reset(kChannels);
    lists = Lists();
    appendToLists(&lists, 0, 10, 1);
    ValueStore moved = std::move(snap);
    QCOMPARE(viewDifference(moved, 2, Block, 0), QString());
    // A snapshot of the snapshot holds the values once more.
    ValueStore again = moved.snapshot(Block - 1);
    moved = ValueStore();
    QCOMPARE(viewDifference(again, 2, Block - 1, 0), QString());
}

QTEST_APPLESS_MAIN(TestValueStore)
#include "tst_valuestore.moc"
