// SPDX-License-Identifier: GPL-3.0-or-later
// The status line of an acquisition over a real pseudo-terminal: a port that
// cannot be opened, a reader that gives up on noise, the counts of a capture
// with bad frames and junk, and a link that goes quiet. The tests hold the
// program's tick and move it themselves, so nothing here depends on the
// machine's speed.

#include "core/cserialportthread.h"
#include "debugframes.h"
#include "core/hextext.h"
#include "mainwindow.h"
#include "core/platform.h"
#include "ptywindow.h"
#include "windowtest.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSerialPort>
#include <QTimer>
#include <QtTest>

namespace {

using debugframes::hex;
using debugframes::makeFrame;

// The error text QSerialPort gives for opening this port right now.
QString openErrorOf(const QString &name)
{
    QSerialPort port;
    port.setPortName(name);
    if (port.open(QIODevice::ReadWrite))
        return QStringLiteral("<opened>");
    return port.errorString();
}

// The tick at Start.
constexpr quint32 kStart = 1000000;

// Starts a capture on the given port, offered through PALVITRA_PORTS, at tick
// kStart; the tests make the clock's updates.
void start(MainWindow &w, const QString &port)
{
    startAtTick(w, port, kStart);
}

// The status line after the clock's update at tick.
QString statusAt(MainWindow &w, quint32 tick)
{
    platform::setFixedTick(tick);
    w.on_timeout();
    return status(w)->text();
}

} // namespace

class TestCaptureStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareAcquisitionTests(); }
    void cleanup() { endAcquisitionTest(); }

    void openFailure_data();
    void openFailure();
    void readerGivesUpOnNoise();
    void countsOfBadFramesAndJunk();
    void linkGoesQuiet();
    void paneShowsLastFramesWhenQuiet_data();
    void paneShowsLastFramesWhenQuiet();
};

void TestCaptureStatus::openFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no such port") << "missing";
    QTest::newRow("port in use") << "busy";
    QTest::newRow("a directory") << "directory";
}

void TestCaptureStatus::openFailure()
{
    QFETCH(QString, kind);
    const bool busy = kind == "busy";
    PtyPair pty;
    QVERIFY(pty.isValid());
    QSerialPort holder;
    QTemporaryDir folder;
    const QString name = busy ? pty.slavePath()
        : kind == "directory" ? folder.path()
                              : QStringLiteral("/dev/palvitra-no-such-port");
    if (busy) {
        holder.setPortName(name);
        QVERIFY(holder.open(QIODevice::ReadWrite));
    }
    QString error = openErrorOf(name);
    QVERIFY(error != "<opened>" && !error.isEmpty());
    // A port in use names its holder, here this very program.
    if (busy)
        error = name + QStringLiteral(" is in use by %1 (process %2)")
                           .arg(QCoreApplication::applicationName())
                           .arg(QCoreApplication::applicationPid());

    qputenv("PALVITRA_PORTS", name.toUtf8());
    MainWindow w;
    start(w, name);
    QTRY_VERIFY_WITH_TIMEOUT(!w.serialThread, 10000);
    QCOMPARE(status(w)->text(), "Can not open " + name + ": " + error);

    // Nothing is captured: the window is idle again (Start offered, Stop
    // not, the clock stopped) and the line says why.
    QVERIFY(child<QPushButton>(&w, "pushButtonStart")->isEnabled());
    QVERIFY(!child<QPushButton>(&w, "pushButtonStop")->isEnabled());
    QVERIFY(child<QComboBox>(&w, "comboBoxPort")->isEnabled());
    QVERIFY(!w.elapsedTimer);
    QTest::qWait(300);
    QCOMPARE(status(w)->text(), "Can not open " + name + ": " + error);
}

void TestCaptureStatus::readerGivesUpOnNoise()
{
    PtyWindow f;
    QVERIFY(f.pty.isValid());
    MainWindow &w = f.window;
    start(w, f.pty.slavePath());
    QPointer<CSerialPortThread> worker = w.serialThread;
    QVERIFY(worker);

    // Bytes that never form a frame, for as long as the reader reads.
    QTimer noise;
    connect(&noise, &QTimer::timeout, [&f] { f.pty.write(QByteArray(300, '\x5A'), 0); });
    noise.start(1);
    QTRY_VERIFY_WITH_TIMEOUT(!w.serialThread, 120000);
    noise.stop();

    const QString reason = status(w)->text();
    QVERIFY2(reason.startsWith("Reading stopped: no valid frame came in 500 reads from " + f.pty.slavePath()
                               + " (0 frames, 0 dropped by the checksum, "),
             qPrintable(reason));
    QVERIFY2(reason.endsWith("). Check the baud rate, the checksum option (校验数据) and the wiring."),
             qPrintable(reason));
    // Stop still returns the window to idle; the reason stays readable.
    QVERIFY(!child<QPushButton>(&w, "pushButtonStart")->isEnabled());
    statusAt(w, kStart + 5000);
    child<QPushButton>(&w, "pushButtonStop")->click();
    QCOMPARE(status(w)->text(), reason);
}

void TestCaptureStatus::countsOfBadFramesAndJunk()
{
    PtyWindow f;
    QVERIFY(f.pty.isValid());
    MainWindow &w = f.window;
    start(w, f.pty.slavePath());
    QVERIFY(w.serialThread);
    const QString prefix = "Capturing from " + f.pty.slavePath() + ": ";
    QCOMPARE(status(w)->text(), prefix + "0 frames, 0.0 frames/s, 0 dropped by the checksum, "
                                 "0 bytes skipped looking for a frame start");

    // 5 junk bytes, a frame, a frame with a wrong sum, a sync pair with a
    // count above 32 and its count byte (3 bytes skipped), two frames.
    QByteArray stream = hex("11 12 13 14 15");
    stream += makeFrame({100, 200});
    stream += makeFrame({300, 400}, false);
    stream += hex("AA 55 40");
    stream += makeFrame({500, 600});
    stream += makeFrame({700, 800});
    QVERIFY(f.pty.write(stream));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 3, 20000);
    QTRY_COMPARE(w.serialThread->serialPort.counts.bytes.load(), quint64(stream.size()));

    // The rate over the second after the first look: 8 more frames in 2 s.
    const quint32 t = kStart + 1000;
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(prefix)
                                + "3 frames, [0-9]+\\.[0-9] frames/s, 1 dropped by the checksum, "
                                  "8 bytes skipped looking for a frame start$")
                 .match(statusAt(w, t))
                 .hasMatch(),
             qPrintable(status(w)->text()));
    QByteArray more;
    for (int i = 0; i < 8; ++i)
        more += makeFrame({i, i});
    QVERIFY(f.pty.write(more));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 11, 20000);
    QCOMPARE(statusAt(w, t + 2000), prefix + "11 frames, 4.0 frames/s, 1 dropped by the checksum, "
                                             "8 bytes skipped looking for a frame start");

    // Stop leaves the totals.
    child<QPushButton>(&w, "pushButtonStop")->click();
    QCOMPARE(status(w)->text(), "Captured from " + f.pty.slavePath()
                            + ": 11 frames, 1 dropped by the checksum, 8 bytes skipped looking for a frame start");
}

void TestCaptureStatus::linkGoesQuiet()
{
    PtyWindow f;
    QVERIFY(f.pty.isValid());
    MainWindow &w = f.window;
    start(w, f.pty.slavePath());
    QVERIFY(f.pty.write(makeFrame({1, 2}) + makeFrame({3, 4})));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 2, 20000);

    const quint32 t = kStart + 1000;
    QVERIFY(statusAt(w, t).startsWith("Capturing from " + f.pty.slavePath() + ": 2 frames, "));
    QVERIFY(!statusAt(w, t + 1750).contains("no data"));
    QVERIFY(statusAt(w, t + 2000).endsWith("; no data for 2 s"));
    QVERIFY(statusAt(w, t + 2999).endsWith("; no data for 2 s"));
    QVERIFY(statusAt(w, t + 5700).endsWith("; no data for 5 s"));

    // Data again: the line says so at its next update, not before 250 ms.
    QVERIFY(f.pty.write(makeFrame({5, 6})));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 3, 20000);
    QVERIFY(statusAt(w, t + 5900).endsWith("; no data for 5 s"));
    const QString back = statusAt(w, t + 5950);
    QVERIFY2(back.contains(": 3 frames, ") && !back.contains("no data"), qPrintable(back));

    // Across a wrap of the 32-bit tick.
    QVERIFY(f.pty.write(makeFrame({7, 8})));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 4, 20000);
    QVERIFY(!statusAt(w, 0xFFFFFF00u).contains("no data"));
    QVERIFY(statusAt(w, 0xFFFFFF00u + 3000).endsWith("; no data for 3 s"));
}

void TestCaptureStatus::paneShowsLastFramesWhenQuiet_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("pieces"); // written one after the other
    QTest::newRow("a few frames") << 3 << 1;
    QTest::newRow("a board that hangs after 557") << 557 << 7;
    QTest::newRow("one frame at a time") << 60 << 60;
}

// A board that stops mid-capture: the pane ends at the frame the status line
// counts, without a further frame and without Stop.
void TestCaptureStatus::paneShowsLastFramesWhenQuiet()
{
    QFETCH(int, frames);
    QFETCH(int, pieces);
    PtyWindow f;
    QVERIFY(f.pty.isValid());
    MainWindow &w = f.window;
    start(w, f.pty.slavePath());
    QVector<QByteArray> sent;
    for (int i = 0; i < frames; ++i)
        sent.append(makeFrame({i, 1000 + i, 2000 + i}));
    for (int p = 0; p < pieces; ++p) {
        QByteArray piece;
        for (int i = p * frames / pieces; i < (p + 1) * frames / pieces; ++i)
            piece += sent.at(i);
        QVERIFY(f.pty.write(piece));
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, frames, 20000);

    const QString count = QString::number(frames);
    QTRY_COMPARE(w.serialThread->serialPort.counts.frames.load(), quint64(frames));
    statusAt(w, kStart + 1000);
    QVERIFY(statusAt(w, kStart + 26000).contains(": " + count + " frames, "));
    QVERIFY(status(w)->text().endsWith("; no data for 25 s"));
    QPlainTextEdit *pane = child<QPlainTextEdit>(&w, "plainTextEdit");
    const QString last = count + ": " + toHexText(sent.last()) + "\n";
    QTRY_VERIFY2(pane->toPlainText().endsWith(last), qPrintable(pane->toPlainText().right(200)));
    QCOMPARE(pane->toPlainText().count('\n'), qMin(frames, 49));
    QVERIFY(w.serialThread);
}

QTEST_MAIN(TestCaptureStatus)
#include "tst_capturestatus.moc"
