// SPDX-License-Identifier: GPL-3.0-or-later
// palvitra-cli capture --around on a live simulated board (its own
// pseudo-terminal, paced in real time) with scripted touches: the file,
// matched frame by frame against the board's --record, holds every frame
// of each window around an event and none far outside; presses follow the
// module's own TouchResult, and dip:N also catches a touch too light for
// the module. The file reads as an ordinary capture, the jumps between its
// windows as gaps.

#include "clitest.h"
#include "cli/capturearound.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
        if (!cli::frameValues(bytes, v.data(), &count))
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
    void keepsExactlyTheWindows_data();
    void keepsExactlyTheWindows();
    void misfitSaid();
    void aroundEvents_data();
    void aroundEvents();
};

void TestCaptureAround::keepsExactlyTheWindows_data()
{
    QTest::addColumn<QString>("around");
    QTest::addColumn<double>("pre");
    QTest::addColumn<double>("post");
    QTest::newRow("presses") << "presses" << 0.3 << 0.5;
    QTest::newRow("presses, no pre window") << "presses" << 0.0 << 0.2;
    QTest::newRow("presses, windows overlap") << "presses" << 1.5 << 1.5;
    QTest::newRow("presses, windows too close for a gap") << "presses" << 0.1 << 0.1;
    QTest::newRow("dip:15") << "dip:15" << 0.2 << 0.2;
}

// The filter alone, frames a millisecond apart from the key model: a press
// of key 1 and a touch of key 2 too light for the module. With presses the
// frames kept are exactly those within the windows around the changes of
// TouchResult the module makes of the same frames; with dip:15 the light
// touch is kept whole and the quiet far from both is not. Only the pre
// window is ever held.
void TestCaptureAround::keepsExactlyTheWindows()
{
    QFETCH(QString, around);
    QFETCH(double, pre);
    QFETCH(double, post);
    touchsim::KeyModelConfig model;
    model.touches.push_back({1, 1.0, 1.5, -1});
    model.touches.push_back({2, 3.0, 3.3, 18});
    touchsim::KeyModel km(model);
    const int frames = 6000;
    QVector<QByteArray> bytes;
    std::vector<std::vector<uint16_t>> values;
    for (int i = 0; i < frames; ++i) {
        const std::vector<uint8_t> scan = km.scanFrame(i / 1000.0);
        QVector<int> f;
        std::vector<uint16_t> v;
        for (int k = 0; k < model.keys; ++k)
            for (int b = 0; b < km.blocks(); ++b) {
                f.append(km.layout().value(scan.data(), k, b));
                v.push_back(uint16_t(f.back()));
            }
        bytes.append(debugframes::makeFrame(f));
        values.push_back(v);
    }
    // What the module makes of them, before the filter starts its own.
    QVector<int> changes;
    {
        cli::Replayer replayer;
        const Result<QString> started = replayer.start(cli::TuneConfig::moduleDefaults());
        QVERIFY2(started, qPrintable(started.reason()));
        uint8_t last = 0;
        for (int i = 0; i < frames; ++i) {
            const uint8_t r = replayer.step(values[size_t(i)].data());
            if (r != last)
                changes.append(i);
            last = r;
        }
    }
    QCOMPARE(changes.size(), 2);

    cli::AroundOptions o;
    QVERIFY(cli::parseAround(around, &o).ok());
    o.preSeconds = pre;
    o.postSeconds = post;
    cli::AroundFilter filter;
    QVERIFY(filter.start(o).ok());
    QByteArray out;
    qint64 held = 0;
    for (int i = 0; i < frames; ++i) {
        filter.take(bytes[i], QByteArray::number(i) + '\n', i, &out);
        held = std::max(held, filter.held());
    }
    QVERIFY2(held <= std::max(qint64(pre * 1000) + 1, cli::AroundOptions::kMergeMs + 1), qPrintable(QString::number(held)));
    QVector<bool> kept(frames, false);
    int last = -1;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const int i = line.toInt();
        QVERIFY2(i > last, "a frame twice or out of order");
        kept[i] = true;
        last = i;
    }
    QCOMPARE(filter.kept(), qint64(std::count(kept.begin(), kept.end(), true)));
    if (around == QLatin1String("presses")) {
        QCOMPARE(filter.events(), qint64(changes.size()));
        // The windows, and the frames between two too close to leave a gap.
        QVector<bool> inside(frames, false);
        int end = -1;
        for (int e : changes) {
            const int from = (end >= 0 && e - end <= cli::AroundOptions::kMergeMs) ? end : int(std::ceil(e - pre * 1000));
            end = int(e + post * 1000);
            for (int i = std::max(from, 0); i <= std::min(end, frames - 1); ++i)
                inside[i] = true;
        }
        for (int i = 0; i < frames; ++i)
            QVERIFY2(kept[i] == inside[i], qPrintable(QStringLiteral("frame %1: kept %2").arg(i).arg(kept[i])));
        return;
    }
    QCOMPARE(filter.events(), qint64(2));
    for (int i = 3050; i <= 3250; ++i)
        QVERIFY2(kept[i], qPrintable(QStringLiteral("frame %1 of the light touch is missing").arg(i)));
    for (int i = 0; i < frames; ++i)
        if (i < 700 || (i > 2000 && i < 2700) || i > 3700)
            QVERIFY2(!kept[i], qPrintable(QStringLiteral("frame %1 far from both touches is kept").arg(i)));
}

// Frames the configuration does not fit decide nothing, and the filter says
// so once.
void TestCaptureAround::misfitSaid()
{
    cli::AroundOptions o;
    QVERIFY(cli::parseAround(QStringLiteral("presses"), &o).ok());
    o.tuneArgs = QStringList{"--mode", "sensitivity"};
    cli::AroundFilter filter;
    QVERIFY(filter.start(o).ok());
    QByteArray out;
    const QByteArray frame = debugframes::makeFrame(QVector<int>(16, 1000));
    filter.take(frame, "a\n", 0, &out);
    QCOMPARE(filter.takeWarning(),
             QStringLiteral("the frame holds 16 values; sensitivity mode with 4 keys needs 4: no event is found in such frames"));
    filter.take(frame, "b\n", 1, &out);
    QCOMPARE(filter.takeWarning(), QString());
    QCOMPARE(filter.events(), qint64(0));
    QVERIFY(out.isEmpty());
}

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
              {"--rate", QString::number(rate), "--baud", "2000000", "--touch", "1@2-3", "--touch", "2@6-6.5",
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

    // An ordinary capture: stats reads it and names every jump between the
    // windows as a gap.
    const clitest::Run stats = clitest::cli({"stats", path});
    QCOMPARE(stats.exitCode, 0);
    QVERIFY2(stats.out.contains("by the time stamps"), stats.out.constData());
    QVERIFY2(stats.out.contains("in the time stamps, left out of the rate"), stats.out.constData());
    int windows = 0;
    for (int i = 0; i < rec.size(); ++i)
        windows += isKept[i] && (i == 0 || !isKept[i - 1]);
    const clitest::Run json = clitest::cli({"stats", "--json", path});
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(json.out).object().value("gaps").toArray().size(), windows - 1);
}

QTEST_GUILESS_MAIN(TestCaptureAround)
#include "tst_capturearound.moc"
