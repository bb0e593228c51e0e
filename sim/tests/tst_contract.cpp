// SPDX-License-Identifier: GPL-3.0-or-later
// The contract between the two deliverables, end to end: the touch module
// on the simulated board sends its debug frames through a pseudo-terminal,
// and Palvitra's own worker and main window decode them. Every value on
// screen must be the raw cache the module sent, frame by frame.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/checksum.h"
#include "core/cserialportthread.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "portlist.h"
#include "windowtest.h"

namespace {

// One line of the simulator's record: a debug frame it sent.
struct Sent
{
    long frame = 0;
    double time = 0;
    int touchResult = 0;
    QList<quint16> values;
};

QVector<Sent> readRecord(const QString &path)
{
    QVector<Sent> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    while (!f.atEnd()) {
        const QString line = QString::fromLatin1(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList parts = line.split(' ');
        Sent s;
        s.frame = parts.value(0).toLong();
        s.time = parts.value(1).toDouble();
        s.touchResult = parts.value(2).toInt(nullptr, 16);
        for (int i = 3; i < parts.size(); ++i)
            s.values.append(quint16(parts[i].toUInt()));
        out.append(s);
    }
    return out;
}

// The simulator as a child process, its output collected as it comes.
class Simulator
{
public:
    explicit Simulator(const QStringList &args)
    {
        proc.setProgram(QStringLiteral(TOUCHBOARD_SIM_PATH));
        proc.setArguments(args);
        proc.start();
    }
    ~Simulator()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }

    // The pseudo-terminal the simulator announced; empty on failure.
    QString waitForPort()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            poll();
            for (const QString &line : outLines)
                if (line.startsWith(QLatin1String("port: ")))
                    return line.mid(6);
            if (proc.state() == QProcess::NotRunning)
                break;
            proc.waitForReadyRead(100);
        }
        return QString();
    }

    // Waits for the end of the process; true also when it has already ended.
    bool waitForEnd(int ms)
    {
        if (proc.state() != QProcess::NotRunning)
            proc.waitForFinished(ms);
        poll();
        return proc.state() == QProcess::NotRunning;
    }

    void poll()
    {
        out += QString::fromLocal8Bit(proc.readAllStandardOutput());
        err += QString::fromLocal8Bit(proc.readAllStandardError());
        outLines = out.split('\n', Qt::SkipEmptyParts);
    }

    // The TouchResult changes printed so far, as "t=...s TouchResult=0x..".
    QStringList touchChanges()
    {
        poll();
        return outLines.filter(QStringLiteral("TouchResult="));
    }

    bool stderrHas(const QString &text)
    {
        poll();
        return err.contains(text);
    }

    QProcess proc;
    QString out;
    QString err;
    QStringList outLines;
};

// Start a capture on `port` in a fresh window.
void startCapture(MainWindow &w, const QString &port)
{
    QComboBox *ports = child<QComboBox>(&w, "comboBoxPort");
    ports->setCurrentText(port);
    QCOMPARE(ports->currentText(), port);
    QCOMPARE(child<QComboBox>(&w, "comboBoxPortBaudRate")->currentText(), QStringLiteral("115200"));
    QTest::mouseClick(child<QPushButton>(&w, "pushButtonStart"), Qt::LeftButton);
    QVERIFY(w.serialThread);
}

void verifyIdle(MainWindow &w)
{
    QVERIFY(!w.serialThread);
    QVERIFY(child<QPushButton>(&w, "pushButtonStart")->isEnabled());
    QVERIFY(!child<QPushButton>(&w, "pushButtonStop")->isEnabled());
    QVERIFY(child<QPushButton>(&w, "pushButtonSave")->isEnabled());
    QVERIFY(child<QComboBox>(&w, "comboBoxPort")->isEnabled());
}

double mean(const QList<quint16> &series, int from, int to)
{
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += series.at(i);
    return sum / (to - from);
}

} // namespace

class TestContract : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setPortNameSource(noPorts); }
    void cleanup() { qunsetenv("PALVITRA_PORTS"); }

    void everyFrameAsSent_data();
    void everyFrameAsSent();
    void readerClosesMidCapture();
    void simulatorKilledMidCapture();
    void framesThenCaptureEnds();
    void captureFileAsSaved();
    void unchangedWithoutFaults_data();
    void unchangedWithoutFaults();
};

void TestContract::everyFrameAsSent_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("channelsPerKey");
    QTest::addColumn<int>("key");

    QTest::newRow("reliability, 4 keys: 16 channels") << "reliability" << 4 << 4 << 2;
    QTest::newRow("sensitivity, 4 keys: 4 channels") << "sensitivity" << 4 << 1 << 1;
    QTest::newRow("reliability, 8 keys: 32 channels") << "reliability" << 8 << 4 << 3;
}

void TestContract::everyFrameAsSent()
{
    QFETCH(QString, mode);
    QFETCH(int, keys);
    QFETCH(int, channelsPerKey);
    QFETCH(int, key);

    const int frames = 150;
    const int noise = 4;
    const int depth = 60;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("sent.txt"));
    // 50 frames a second at the default 115200 baud; the key is pressed from
    // frame 52 (1.02 s) to frame 101 (2.00 s), without ramps so that the
    // frames of the press are known exactly.
    Simulator sim({"--mode", mode, "--keys", QString::number(keys), "--frames", QString::number(frames), "--rate",
                   "50", "--noise", QString::number(noise), "--depth", QString::number(depth), "--ramp", "0",
                   "--touch", QStringLiteral("%1@1.01-2.01").arg(key), "--record", record});
    const QString port = sim.waitForPort();
    QVERIFY2(!port.isEmpty(), qPrintable(sim.err));
    qputenv("PALVITRA_PORTS", port.toUtf8());

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    startCapture(w, port);
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, frames, 60000);
    QTest::mouseClick(child<QPushButton>(&w, "pushButtonStop"), Qt::LeftButton);
    verifyIdle(w);

    // The reader has closed the port: the simulator ends by itself.
    QVERIFY2(sim.waitForEnd(30000), qPrintable(sim.err));
    QCOMPARE(sim.proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.proc.exitCode(), 0);
    QVERIFY2(sim.stderrHas(QStringLiteral("%1 debug frames sent, 0 dropped").arg(frames)), qPrintable(sim.err));

    // Frame by frame and channel by channel, what the window holds is what
    // the module sent.
    const QVector<Sent> sent = readRecord(record);
    QCOMPARE(sent.size(), frames);
    const int channels = keys * channelsPerKey;
    QCOMPARE(w.channelCount, channels);
    QCOMPARE(w.frameLines.size(), frames);
    QCOMPARE(w.channelSeries.size(), channels);
    for (int c = 0; c < channels; ++c) {
        const QList<quint16> series = w.channelSeries.value(c);
        QCOMPARE(series.size(), frames);
        for (int f = 0; f < frames; ++f) {
            QCOMPARE(sent[f].values.size(), channels);
            if (series.at(f) != sent[f].values.at(c))
                QFAIL(qPrintable(QStringLiteral("frame %1 channel %2: shown %3, sent %4")
                                     .arg(f + 1).arg(c).arg(series.at(f)).arg(sent[f].values.at(c))));
        }
    }

    // The press is a dip of the full depth on every channel of the key and
    // on no other channel (frames 1 to 45 at rest, 56 to 95 pressed).
    for (int c = 0; c < channels; ++c) {
        const QList<quint16> series = w.channelSeries.value(c);
        const double dip = mean(series, 0, 45) - mean(series, 55, 95);
        if (c / channelsPerKey == key)
            QVERIFY2(qAbs(dip - depth) < noise, qPrintable(QStringLiteral("channel %1 dips %2").arg(c).arg(dip)));
        else
            QVERIFY2(qAbs(dip) < noise, qPrintable(QStringLiteral("channel %1 moves %2").arg(c).arg(dip)));
    }

    // Debounced by three scans: the key shows on the third pressed frame
    // (frame 54, 1.06 s) and goes on the first released one (frame 102).
    const QString bit = QStringLiteral("0x%1").arg(1 << key, 2, 16, QLatin1Char('0')).toUpper().replace("0X", "0x");
    QCOMPARE(sim.touchChanges(),
             QStringList({QStringLiteral("t=1.060s TouchResult=") + bit, QStringLiteral("t=2.020s TouchResult=0x00")}));
    for (int f = 0; f < frames; ++f)
        QCOMPARE(sent[f].touchResult, (f >= 53 && f < 101) ? (1 << key) : 0);
}

void TestContract::readerClosesMidCapture()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("sent.txt"));
    Simulator sim({"--rate", "100", "--touch", "0@0.5-1", "--loop", "2", "--record", record});
    const QString port = sim.waitForPort();
    QVERIFY2(!port.isEmpty(), qPrintable(sim.err));
    qputenv("PALVITRA_PORTS", port.toUtf8());

    MainWindow w;
    startCapture(w, port);
    QTRY_VERIFY_WITH_TIMEOUT(w.frameCount >= 30, 30000);
    QTest::mouseClick(child<QPushButton>(&w, "pushButtonStop"), Qt::LeftButton);
    verifyIdle(w);

    // The board goes on scanning with nobody listening.
    QTRY_VERIFY_WITH_TIMEOUT(sim.stderrHas(QStringLiteral("the reader closed ") + port), 30000);
    QVERIFY(sim.proc.state() == QProcess::Running);

    // A new capture on the same port picks the stream up again, and what it
    // shows is an unbroken run of the frames the module sent.
    startCapture(w, port);
    QTRY_VERIFY_WITH_TIMEOUT(w.frameCount >= 30, 30000);
    QTest::mouseClick(child<QPushButton>(&w, "pushButtonStop"), Qt::LeftButton);
    verifyIdle(w);
    QVERIFY(sim.proc.state() == QProcess::Running);

    sim.proc.terminate();
    QVERIFY(sim.waitForEnd(30000));
    QCOMPARE(sim.proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.proc.exitCode(), 0);

    const QVector<Sent> sent = readRecord(record);
    const QList<quint16> first = w.channelSeries.value(0);
    QVERIFY(first.size() >= 30);
    int at = -1;
    for (int i = 0; i + first.size() <= sent.size() && at < 0; ++i) {
        bool same = true;
        for (int f = 0; f < first.size() && same; ++f)
            for (int c = 0; c < 16 && same; ++c)
                same = w.channelSeries.value(c).at(f) == sent[i + f].values.at(c);
        if (same)
            at = i;
    }
    QVERIFY2(at > 0, "the second capture is not a run of the frames sent");
}

void TestContract::simulatorKilledMidCapture()
{
    auto sim = std::make_unique<Simulator>(QStringList{"--rate", "100"});
    const QString port = sim->waitForPort();
    QVERIFY2(!port.isEmpty(), qPrintable(sim->err));
    qputenv("PALVITRA_PORTS", port.toUtf8());

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    startCapture(w, port);
    QTRY_VERIFY_WITH_TIMEOUT(w.frameCount >= 20, 30000);

    // The port vanishes under the running capture.
    sim->proc.kill();
    QVERIFY(sim->waitForEnd(10000));
    sim.reset();
    QTest::qWait(500);
    const int shown = w.frameCount;
    QVERIFY(shown >= 20);
    QCOMPARE(w.frameLines.size(), shown);

    QTest::mouseClick(child<QPushButton>(&w, "pushButtonStop"), Qt::LeftButton);
    verifyIdle(w);
    QCOMPARE(w.frameCount, shown);
    QVERIFY(w.logText.startsWith(QLatin1String("1: AA 55 10 ")));

    // What came before the loss can still be saved.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("capture.txt"));
    ModalDriver driver;
    driver.answers << file;
    QTest::mouseClick(child<QPushButton>(&w, "pushButtonSave"), Qt::LeftButton);
    QVERIFY(QFile::exists(file));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    QCOMPARE(saved.count("\r\n"), shown);
    QVERIFY(saved.startsWith("AA 55 10 "));
}

// A scripted pair, a board of N frames and palvitra-cli capture, ends by
// itself: the board closes its side once the capture has read every byte,
// and the capture ends with its summary and every frame kept.
void TestContract::framesThenCaptureEnds()
{
    const int frames = 120;
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("sent.txt"));
    const QString kept = dir.filePath(QStringLiteral("kept.txt"));
    Simulator sim({"--frames", QString::number(frames), "--rate", "200", "--record", record});
    const QString port = sim.waitForPort();
    QVERIFY(!port.isEmpty());
    QProcess capture;
    capture.start(QStringLiteral(PALVITRA_CLI_PATH), {"capture", "--port", port, "-o", kept});
    QVERIFY(capture.waitForFinished(60000));
    QVERIFY(sim.waitForEnd(10000));
    QVERIFY2(sim.stderrHas(QStringLiteral("all frames sent and read; closing")), qPrintable(sim.err));
    const QString summary = QString::fromLocal8Bit(capture.readAllStandardError());
    QVERIFY2(summary.contains(QStringLiteral("%1 frames").arg(frames)), qPrintable(summary));
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count('\n'), frames);
}

// --capture writes the frames the board sends as Palvitra saves them with
// time stamps: every frame of the record, its checksum right, stamped with
// the board's time from --capture-start, across midnight too.
void TestContract::captureFileAsSaved()
{
    const int frames = 300;
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("sent.txt"));
    const QString capture = dir.filePath(QStringLiteral("night.txt"));
    QProcess sim;
    sim.start(QStringLiteral(TOUCHBOARD_SIM_PATH),
              {"--frames", QString::number(frames), "--rate", "25", "--fast", "--touch", "1@2-4", "--record", record,
               "--capture", capture, "--capture-start", "2026-12-31 23:59:55"});
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitCode(), 0);
    const QVector<Sent> sent = readRecord(record);
    QCOMPARE(sent.size(), frames);
    QFile file(capture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), frames + 1);
    const QDateTime start(QDate(2026, 12, 31), QTime(23, 59, 55));
    for (int f = 0; f < frames; ++f) {
        QVERIFY2(lines[f].endsWith('\r'), "CR LF line ends");
        const QList<QByteArray> halves = lines[f].trimmed().split('|');
        QCOMPARE(halves.size(), 2);
        const QByteArray bytes = QByteArray::fromHex(halves[0].simplified().replace(' ', QByteArray()));
        QVERIFY(verifyCheckSum(bytes, bytes.size()));
        QCOMPARE(bytes.size(), 4 + 2 * sent[f].values.size());
        for (int v = 0; v < sent[f].values.size(); ++v)
            QCOMPARE(quint16(uchar(bytes[3 + 2 * v]) << 8 | uchar(bytes[4 + 2 * v])), sent[f].values[v]);
        QCOMPARE(QString::fromLatin1(halves[1].trimmed()),
                 start.addMSecs(qint64(sent[f].time * 1000 + 0.5)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
    }
}

void TestContract::unchangedWithoutFaults_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("sentSha256");
    QTest::addColumn<QByteArray>("recordSha256");

    // Taken from the simulator before it could simulate faults.
    QTest::newRow("the demo's script, looped")
        << QStringList{"--frames", "500", "--touch", "0@0.5-1.5", "--touch", "3@5.0-5.8:90", "--loop", "6"}
        << QByteArray("d53ca7a68ceacf913573ebfac97100379341c79e4e3058131b9a7759aa3053aa")
        << QByteArray("e9e98dff95dc4e6e596381eef59a2a6dfc0d9df47e5ecdb6763695ecd16d3be0");
    QTest::newRow("8 keys, sensitivity, noisy, 1,000 frames a second")
        << QStringList{"--frames", "2000", "--rate", "1000", "--keys", "8", "--mode", "sensitivity", "--noise", "15",
                       "--depth", "40", "--seed", "9", "--touch", "2@0.3-1.2"}
        << QByteArray("32136ed0abfdf3281c8f91eb4ef7f1c9ac1d1b954044e9af387fb7426096f539")
        << QByteArray("1a116d5b86d597f3cae03d541a0e524efa69620c4abf1cbfeffead947a866633");
}

// Without fault options the simulator sends and records exactly the bytes
// it did before faults could be simulated, so older scripts and captures
// stay reproducible.
void TestContract::unchangedWithoutFaults()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, sentSha256);
    QFETCH(QByteArray, recordSha256);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sentPath = dir.filePath(QStringLiteral("sent.bin"));
    const QString recordPath = dir.filePath(QStringLiteral("record.txt"));
    Simulator sim(args + QStringList{"--fast", "--device", sentPath, "--record", recordPath});
    QVERIFY2(sim.waitForEnd(60000), qPrintable(sim.err));
    QCOMPARE(sim.proc.exitCode(), 0);
    for (const auto &file : {qMakePair(sentPath, sentSha256), qMakePair(recordPath, recordSha256)}) {
        QFile f(file.first);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex(), file.second);
    }
}

QTEST_MAIN(TestContract)
#include "tst_contract.moc"
