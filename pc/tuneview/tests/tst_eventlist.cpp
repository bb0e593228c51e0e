// SPDX-License-Identifier: GPL-3.0-or-later
// The event list on a board recording: its rows, a click, and its CSV equal
// to the changes palvitra-cli replay --changes finds in the same capture.
#include "tuning/checktext.h"
#include "tuneview/eventlist.h"
#include "fulldisk.h"
#include "tuneviewtest.h"

#include <QTemporaryDir>
#include <QtTest>

// Runs one simulated recording through both the companion program and a live decision watched by
// the event list, and demands the same changes from each, once with time stamps and once without.
// The single test builds on itself: the list fills in two feeds, saves its CSV, keeps an earlier
// file when the disk is full, answers a click, takes in failures and is emptied by a retune. Later
// steps reuse the expected CSV and the rows left by earlier ones, so their order matters.
class TestEventList : public QObject
{
    Q_OBJECT
private slots:
    void csvAndRows_data();
    void csvAndRows();
};

namespace {

// The companion's changes (TouchResult in decimal) as the list's CSV.
QByteArray cliChanges(const QString &capture, bool stamps)
{
    QProcess cli;
    cli.start(QStringLiteral(PALVITRA_CLI_PATH), {"replay", "--changes", capture});
    // A run that takes over a minute or exits nonzero gives an empty array, which the caller's
    // check on the number of lines turns into a test failure.
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
        return QByteArray();
    QByteArray expected = "frame,time,touch_result\n";
    const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');
    // Starts at 1 to pass over the program's own header; the split also leaves an empty piece
    // after the final newline, skipped below.
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(',');
        if (lines[i].isEmpty())
            continue;
        // The result is the last field whatever stands before it: 10 becomes 0x0A, with only the
        // digits made upper case. Without stamps the time is empty but its comma stays, as in
        // 5,,0x0A.
        expected += f[0] + ',' + (stamps ? f[1] : QByteArray()) + ",0x"
            + QByteArray::number(f.last().toInt(), 16).rightJustified(2, '0').toUpper() + '\n';
    }
    return expected;
}

} // namespace

void TestEventList::csvAndRows_data()
{
    QTest::addColumn<bool>("stamps");
    QTest::newRow("stamped across midnight") << true;
    QTest::newRow("no stamps") << false;
}

void TestEventList::csvAndRows()
{
    QFETCH(bool, stamps);
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(tuneviewtest::demo(30, 12), &r, &error), qPrintable(error));
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("capture.txt"));
    QVERIFY(tuneviewtest::writeCapture(r, capture, stamps));

    const QByteArray expected = cliChanges(capture, stamps);
    // The header and at least ten changes, so the comparisons below cannot pass on an empty
    // replay.
    QVERIFY(expected.count('\n') > 10);

    tuneview::LiveDecision d;
    QVERIFY(d.start(tuning::TuneConfig::moduleDefaults()));
    tuneview::EventList list;
    list.setDecision(&d);
    // Fed in two parts with a refresh after each, so the list has to add to rows it already holds.
    tuneviewtest::feed(r, 0, 200, stamps, &d);
    list.refresh();
    const int early = list.model()->rowCount();
    tuneviewtest::feed(r, 200, r.frames.size(), stamps, &d);
    list.refresh();
    QVERIFY(early > 0 && list.model()->rowCount() > early);
    QCOMPARE(list.objectName(), QStringLiteral("tableEvents"));
    QCOMPARE(list.model()->rowCount(), expected.count('\n') - 1);

    const QString path = dir.filePath(QStringLiteral("events.csv"));
    const auto written = list.saveCsv(path);
    QVERIFY2(written.ok(), qPrintable(written.reason()));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), expected);

    // 保存事件 onto a full disk: the reason, and the earlier file as it was.
    FullDisk disk;
    const QString kept = disk.path(QStringLiteral("events.csv"));
    QFile earlier(kept);
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier\n") == 8);
    earlier.close();
    QVERIFY(disk.fill());
    const auto refused = list.saveCsv(kept);
    disk.unfill();
    QVERIFY(!refused);
    QCOMPARE(refused.reason(), kept + QStringLiteral(": ") + disk.reason());
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier\n"));
    // A temporary file left behind by the refused save would show up here.
    QCOMPARE(disk.names(), QStringList{QStringLiteral("events.csv")});

    // A click names the frame of its row.
    list.resize(500, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy clicked(&list, &tuneview::EventList::frameClicked);
    const QModelIndex third = list.model()->index(2, 2);
    // Row 2 is piece 3 of the split CSV, because piece 0 is the header.
    QCOMPARE(third.data().toString(), QString::fromLatin1(expected.split('\n')[3].split(',')[2]));
    // The click goes to the viewport, since visualRect gives its coordinates.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(third).center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked[0][0].toLongLong(), expected.split('\n')[3].split(',')[0].toLongLong());

    // Failing events from the figures join the rows in frame order, tinted,
    // with verify's words; the CSV stays the changes alone.
    const int changes = list.model()->rowCount();
    tuning::Analysis a;
    if (stamps)
        for (size_t i = 0; i < r.frames.size(); ++i)
            a.times.push_back(qint64(i) * 33);
    // Read before setFailures shifts the rows, while row 1 is still the second change. The rows
    // expected below need the first change after frame 1 and the third after this frame.
    const qint64 between = list.events()->frameAt(1) + 1;
    a.check.events = {{1, 0, tuning::CheckEvent::Outside}, {list.events()->frameAt(1), 1, tuning::CheckEvent::Repeated},
                      {between, 2, tuning::CheckEvent::Missed}};
    list.events()->setFailures(a);
    QCOMPARE(list.model()->rowCount(), changes + 3);
    // The order is failure, change, change, failure, failure, change: on an equal frame the change
    // comes before the failure, which puts the second failure at row 3.
    const QVector<int> failureRows{0, 3, 4}; // before the first change, after the second, then the next
    for (int i = 0; i < 3; ++i) {
        const int row = failureRows[i];
        QVERIFY2(list.events()->isFailure(row), qPrintable(QString::number(row)));
        QCOMPARE(list.events()->frameAt(row), a.check.events[size_t(i)].frame);
        QCOMPARE(list.model()->index(row, 3).data(Qt::ToolTipRole).toString(), tuning::eventText(a, a.check.events[size_t(i)]));
        QCOMPARE(list.model()->index(row, 1).data().toString().isEmpty(), !stamps);
        QVERIFY(list.model()->index(row, 0).data(Qt::BackgroundRole).isValid());
        // A failure has no touch result, so that cell holds no value at all.
        QVERIFY(!list.model()->index(row, 2).data().isValid());
    }
    QCOMPARE(list.model()->index(3, 3).data().toString(), QStringLiteral("key 1: touch reported more than once"));
    QVERIFY(!list.events()->isFailure(1) && !list.events()->isFailure(2));
    QCOMPARE(list.model()->index(0, 3).data().toString(), QStringLiteral("key 0: press outside every touch"));
    QVERIFY(list.saveCsv(path).ok());
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), expected);
    clicked.clear();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(4, 3)).center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked[0][0].toLongLong(), between);

    // New parameters empty the list until the replay finds changes again.
    tuning::TuneConfig c = d.config();
    c.differences[0] = 70;
    QVERIFY(d.retune(c));
    // Checked as soon as retune returns, with no event loop run in between.
    QCOMPARE(list.model()->rowCount(), 0);
}

QTEST_MAIN(TestEventList)
#include "tst_eventlist.moc"
