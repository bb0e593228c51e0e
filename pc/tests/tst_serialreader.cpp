// SPDX-License-Identifier: GPL-3.0-or-later
// The serial reader on a real port: a pseudo-terminal whose slave the worker
// opens by path, with the test writing the firmware's side on the master.

#include "core/cserialportthread.h"
#include "debugframes.h"
#include "ptypair.h"
#include "core/serialportex.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTemporaryFile>
#include <QtTest>

namespace {

using debugframes::hex;
using debugframes::makeFrame;

QByteArray makeFrame(int count, quint16 seed)
{
    return debugframes::rampFrame(count, seed, 0x0307);
}

// n times AA 55 21: each costs the cutter at least one pass (count 33 is no
// frame start) and makes no frame.
QByteArray noFrameStarts(int n)
{
    return hex("AA 55 21").repeated(n);
}

// Marks the end of what a test wrote: once it is out, everything before it
// has been cut.
const QByteArray sentinel = makeFrame({0xBEEF, 0xCAFE, 0x0000});

// Records, on the test's thread, what a worker signalled and in which order.
class Recorder : public QObject
{
public:
    explicit Recorder(CSerialPortThread *worker)
    {
        connect(worker, &CSerialPortThread::initok, this, [this] { events << "initok"; });
        connect(worker, &CSerialPortThread::initerror, this, [this] { events << "initerror"; });
        connect(worker, &CSerialPortThread::uninit, this, [this] { events << "uninit"; });
        connect(worker, &CSerialPortThread::datareceive, this, [this](QByteArray frame) {
            events << "data";
            frames << frame;
        });
    }
    QStringList events;
    QList<QByteArray> frames;
};

// Starts worker on the slave of pty; the test ends if it does not report
// the port open.
void startWorker(CSerialPortThread &worker, Recorder &rec, const PtyPair &pty)
{
    worker.SetPortParam(pty.slavePath(), 115200);
    worker.SetRunning(true);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(!rec.events.isEmpty(), 10000);
    QCOMPARE(rec.events, QStringList{"initok"});
}

// Asks worker to stop and waits until it has, with what it queued last
// delivered.
void stopWorker(CSerialPortThread &worker)
{
    worker.SetRunning(false);
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 10000);
    QCoreApplication::processEvents();
}

// A worker for a pseudo-terminal and the record of what it signalled.
struct PtyWorker
{
    PtyPair pty;
    CSerialPortThread worker;
    Recorder rec {&worker};

    void start() { startWorker(worker, rec, pty); }
    void stop() { stopWorker(worker); }
};

} // namespace

// Runs a helper that verifies, and leaves the test if it failed.
#define CHECKED(call)                      \
    do {                                   \
        call;                              \
        if (QTest::currentTestFailed())    \
            return;                        \
    } while (false)

class TestSerialReader : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void freshObjects();
    void framesThroughPort_data();
    void framesThroughPort();
    void checksumOptionTakesEffectWhileRunning();
    void garbageEndsWorker();
    void framesKeepWorkerAlive();
    void stopWhileWaiting();
    void unopenablePort_data();
    void unopenablePort();

    void portOpenReadClose();
    void portOpenFailure();
};

void TestSerialReader::cleanup()
{
    useCheckSum.store(true);
}

// A worker before its start and the port wrapper it holds.
void TestSerialReader::freshObjects()
{
    CSerialPortThread worker;
    QCOMPARE(worker.baudRate, 115200);
    QCOMPARE(worker.portName, QStringLiteral("COM1"));
    QVERIFY(worker.running.load());
    QVERIFY(worker.parent() == nullptr);
    QCOMPARE(worker.serialPort.header, hex("AA 55"));
    QVERIFY(worker.serialPort.port == nullptr);
    QVERIFY(worker.serialPort.buffer.isEmpty());
    QCOMPARE(worker.serialPort.noFrameCount, 0);
    QVERIFY(worker.serialPort.parent() == nullptr);

    worker.SetPortParam(QStringLiteral(" COM7 "), 921600);
    worker.SetRunning(false);
    QCOMPARE(worker.portName, QStringLiteral(" COM7 ")); // trimmed only when opened
    QCOMPARE(worker.baudRate, 921600);
    QVERIFY(!worker.running.load());
}

void TestSerialReader::framesThroughPort_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<bool>("checksum");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray ex1 = hex("AA 55 02 12 34 00 FF 46");
    const QByteArray ex2 = hex("AA 55 04 01 00 02 00 03 00 04 00 0D");
    const QByteArray empty = hex("AA 55 00 FF");
    const QByteArray full = makeFrame(32, 0xA55A);
    const QByteArray bad = hex("AA 55 02 12 34 00 FF 47");

    QTest::newRow("worked examples, N=0 and N=32")
        << QList<QByteArray>{ex1, ex2, empty, full} << true << QList<QByteArray>{ex1, ex2, empty, full};
    QTest::newRow("frame in pieces")
        << QList<QByteArray>{ex2.left(1), ex2.mid(1, 2), ex2.mid(3, 5), ex2.mid(8)} << true
        << QList<QByteArray>{ex2};
    QTest::newRow("two frames in one write")
        << QList<QByteArray>{ex1 + ex2} << true << QList<QByteArray>{ex1, ex2};
    QTest::newRow("count 33 is no frame start")
        << QList<QByteArray>{hex("01 02 AA 55 21") + empty} << true << QList<QByteArray>{empty};
    QTest::newRow("opened in mid-frame")
        << QList<QByteArray>{ex2.mid(5) + ex1} << true << QList<QByteArray>{ex1};
    QTest::newRow("wrong checksum dropped")
        << QList<QByteArray>{bad + ex1} << true << QList<QByteArray>{ex1};
    QTest::newRow("wrong checksum kept with the option off")
        << QList<QByteArray>{bad + ex1} << false << QList<QByteArray>{bad, ex1};
    QTest::newRow("100 bytes without sync, then a frame")
        << QList<QByteArray>{QByteArray(99, 0x11), QByteArray(1, 0x11) + ex1} << true
        << QList<QByteArray>{ex1};
    QTest::newRow("sync pair split by a cleared buffer")
        << QList<QByteArray>{QByteArray(99, 0x11) + hex("AA"), hex("55 00 FF")} << true
        << QList<QByteArray>{empty};

    QByteArray stream;
    QList<QByteArray> many;
    for (int i = 0; i < 300; ++i) {
        many << makeFrame(i % 33, quint16(i * 0x1F3));
        stream += many.last();
    }
    QTest::newRow("300 frames in one write") << QList<QByteArray>{stream} << true << many;
}

void TestSerialReader::framesThroughPort()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(bool, checksum);
    QFETCH(QList<QByteArray>, expected);

    useCheckSum.store(checksum);
    PtyWorker f;
    QVERIFY(f.pty.isValid());
    CHECKED(f.start());

    for (const QByteArray &w : writes) {
        QVERIFY(f.pty.write(w));
        QTest::qWait(20); // invites separate reads; the result must not depend on it
    }
    QVERIFY(f.pty.write(sentinel));
    QTRY_VERIFY_WITH_TIMEOUT(!f.rec.frames.isEmpty() && f.rec.frames.last() == sentinel, 10000);
    f.rec.frames.removeLast();
    QCOMPARE(f.rec.frames.size(), expected.size());
    QCOMPARE(f.rec.frames, expected);

    CHECKED(f.stop());
    QStringList order{"initok"};
    for (int i = 0; i <= expected.size(); ++i)
        order << "data";
    order << "uninit";
    QCOMPARE(f.rec.events, order);
}

void TestSerialReader::checksumOptionTakesEffectWhileRunning()
{
    const QByteArray bad = hex("AA 55 00 00");
    PtyWorker f;
    QVERIFY(f.pty.isValid());
    CHECKED(f.start());

    QVERIFY(f.pty.write(bad + sentinel));
    QTRY_COMPARE_WITH_TIMEOUT(f.rec.frames.size(), 1, 10000);
    useCheckSum.store(false);
    QVERIFY(f.pty.write(bad + sentinel));
    QTRY_COMPARE_WITH_TIMEOUT(f.rec.frames.size(), 3, 10000);
    useCheckSum.store(true);
    QVERIFY(f.pty.write(bad + sentinel));
    QTRY_COMPARE_WITH_TIMEOUT(f.rec.frames.size(), 4, 10000);
    QCOMPARE(f.rec.frames, (QList<QByteArray>{sentinel, bad, sentinel, sentinel}));
    CHECKED(f.stop());
}

// Bytes that never make a frame: after 500 passes of the cutting loop the
// worker closes the port and ends without being asked.
void TestSerialReader::garbageEndsWorker()
{
    PtyWorker f;
    QVERIFY(f.pty.isValid());
    CHECKED(f.start());

    QVERIFY(f.pty.write(noFrameStarts(520)));
    QTRY_VERIFY_WITH_TIMEOUT(f.worker.isFinished(), 10000);
    QCoreApplication::processEvents();
    QCOMPARE(f.rec.events, (QStringList{"initok", "uninit"}));
    QVERIFY(f.worker.serialPort.noFrameCount >= CSerialPortThread::kNoFrameLimit);
    QVERIFY(f.worker.serialPort.port == nullptr);
}

// A frame now and then resets the count: 2 x 300 junk passes stay alive.
void TestSerialReader::framesKeepWorkerAlive()
{
    PtyWorker f;
    QVERIFY(f.pty.isValid());
    CHECKED(f.start());

    const QByteArray junk = noFrameStarts(300);
    const QByteArray frame = makeFrame(16, 0x0102);
    QVERIFY(f.pty.write(junk + frame));
    QTRY_COMPARE_WITH_TIMEOUT(f.rec.frames.size(), 1, 10000);
    QVERIFY(f.pty.write(junk + sentinel));
    QTRY_COMPARE_WITH_TIMEOUT(f.rec.frames.size(), 2, 10000);
    QVERIFY(!f.worker.isFinished());
    QCOMPARE(f.rec.frames, (QList<QByteArray>{frame, sentinel}));

    CHECKED(f.stop());
    QCOMPARE(f.rec.events, (QStringList{"initok", "data", "data", "uninit"}));
}

void TestSerialReader::stopWhileWaiting()
{
    PtyWorker f;
    QVERIFY(f.pty.isValid());
    CHECKED(f.start());

    QElapsedTimer clock;
    clock.start();
    CHECKED(f.stop());
    qInfo("worker ended %lld ms after the stop request", static_cast<long long>(clock.elapsed()));
    QCOMPARE(f.rec.events, (QStringList{"initok", "uninit"}));
    QVERIFY(f.worker.serialPort.port == nullptr);

    // The port is free again for the next acquisition.
    CSerialPortThread next;
    Recorder rec2(&next);
    CHECKED(startWorker(next, rec2, f.pty));
    QVERIFY(f.pty.write(sentinel));
    QTRY_COMPARE_WITH_TIMEOUT(rec2.frames.size(), 1, 10000);
    CHECKED(stopWorker(next));
}

void TestSerialReader::unopenablePort_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no such port") << QString("/dev/palvitra-no-such-port");
    QTest::newRow("empty name") << QString();
    QTest::newRow("blank name") << QString("   ");
}

void TestSerialReader::unopenablePort()
{
    QFETCH(QString, name);
    CSerialPortThread worker;
    Recorder rec(&worker);
    worker.SetPortParam(name, 115200);
    worker.SetRunning(true);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 10000);
    QCoreApplication::processEvents();
    QCOMPARE(rec.events, QStringList{"initerror"});
    QVERIFY(worker.serialPort.port == nullptr);
}

// SerialPortEx on its own: frames are cut inside WaitForReadyRead.
void TestSerialReader::portOpenReadClose()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    SerialPortEx port;
    QList<QByteArray> frames;
    connect(&port, &SerialPortEx::SerialPortReceive, this, [&frames](QByteArray f) { frames << f; });

    QVERIFY(port.OpenPort("  " + pty.slavePath() + "\t", 115200)); // the name is trimmed
    QVERIFY(port.port && port.port->isOpen());
    QCOMPARE(port.port->dataBits(), QSerialPort::Data8);
    QCOMPARE(port.port->parity(), QSerialPort::NoParity);
    QCOMPARE(port.port->stopBits(), QSerialPort::OneStop);
    QCOMPARE(port.port->flowControl(), QSerialPort::NoFlowControl);

    QVERIFY(!port.WaitForReadyRead(50)); // nothing sent yet

    const QByteArray a = makeFrame(16, 0x0AA0);
    const QByteArray b = makeFrame(4, 0x5500);
    QVERIFY(pty.write(hex("00 01") + a + b + b.left(5)));
    QElapsedTimer clock;
    clock.start();
    while (frames.size() < 2 && clock.elapsed() < 10000)
        port.WaitForReadyRead(100);
    QCOMPARE(frames, (QList<QByteArray>{a, b}));
    QCOMPARE(port.buffer, b.left(5)); // the unfinished frame waits

    QVERIFY(pty.write(b.mid(5)));
    clock.restart();
    while (frames.size() < 3 && clock.elapsed() < 10000)
        port.WaitForReadyRead(100);
    QCOMPARE(frames, (QList<QByteArray>{a, b, b}));
    QVERIFY(port.buffer.isEmpty());
    QCOMPARE(port.noFrameCount, 0);
    QCOMPARE(port.counts.frames.load(), 3u);
    QCOMPARE(port.counts.skippedBytes.load(), 2u);
    QVERIFY(!port.counts.lost);

    // The other side goes away (a board unplugged): the port says nothing,
    // the reader notices.
    pty.close();
    clock.restart();
    while (!port.counts.lost && clock.elapsed() < 10000)
        port.WaitForReadyRead(100);
    QVERIFY(port.counts.lost);

    port.ClosePort();
    QVERIFY(port.port == nullptr);
    port.ClosePort(); // nothing left to close
    QVERIFY(!port.WaitForReadyRead(10));
}

void TestSerialReader::portOpenFailure()
{
    SerialPortEx port;
    QVERIFY(!port.OpenPort("/dev/palvitra-no-such-port", 115200));
    QVERIFY(port.port != nullptr); // kept until ClosePort
    port.ClosePort();
    QVERIFY(port.port == nullptr);

    QTemporaryFile notATty;
    QVERIFY(notATty.open());
    QVERIFY(!port.OpenPort(notATty.fileName(), 115200));
    port.ClosePort();
}

QTEST_GUILESS_MAIN(TestSerialReader)
#include "tst_serialreader.moc"
