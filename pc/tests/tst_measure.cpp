// SPDX-License-Identifier: GPL-3.0-or-later
// Measure mode and the hover readout, driven through the real main window:
// tooltips from mouse moves over the plot, the measure check box and Reset,
// and the overlay keeping to the plot's rectangle.

#include "debugframes.h"
#include "layerwidget.h"
#include "mainwindow.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QToolTip>
#include <QtTest>

namespace {

using debugframes::makeFrame;

} // namespace

// Drives a shown MainWindow with synthetic mouse events, clicks and direct calls, then compares
// the tooltip or the overlay with what is expected. For each row init() builds a new window,
// fetches the plot and the overlay from it and waits until the overlay lies over the plot;
// cleanup() deletes the window again. The readout tests set the axis ranges first and then go
// through hoverAt(), which turns a data point into a pixel. The overlay tests use drawArrow() to
// leave a mark, so that arrowCleared() can tell whether a later change wiped it.
class TestMeasure : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hoverReadout_data();
    void hoverReadout();
    void readoutOfReceivedFrames();
    void measureBoxAndReset();
    void overlayFollowsPlot_data();
    void overlayFollowsPlot();

private:
    void hoverAt(double key, double value);
    void drawArrow();
    QRect plotRect() const;
    bool arrowCleared() const;

    // Owned by the test: created in init() and deleted in cleanup(). The two pointers below are
    // taken from it.
    MainWindow *window = nullptr;
    QCustomPlot *plot = nullptr;
    LayerWidget *overlay = nullptr;
};

void TestMeasure::init()
{
    window = new MainWindow;
    window->resize(1000, 600);
    // Away from the screen's origin, so that window and screen coordinates differ and mixing them
    // up would show.
    window->move(40, 30);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    plot = window->findChild<QCustomPlot *>("widgetPlot");
    QVERIFY(plot);
    overlay = window->layerWidget;
    QVERIFY(overlay);
    QVERIFY(overlay->isHidden());
    // First placement, a moment after the window was built.
    QTRY_COMPARE(overlay->geometry(), plotRect());
}

void TestMeasure::cleanup()
{
    // Tooltips belong to the application, not to the window, so one left open would spoil the next
    // row that expects none.
    QToolTip::hideText();
    delete window;
    window = nullptr;
}

// In screen coordinates, because the overlay's geometry is compared with it directly. A window
// move therefore changes this rectangle even when the plot keeps its size.
QRect TestMeasure::plotRect() const
{
    return QRect(plot->mapToGlobal(QPoint(0, 0)), plot->size());
}

// All four have to be zero, so a single leftover value counts as an arrow still there.
bool TestMeasure::arrowCleared() const
{
    return overlay->x1 == 0 && overlay->y1 == 0 && overlay->x2 == 0 && overlay->y2 == 0;
}

// A mouse move without buttons over the plot, at the pixel that reads as the
// given data point.
void TestMeasure::hoverAt(double key, double value)
{
    // Depends on the current axis ranges, so callers set those before hovering.
    const QPointF pos(plot->xAxis->coordToPixel(key), plot->yAxis->coordToPixel(value));
    QMouseEvent event(QEvent::MouseMove, pos, plot->mapToGlobal(pos.toPoint()), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    // Delivered at once and straight to the plot; the real pointer stays where it is.
    QApplication::sendEvent(plot, &event);
}

void TestMeasure::drawArrow()
{
    const QPointF from(60, 150), to(90, 40);
    QMouseEvent press(QEvent::MouseButtonPress, from, overlay->mapToGlobal(from.toPoint()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &press);
    // As Qt reports a drag: no button caused this event, but the left one is still held.
    QMouseEvent move(QEvent::MouseMove, to, overlay->mapToGlobal(to.toPoint()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(overlay, &move);
    // Makes sure there is something to clear, since a later arrowCleared() would otherwise hold
    // without any clearing.
    QVERIFY(!arrowCleared());
}

void TestMeasure::hoverReadout_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<double>("key");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected"); // empty: no tooltip

    QStringList plain;
    QStringList stamped;
    for (int i = 0; i < 10; ++i) {
        // The index goes in as two hex digits, so frame 7 reads "AA 55 01 01 07 00", and its
        // stamped form ends in 14:07:07.081. A readout that picked a neighbouring line would show
        // a different second.
        plain << QString("AA 55 01 01 %1 00").arg(i, 2, 16, QChar('0')).toUpper();
        stamped << plain.last() + " | 2024-03-05 14:07:0" + QString::number(i) + ".081";
    }
    QStringList odd = plain;
    // These three lines test how the time is cut out: a second separator or nothing after the
    // separator drops the time line, while other text is shown as it stands.
    odd[3] = "AA 55 | 2024-03-05 | 14:07:09.081";
    odd[4] = "AA 55 01 | ";
    odd[5] = QStringLiteral("AA 55 | 上午 09:15");

    QTest::newRow("without time stamps") << plain << 7.5 << 312.5 << "x=7\ny=312";
    QTest::newRow("with time stamps") << stamped << 7.5 << 312.5 << "x=7\ny=312\n2024-03-05 14:07:07.081";
    // 2.9 must give frame 2; rounding would give 3 and the wrong time.
    QTest::newRow("key truncated toward zero") << stamped << 2.9 << 40.5 << "x=2\ny=40\n2024-03-05 14:07:02.081";
    QTest::newRow("last stored frame") << stamped << 9.5 << 100.5 << "x=9\ny=100\n2024-03-05 14:07:09.081";
    // Ten frames occupy indexes 0 to 9, so 10 is the first without a line and the readout has no
    // time.
    QTest::newRow("just beyond the last frame") << stamped << 10.5 << 100.5 << "x=10\ny=100";
    QTest::newRow("far beyond the last frame") << stamped << 15.5 << 100.5 << "x=15\ny=100";
    QTest::newRow("nothing stored") << QStringList() << 3.5 << 100.5 << "x=3\ny=100";
    QTest::newRow("separator twice") << odd << 3.5 << 100.5 << "x=3\ny=100";
    QTest::newRow("empty time after separator") << odd << 4.5 << 100.5 << "x=4\ny=100";
    QTest::newRow("non-ASCII time text") << odd << 5.5 << 100.5 << QStringLiteral("x=5\ny=100\n上午 09:15");
    // 0.5 truncates to 0, and both numbers must be at least 1 for a tooltip, so the first frame
    // has no readout.
    QTest::newRow("key 0") << stamped << 0.5 << 312.5 << QString();
    QTest::newRow("negative key") << stamped << -1.5 << 312.5 << QString();
    QTest::newRow("value below 1") << stamped << 7.5 << 0.5 << QString();
    QTest::newRow("negative value") << stamped << 7.5 << -20.5 << QString();
}

void TestMeasure::hoverReadout()
{
    QFETCH(QStringList, lines);
    QFETCH(double, key);
    QFETCH(double, value);
    QFETCH(QString, expected);

    // The lines are set directly and no graph is filled: the readout needs only the axes and these
    // lines.
    window->frameLines = lines.toVector();
    // Less than one unit per pixel on both axes, so the rounded pointer
    // position still reads as the intended whole numbers.
    plot->xAxis->setRange(-3, 20);
    plot->yAxis->setRange(-30, 330);
    plot->replot();
    // The value axis spans 360 units, from -30 to 330, so the plot needs more than 360 pixels of
    // height.
    QVERIFY(plot->yAxis->axisRect()->height() > 360);
    const QPoint pixel(qRound(plot->xAxis->coordToPixel(key)), qRound(plot->yAxis->coordToPixel(value)));
    // Both sides truncate toward zero, so 312.5 gives 312 and -1.5 gives -1. Checking this first
    // separates a wrong pixel from a wrong tooltip.
    QCOMPARE(window->pixelToValue(pixel), QPoint(int(key), int(value)));

    hoverAt(key, value);
    if (expected.isEmpty()) {
        // Gives a tooltip the chance to appear before its absence is checked.
        QCoreApplication::processEvents();
        QVERIFY(!QToolTip::isVisible());
    } else {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), expected);
    }
}

void TestMeasure::readoutOfReceivedFrames()
{
    // Frames taken with time stamps carry their time into the readout; the
    // value comes from the axis, not from the data.
    window->showTimeStamp = true;
    // The stored values are 300 to 311 and 500, so the 312 expected below cannot have come from a
    // frame.
    for (int i = 0; i < 12; ++i)
        window->on_SerialDataReceive(makeFrame({quint16(300 + i), quint16(500)}));
    QCOMPARE(window->frameLines.size(), 12);
    // Everything after the first separator, which is the part the tooltip should repeat.
    const QString time7 = window->frameLines.at(7).section(" | ", 1);
    QVERIFY(QDateTime::fromString(time7, "yyyy-MM-dd hh:mm:ss.zzz").isValid());

    // Set after the frames are in, so the hover does not depend on where receiving them left the
    // axes.
    plot->xAxis->setRange(0, 20);
    plot->yAxis->setRange(0, 330);
    plot->replot();
    hoverAt(7.5, 312.5);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), "x=7\ny=312\n" + time7);
}

void TestMeasure::measureBoxAndReset()
{
    QCheckBox *box = window->findChild<QCheckBox *>("checkBoxMesure");
    QVERIFY(!box->isChecked());

    box->setChecked(true);
    QVERIFY(overlay->isVisible());
    QVERIFY(arrowCleared());
    drawArrow();

    // Leaving and re-entering gives an empty overlay.
    box->setChecked(false);
    QVERIFY(overlay->isHidden());
    QVERIFY(arrowCleared());
    box->setChecked(true);
    QVERIFY(overlay->isVisible());
    QVERIFY(arrowCleared());

    // Reset leaves measure mode.
    drawArrow();
    // A real click on the button; it has to uncheck the box, hide the overlay and clear the arrow.
    QTest::mouseClick(window->findChild<QPushButton *>("pushButtonReset"), Qt::LeftButton);
    QVERIFY(!box->isChecked());
    QVERIFY(overlay->isHidden());
    QVERIFY(arrowCleared());
}

// The change names must match the branches in overlayFollowsPlot(). A plain move is the one case
// that keeps the arrow, since the plot's size stays the same.
void TestMeasure::overlayFollowsPlot_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("measureOnDuringChange");
    QTest::addColumn<bool>("clearsArrow");

    QTest::newRow("window resize") << "resize" << true << true;
    QTest::newRow("window move") << "move" << true << false;
    QTest::newRow("maximise") << "maximise" << true << true;
    QTest::newRow("splitter move") << "splitter" << true << true;
    QTest::newRow("channel column grows") << "channels" << true << true;
    QTest::newRow("splitter move while off, then on") << "splitter" << false << true;
}

void TestMeasure::overlayFollowsPlot()
{
    QFETCH(QString, change);
    QFETCH(bool, measureOnDuringChange);
    QFETCH(bool, clearsArrow);

    QCheckBox *box = window->findChild<QCheckBox *>("checkBoxMesure");
    if (measureOnDuringChange) {
        box->setChecked(true);
        QCOMPARE(overlay->geometry(), plotRect());
        drawArrow();
    }
    const QRect before = plotRect();

    if (change == "resize") {
        window->resize(window->width() + 120, window->height() - 80);
    } else if (change == "maximise") {
        window->showMaximized();
    } else if (change == "move") {
        window->move(window->x() + 70, window->y() + 45);
    } else if (change == "splitter") {
        QSplitter *splitter = window->findChild<QSplitter *>("splitter");
        const QList<int> sizes = splitter->sizes();
        QCOMPARE(sizes.size(), 2);
        // Moves 150 pixels from the plot side to the text side, keeping the sum.
        splitter->setSizes({sizes[0] + 150, sizes[1] - 150});
    } else if (change == "channels") {
        // Wider check boxes in the channel column narrow the plot while the
        // window keeps its size.
        window->on_SerialDataReceive(makeFrame({1, 2, 3}));
        // Set before the boxes are created again, so that they are built with the long number.
        window->loadCount = 123456789;
        window->createChannelBoxes(0);
    }
    // Waits for the change to arrive; without this the comparison below could pass on the old
    // rectangle.
    QTRY_VERIFY(plotRect() != before);

    if (!measureOnDuringChange) {
        box->setChecked(true);
        // No waiting here: switching measure mode on must place the overlay at once.
        QCOMPARE(overlay->geometry(), plotRect());
        return;
    }
    QTRY_COMPARE(overlay->geometry(), plotRect());
    QCOMPARE(arrowCleared(), clearsArrow);
}

QTEST_MAIN(TestMeasure)
#include "tst_measure.moc"
