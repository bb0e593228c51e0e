// SPDX-License-Identifier: GPL-3.0-or-later
// palvitra-cli capture --around on a live simulated board (its own
// pseudo-terminal, paced in real time) with scripted touches: the file,
// matched frame by frame against the board's --record, holds every frame
// of each window around an event and none far outside; presses follow the
// module's own TouchResult, and dip:N also catches a touch too light for
// the module. The file reads as an ordinary capture, its windows as gaps.

#include "clitest.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Recorded {
    double seconds = 0;
    int result = 0;
    QVector<quint16> values;
};

QVector<Recorded> readRecord(const QString &path)
{
    QVector<Recorded> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        Recorded r;
        r.seconds = fields[1].toDouble();
        r.result = fields[2].toInt(nullptr, 16);
        for (int i = 3; i < fields.size(); ++i)
            r.values.append(quint16(fields[i].toUInt()));
        out.append(r);
    }
    return out;
}

// The values of each line of a capture file.
QVector<QVector<quint16>> readCapture(const QString &path)
{
    QVector<QVector<quint16>> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QByteArray hex = line.split('|').front().trimmed();
        if (hex.isEmpty())
            continue;
        const QByteArray bytes = QByteArray::fromHex(hex);
        QVector<quint16> v(256);
        int count = 0;
        QString reason;
        if (!cli::frameValues(bytes, v.data(), &count, &reason))
            return {};
        v.resize(count);
        out.append(v);
    }
    return out;
}

} // namespace

class TestCaptureAround : public QObject
{
    Q_OBJECT
private slots:
    void aroundEvents_data();
    void aroundEvents();
};

void TestCaptureAround::aroundEvents_data()
{
    QTest::addColumn<QString>("around");
    QTest::addColumn<bool>("lightCaught");
    QTest::addColumn<double>("rate");
    QTest::newRow("presses, 200/s") << "presses" << false << 200.0;
    QTest::newRow("dip:15, 200/s") << "dip:15" << true << 200.0;
    QTest::newRow("presses, 1000/s") << "presses" << false << 1000.0;
}

void TestCaptureAround::aroundEvents()
{
    QFETCH(QString, around);
    QFETCH(bool, lightCaught);
    QFETCH(double, rate);
    const double pre = 0.4, post = 0.6;
    const int frames = int(12 * rate);
    QTemporaryDir dir;
    const QString record = dir.filePath("record.txt"), path = dir.filePath("around.txt");
    QProcess sim;
    // Key 0's touch at 9 s is 18 counts deep: short of the module's trigger.
    sim.start(QStringLiteral(TOUCHBOARD_SIM_PATH),
              {"--rate", QString::number(rate), "--baud", "2000000", "--touch", "1@2-3", "--touch", "2@5-5.5",
               "--touch", "0@9-9.5:18", "--frames", QString::number(frames), "--record", record});
    QVERIFY(sim.waitForReadyRead(20000));
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed().remove(QStringLiteral("port: "));
    const clitest::Run r = clitest::cli({"capture", "--port", port, "--baud", "2000000", "--frames",
                                         QString::number(frames), "--around", around, "--pre", QString::number(pre),
                                         "--post", QString::number(post), "-o", path});
    sim.terminate();
    sim.waitForFinished(10000);
    QCOMPARE(r.exitCode, 0);
    const QVector<Recorded> rec = readRecord(record);
    QCOMPARE(rec.size(), frames);

    // Each kept line is the next frame of the record with its values.
    const QVector<QVector<quint16>> kept = readCapture(path);
    QVERIFY(!kept.isEmpty());
    QVector<bool> isKept(rec.size(), false);
    int at = 0;
    for (const QVector<quint16> &v : kept) {
        while (at < rec.size() && rec[at].values != v)
            ++at;
        QVERIFY2(at < rec.size(), "a kept frame the board never sent, or out of order");
        isKept[at++] = true;
    }
    // The events: TouchResult's changes as the board's module reported them,
    // or the light touch's start and end for dip.
    QVector<double> events;
    for (int i = 1; i < rec.size(); ++i)
        if (rec[i].result != rec[i - 1].result)
            events.append(rec[i].seconds);
    QCOMPARE(events.size(), 4);
    if (lightCaught)
        events << 9.0 << 9.5;
    // Arrival times wobble around board time by a few frames: the edges of
    // each window are given that much slack.
    const double slack = 0.1;
    for (int i = 0; i < rec.size(); ++i) {
        const double t = rec[i].seconds;
        bool inside = false, near = false;
        for (double e : events) {
            inside = inside || (t >= e - pre + slack && t <= e + post - slack);
            near = near || (t >= e - pre - slack && t <= e + post + slack);
        }
        if (inside)
            QVERIFY2(isKept[i], qPrintable(QStringLiteral("frame %1 (%2 s) inside a window is missing").arg(i + 1).arg(t)));
        if (!near)
            QVERIFY2(!isKept[i], qPrintable(QStringLiteral("frame %1 (%2 s) far from every event is kept").arg(i + 1).arg(t)));
    }
    if (!lightCaught)
        for (int i = 0; i < rec.size(); ++i)
            if (rec[i].seconds > 8.5 && rec[i].seconds < 10)
                QVERIFY2(!isKept[i], "the light touch the module did not report is kept");
    // The status line counts the events and the frames kept.
    const QString err = QString::fromLocal8Bit(r.err);
    const QString last = err.trimmed().split(QLatin1Char('\n')).last();
    QVERIFY2(last.contains(QStringLiteral("%1 frames, ").arg(kept.size())), qPrintable(last));
    QVERIFY2(last.contains(QStringLiteral(", %1 events, %2 frames kept").arg(lightCaught ? 3 : 4).arg(kept.size())),
             qPrintable(last));

    // An ordinary capture: stats reads it and names the jumps between the windows.
    const clitest::Run stats = clitest::cli({"stats", path});
    QCOMPARE(stats.exitCode, 0);
    QVERIFY2(stats.out.contains("by the time stamps"), stats.out.constData());
    QVERIFY2(stats.out.contains("in the time stamps, left out of the rate"), stats.out.constData());
}

QTEST_GUILESS_MAIN(TestCaptureAround)
#include "tst_capturearound.moc"
