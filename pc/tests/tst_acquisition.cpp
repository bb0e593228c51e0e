// SPDX-License-Identifier: GPL-3.0-or-later
// Start and Stop running a real acquisition through a pseudo-terminal, and
// the ways an acquisition ends.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <qcustomplot.h>

#include "core/cserialportthread.h"
#include "debugframes.h"
#include "core/hextext.h"
#include "mainwindow.h"
#include "core/platform.h"
#include "ptywindow.h"
#include "windowtest.h"

namespace {

using debugframes::makeFrame;

// Running or idle, as the acquisition controls show it.
void verifyControls(MainWindow &w, bool running, bool saveEnabled)
{
    QCOMPARE(child<QComboBox>(&w, "comboBoxPort")->isEnabled(), !running);
    QCOMPARE(child<QComboBox>(&w, "comboBoxPortBaudRate")->isEnabled(), !running);
    QCOMPARE(child<QPushButton>(&w, "pushButtonStart")->isEnabled(), !running);
    QCOMPARE(child<QPushButton>(&w, "pushButtonStop")->isEnabled(), running);
    QCOMPARE(child<QPushButton>(&w, "pushButtonSave")->isEnabled(), saveEnabled);
    QCOMPARE(w.elapsedTimer != nullptr, running);
    for (const char *name : {"pushButtonFull", "pushButtonLoad", "pushButtonLoad2", "pushButtonReset"})
        QVERIFY(child<QPushButton>(&w, name)->isEnabled());
}

} // namespace

class TestAcquisition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareAcquisitionTests(); }
    void cleanup() { endAcquisitionTest(); }

    void captureThroughPseudoTerminal();
    void startWithEmptyPortBox();
    void stopAtOnceAfterStart();
    void stopAtOnceWhenOpenFails();
    void startEmptiesDisplayAndLatchesTimeStamp();
    void destroyingWindowEndsWorker();
    void closingWaitsForWorker();
    void workerEndingByItselfKeepsRunningControls();
    void baudRateAndPortAreTrimmed();
    void elapsedClock_data();
    void elapsedClock();
    void elapsedLabelAcrossTickWrap();
};

void TestAcquisition::captureThroughPseudoTerminal()
{
    PtyWindow f;
    QVERIFY(f.pty.isValid());
    MainWindow &w = f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QComboBox *ports = child<QComboBox>(&w, "comboBoxPort");
    ports->setCurrentText(f.pty.slavePath());
    QCOMPARE(ports->currentText(), f.pty.slavePath());
    child<QCheckBox>(&w, "checkBoxTime")->setChecked(true);

    QTest::mouseClick(child<QPushButton>(&w, "pushButtonStart"), Qt::LeftButton);
    verifyControls(w, true, false);
    QVERIFY(w.serialThread);
    QVERIFY(w.showTimeStamp);

    // 250 frames of three channels, in pieces that cut across frames.
    QByteArray stream;
    for (int i = 0; i < 250; ++i)
        stream += makeFrame({100 + i, 200 + i, 300 + i});
    for (int at = 0; at < stream.size(); at += 777)
        QVERIFY(f.pty.write(stream.mid(at, 777)));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 250, 20000);

    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    QCOMPARE(plot->graphCount(), 3);
    QCOMPARE(w.channelBoxes.size(), 3);
    QTRY_COMPARE(plot->graph(2)->dataCount(), 199);
    QCOMPARE(plot->graph(2)->data()->constBegin()->key, 51.0);
    QCOMPARE(w.frameLines[0].left(32), toHexText(makeFrame({100, 200, 300})) + " | ");

    // The pane shows the last 49 frames once the burst is over, though no
    // further frame comes, and a frame that comes later as well.
    QPlainTextEdit *pane = child<QPlainTextEdit>(&w, "plainTextEdit");
    QTRY_VERIFY(pane->toPlainText().contains("\n250: " + toHexText(makeFrame({349, 449, 549})) + " | "));
    QVERIFY(pane->toPlainText().startsWith("202: " + toHexText(makeFrame({301, 401, 501})) + " | "));
    QVERIFY(f.pty.write(makeFrame({1, 2, 3})));
    QTRY_COMPARE(w.frameCount, 251);
    QTRY_VERIFY(pane->toPlainText().contains("\n251: " + toHexText(makeFrame({1, 2, 3})) + " | "));
    QVERIFY(pane->toPlainText().startsWith("203: " + toHexText(makeFrame({302, 402, 502})) + " | "));
    QCOMPARE(pane->toPlainText().count('\n'), 49);

    QTest::mouseClick(child<QPushButton>(&w, "pushButtonStop"), Qt::LeftButton);
    QVERIFY(!w.serialThread);
    verifyControls(w, false, true);
    QCOMPARE(pane->toPlainText(), w.logText);
    QCOMPARE(pane->toPlainText().count('\n'), 251);
    QVERIFY(pane->toPlainText().startsWith("1: AA 55 03 00 64 00 C8 01 2C "));
    QCOMPARE(plot->graph(0)->dataCount(), 251);
    QCOMPARE(plot->xAxis->range(), QCPRange(51, 251));
}

void TestAcquisition::startWithEmptyPortBox()
{
    MainWindow w;
    QCOMPARE(child<QComboBox>(&w, "comboBoxPort")->count(), 0);
    child<QPushButton>(&w, "pushButtonStart")->click();
    verifyControls(w, true, false);
    QVERIFY(w.portName.isEmpty());
    // The open fails: the worker reports it and is gone; the window is idle
    // again and the status line says why.
    QTRY_VERIFY_WITH_TIMEOUT(!w.serialThread, 10000);
    verifyControls(w, false, true);
    QVERIFY2(status(w)->text().startsWith("Can not open : "), qPrintable(status(w)->text()));
    QCOMPARE(w.frameCount, 0);
}

void TestAcquisition::stopAtOnceAfterStart()
{
    PtyWindow f;
    QVERIFY(f.pty.isValid());
    MainWindow &w = f.window;
    f.start();
    QPointer<CSerialPortThread> worker = w.serialThread;
    QVERIFY(worker);
    child<QPushButton>(&w, "pushButtonStop")->click();
    QVERIFY(!w.serialThread);
    QVERIFY(!worker || worker->wait(10000));
    verifyControls(w, false, true);
    // The worker deletes itself once its thread has finished.
    QTRY_VERIFY(!worker);

    // The port is free again for the next Start.
    child<QPushButton>(&w, "pushButtonStart")->click();
    QVERIFY(f.pty.write(makeFrame({7})));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 1, 10000);
    child<QPushButton>(&w, "pushButtonStop")->click();
    QCOMPARE(w.logText, "1: AA 55 01 00 07 07\n");
}

// The open fails while Stop is already waiting: initerror ends the wait.
void TestAcquisition::stopAtOnceWhenOpenFails()
{
    qputenv("PALVITRA_PORTS", "/dev/palvitra-no-such-port");
    MainWindow w;
    child<QComboBox>(&w, "comboBoxPort")->setCurrentIndex(0);
    child<QPushButton>(&w, "pushButtonStart")->click();
    QPointer<CSerialPortThread> worker = w.serialThread;
    QVERIFY(worker);
    child<QPushButton>(&w, "pushButtonStop")->click();
    QVERIFY(!w.serialThread);
    verifyControls(w, false, true);
    QTRY_VERIFY(!worker);
    QCOMPARE(w.frameCount, 0);
}

// Start clears what the last acquisition left on screen and takes the
// time-stamp option as it is at that moment; ticking the box while frames
// arrive changes nothing until the next Start.
void TestAcquisition::startEmptiesDisplayAndLatchesTimeStamp()
{
    PtyWindow f;
    QVERIFY(f.pty.isValid());
    MainWindow &w = f.window;
    QCustomPlot *plot = child<QCustomPlot>(&w, "widgetPlot");
    QPlainTextEdit *pane = child<QPlainTextEdit>(&w, "plainTextEdit");
    QCheckBox *timeBox = child<QCheckBox>(&w, "checkBoxTime");

    timeBox->setChecked(true);
    f.start();
    QVERIFY(f.pty.write(makeFrame({1, 2, 3}) + makeFrame({4, 5, 6})));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 2, 10000);
    child<QPushButton>(&w, "pushButtonStop")->click();
    QCOMPARE(plot->graphCount(), 3);
    QVERIFY(w.frameLines[0].contains(" | "));

    timeBox->setChecked(false);
    f.start();
    QCOMPARE(w.frameCount, 0);
    QCOMPARE(w.channelCount, 0);
    QVERIFY(w.logText.isEmpty() && w.frameLines.isEmpty() && w.recentLines.isEmpty());
    QVERIFY(w.channelWindow.isEmpty() && w.channelSeries.isEmpty() && w.channelBoxes.isEmpty());
    QCOMPARE(plot->graphCount(), 0);
    QVERIFY(pane->toPlainText().isEmpty());
    QVERIFY(!w.showTimeStamp);

    timeBox->setChecked(true);
    QVERIFY(f.pty.write(makeFrame({7})));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 1, 10000);
    child<QPushButton>(&w, "pushButtonStop")->click();
    QCOMPARE(w.logText, QStringLiteral("1: AA 55 01 00 07 07\n"));
    QCOMPARE(plot->graphCount(), 1);
    QCOMPARE(w.channelBoxes.size(), 1);
}

// A window destroyed without being closed first does not leave its worker
// polling the port.
void TestAcquisition::destroyingWindowEndsWorker()
{
    // The port outlives the window, so nothing but the window's end can stop
    // the worker.
    OfferedPty pty;
    QVERIFY(pty.isValid());
    QPointer<CSerialPortThread> worker;
    {
        MainWindow w;
        startOn(w, pty.slavePath());
        QVERIFY(pty.write(makeFrame({9})));
        QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 1, 10000);
        worker = w.serialThread;
        QVERIFY(worker);
    }
    QVERIFY(worker);
    QVERIFY(worker->isFinished());
    QTRY_VERIFY(!worker); // deleted by the event loop once finished
}

void TestAcquisition::closingWaitsForWorker()
{
    PtyWindow f;
    QVERIFY(f.pty.isValid());
    MainWindow &w = f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.start();
    QVERIFY(f.pty.write(makeFrame({1, 2}) + makeFrame({3, 4})));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 2, 10000);
    QPointer<CSerialPortThread> worker = w.serialThread;
    QVERIFY(worker);
    QVERIFY(w.close());
    // The window closed only after the worker had reported its end.
    QVERIFY(!w.serialThread);
    QVERIFY(!worker || worker->wait(10000));
    QVERIFY(w.isHidden());
}

void TestAcquisition::workerEndingByItselfKeepsRunningControls()
{
    PtyWindow f;
    QVERIFY(f.pty.isValid());
    MainWindow &w = f.window;
    f.start();
    QVERIFY(f.pty.write(makeFrame({5})));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 1, 10000);

    // Frames that all fail the checksum: the worker gives up by itself.
    QByteArray bad;
    for (int i = 0; i < CSerialPortThread::kNoFrameLimit + 20; ++i)
        bad += makeFrame({i}, false);
    QVERIFY(f.pty.write(bad));
    QTRY_VERIFY_WITH_TIMEOUT(!w.serialThread, 20000);
    QCOMPARE(w.frameCount, 1);
    verifyControls(w, true, false);
    QVERIFY(w.elapsedTimer->isActive());

    child<QPushButton>(&w, "pushButtonStop")->click();
    verifyControls(w, false, true);
    QCOMPARE(child<QPlainTextEdit>(&w, "plainTextEdit")->toPlainText(), w.logText);
}

void TestAcquisition::baudRateAndPortAreTrimmed()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    qputenv("PALVITRA_PORTS", (" " + pty.slavePath() + " ").toUtf8());
    MainWindow w;
    QComboBox *baud = child<QComboBox>(&w, "comboBoxPortBaudRate");
    baud->setEditText(" 921600 ");
    startOn(w, pty.slavePath());
    QVERIFY(w.serialThread);
    QCOMPARE(w.serialThread->baudRate, 921600);
    QCOMPARE(w.serialThread->portName, pty.slavePath());
    QCOMPARE(w.portName, pty.slavePath());
    child<QPushButton>(&w, "pushButtonStop")->click();

    // Text that is no number reaches the worker as 0.
    baud->setEditText("fast");
    child<QPushButton>(&w, "pushButtonStart")->click();
    QVERIFY(w.serialThread);
    QCOMPARE(w.serialThread->baudRate, 0);
    child<QPushButton>(&w, "pushButtonStop")->click();
    verifyControls(w, false, true);
}

void TestAcquisition::elapsedClock_data()
{
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("now");
    QTest::addColumn<QString>("shown");
    QTest::newRow("first second") << 1000u << 1999u << "00:00:00";
    QTest::newRow("one second") << 1000u << 2000u << "00:00:01";
    QTest::newRow("h m s") << 0u << 3723000u << "01:02:03";
    QTest::newRow("last second of a day") << 0u << 86399999u << "23:59:59";
    QTest::newRow("a day wraps to midnight") << 0u << 86400000u << "00:00:00";
    QTest::newRow("across a tick wrap") << 0xFFFFF000u << 0x00000F00u << "00:00:07";
    QTest::newRow("started just before the wrap") << 0xFFFFFFFFu << 3600000u << "01:00:00";
}

// Start at tick start, the clock's update at tick now.
void TestAcquisition::elapsedClock()
{
    QFETCH(quint32, start);
    QFETCH(quint32, now);
    QFETCH(QString, shown);
    MainWindow w;
    startAtTick(w, QString(), start);
    platform::setFixedTick(now);
    w.on_timeout();
    QCOMPARE(child<QLabel>(&w, "labelTime")->text(), shown);
    child<QPushButton>(&w, "pushButtonStop")->click();
}

void TestAcquisition::elapsedLabelAcrossTickWrap()
{
    MainWindow w;
    QLabel *label = child<QLabel>(&w, "labelTime");
    QCOMPARE(label->text(), QStringLiteral("00:00:00"));
    startAtTick(w, QString(), 5000);
    platform::setFixedTick(5000 + 3723000);
    w.on_timeout();
    QCOMPARE(label->text(), QStringLiteral("01:02:03"));
    // A tick "before" the start one, as when the counter has wrapped since
    // Start: the unsigned difference still reads as elapsed time,
    // 2^32 - 1 ms.
    platform::setFixedTick(4999);
    w.on_timeout();
    QCOMPARE(label->text(), QStringLiteral("17:02:47"));
    QCOMPARE(label->text(), elapsedClockText(0xFFFFFFFFu));
    child<QPushButton>(&w, "pushButtonStop")->click();
}

QTEST_MAIN(TestAcquisition)
#include "tst_acquisition.moc"
