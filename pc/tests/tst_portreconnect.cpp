// SPDX-License-Identifier: GPL-3.0-or-later
// A port that goes away during a capture, over real pseudo-terminals behind a
// symbolic link: the status line says so, the dead port is let go instead of
// polled, and when a port comes back under the same name the capture goes on
// in the same log and curves until Stop.

#include "core/cserialportthread.h"
#include "debugframes.h"
#include "core/hextext.h"
#include "linkedport.h"
#include "mainwindow.h"
#include "ptywindow.h"
#include "windowtest.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

using debugframes::makeFrame;

QByteArray framesFrom(int first, int count)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i)
        out += makeFrame({i, 500 + i});
    return out;
}

// The status line while the port is gone.
QRegularExpression goneLine(const QString &port, int frames)
{
    return QRegularExpression("^Port " + QRegularExpression::escape(port)
                              + " is gone since [0-2][0-9]:[0-5][0-9]:[0-5][0-9], after "
                              + QString::number(frames) + " frames; trying to open it again every 0.5 s$");
}

} // namespace

class TestPortReconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareAcquisitionTests(); }
    void cleanup() { endAcquisitionTest(); }

    void goneAndBack_data();
    void goneAndBack();
    void stopWhileGone();
};

void TestPortReconnect::goneAndBack_data()
{
    QTest::addColumn<int>("before"); // frames before the port goes
    QTest::addColumn<int>("after");  // and after it is back
    QTest::newRow("a few frames") << 5 << 3;
    QTest::newRow("past the live window") << 230 << 40;
}

void TestPortReconnect::goneAndBack()
{
    QFETCH(int, before);
    QFETCH(int, after);
    LinkedPort port;
    QVERIFY(port.isValid());
    qputenv("PALVITRA_PORTS", port.path().toUtf8());
    MainWindow w;
    startOn(w, port.path());
    QPointer<CSerialPortThread> worker = w.serialThread;
    QVERIFY(worker);
    QSignalSpy lost(worker.data(), &CSerialPortThread::portlost);
    QSignalSpy back(worker.data(), &CSerialPortThread::portback);
    QVERIFY(port.pty()->write(framesFrom(0, before)));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, before, 20000);
    const QString slave = port.pty()->slavePath();
    QTRY_VERIFY(LinkedPort::processHolds(slave, port.pty()->slaveFd()));

    // Unplugged: the line says so with the name and the frames so far, the
    // window stays running, and the dead terminal is let go, not polled.
    port.goAway();
    QTRY_VERIFY_WITH_TIMEOUT(goneLine(port.path(), before).match(status(w)->text()).hasMatch(), 10000);
    QCOMPARE(lost.count(), 1);
    QTRY_VERIFY(!LinkedPort::processHolds(slave, -1));
    QVERIFY(w.serialThread == worker);
    QVERIFY(child<QPushButton>(&w, "pushButtonStop")->isEnabled());
    // It stays so while nothing is behind the name.
    QTest::qWait(3 * SerialPortEx::kReopenMs);
    QVERIFY2(goneLine(port.path(), before).match(status(w)->text()).hasMatch(), qPrintable(status(w)->text()));
    QCOMPARE(back.count(), 0);

    // Plugged in again under the same name: reading goes on.
    port.comeBack();
    QVERIFY(port.isValid());
    QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 10000);
    QTRY_VERIFY(LinkedPort::processHolds(port.pty()->slavePath(), port.pty()->slaveFd()));
    QVERIFY(port.pty()->write(framesFrom(before, after)));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, before + after, 20000);
    QTRY_VERIFY(status(w)->text().startsWith("Capturing from " + port.path() + ": "
                                             + QString::number(before + after) + " frames, "));
    QVERIFY(status(w)->text().contains("; port back since "));
    QVERIFY(w.serialThread == worker);

    // Stop: one log numbered on, one set of curves holding every frame.
    child<QPushButton>(&w, "pushButtonStop")->click();
    QVERIFY(!w.serialThread);
    QCOMPARE(status(w)->text(), "Captured from " + port.path() + ": " + QString::number(before + after)
                                    + " frames, 0 dropped by the checksum, 0 bytes skipped looking for a frame start");
    QCOMPARE(w.channelCount, 2);
    QCOMPARE(boxLabels(w), (QStringList{"0-1", "0-2"}));
    QCOMPARE(w.frameLines.size(), before + after);
    const int n = before + after;
    QVERIFY(w.logText.endsWith(QString::number(n) + ": " + toHexText(makeFrame({n - 1, 500 + n - 1})) + "\n"));
    QCOMPARE(w.logText.count('\n'), n);
    for (int k = 0; k < 2; ++k) {
        const QVector<QPointF> pts = points(plot(w)->graph(k));
        QCOMPARE(pts.size(), n);
        QCOMPARE(pts.at(before), QPointF(before, 500 * k + before));
    }
}

void TestPortReconnect::stopWhileGone()
{
    LinkedPort port;
    QVERIFY(port.isValid());
    qputenv("PALVITRA_PORTS", port.path().toUtf8());
    MainWindow w;
    startOn(w, port.path());
    QVERIFY(port.pty()->write(framesFrom(0, 4)));
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 4, 20000);
    port.goAway();
    QTRY_VERIFY_WITH_TIMEOUT(goneLine(port.path(), 4).match(status(w)->text()).hasMatch(), 10000);

    // Stop ends the waiting worker and leaves the totals.
    child<QPushButton>(&w, "pushButtonStop")->click();
    QVERIFY(!w.serialThread);
    QVERIFY(child<QPushButton>(&w, "pushButtonStart")->isEnabled());
    QCOMPARE(status(w)->text(), "Captured from " + port.path()
                                    + ": 4 frames, 0 dropped by the checksum, 0 bytes skipped looking for a frame start");
    QCOMPARE(pane(w)->toPlainText(), w.logText);
}

QTEST_MAIN(TestPortReconnect)
#include "tst_portreconnect.moc"
