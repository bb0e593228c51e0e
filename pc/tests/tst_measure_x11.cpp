// SPDX-License-Identifier: GPL-3.0-or-later
// Measure mode on a real X display, read back from the screen: the curves
// must stay visible under the overlay and the arrow must show, with and
// without a compositing manager. Runs under its own Xvfb (see CMakeLists.txt),
// which starts without one.

#include "display/channelpalette.h"
#include "debugframes.h"
#include "layerwidget.h"
#include "mainwindow.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

namespace {

using debugframes::makeFrame;

constexpr int kChannels = 3;

} // namespace

class TestMeasureX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void curvesShowThroughOverlay_data();
    void curvesShowThroughOverlay();

private:
    QImage grabPlot() const;
    // Pixels of the grab within tolerance of this colour in each component.
    static int count(const QImage &image, QColor colour, int tolerance = 0);
    void startCompositor();
    void stopCompositor();

    MainWindow *window = nullptr;
    QCustomPlot *plot = nullptr;
    QProcess compositor;
};

void TestMeasureX11::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs an X display (run through xvfb-run)");
    QVERIFY2(!LayerWidget::ownWindowShows(), "a compositing manager already runs on this display");

    window = new MainWindow;
    window->resize(1000, 600);
    window->move(20, 20);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    plot = window->findChild<QCustomPlot *>("widgetPlot");
    QVERIFY(plot);

    // Flat curves well apart, drawn without antialiasing so their pixels
    // carry exactly the channel colours.
    for (int i = 0; i < 60; ++i)
        window->on_SerialDataReceive(makeFrame({300, 500, 700}));
    QCOMPARE(plot->graphCount(), kChannels);
    plot->setNotAntialiasedElements(QCP::aeAll);
    plot->xAxis->setRange(0, 70);
    plot->yAxis->setRange(0, 1000);
    plot->replot();
}

void TestMeasureX11::cleanup()
{
    if (window)
        window->findChild<QCheckBox *>("checkBoxMesure")->setChecked(false);
}

void TestMeasureX11::cleanupTestCase()
{
    delete window;
    stopCompositor();
}

void TestMeasureX11::startCompositor()
{
    const QString program = QStandardPaths::findExecutable("xcompmgr");
    if (program.isEmpty())
        QSKIP("xcompmgr is not installed");
    compositor.start(program, QStringList());
    QVERIFY(compositor.waitForStarted(10000));
    // The platform learns of the new selection owner through an X event.
    QTRY_VERIFY_WITH_TIMEOUT(LayerWidget::ownWindowShows(), 20000);
}

void TestMeasureX11::stopCompositor()
{
    if (compositor.state() == QProcess::NotRunning)
        return;
    compositor.terminate();
    compositor.waitForFinished(10000);
}

QImage TestMeasureX11::grabPlot() const
{
    // The root window: what the X server shows, whoever drew it.
    const QPoint at = plot->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), plot->width(), plot->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int TestMeasureX11::count(const QImage &image, QColor colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            n += qAbs(qRed(line[x]) - colour.red()) <= tolerance && qAbs(qGreen(line[x]) - colour.green()) <= tolerance
                 && qAbs(qBlue(line[x]) - colour.blue()) <= tolerance;
    }
    return n;
}

void TestMeasureX11::curvesShowThroughOverlay_data()
{
    QTest::addColumn<bool>("withCompositor");
    // The first row must run first: the display starts without one.
    QTest::newRow("no compositing manager") << false;
    QTest::newRow("compositing manager") << true;
}

void TestMeasureX11::curvesShowThroughOverlay()
{
    QFETCH(bool, withCompositor);
    if (withCompositor)
        startCompositor();

    // The curves on screen before measure mode: the reference.
    QTRY_VERIFY_WITH_TIMEOUT(count(grabPlot(), channelColors.at(0)) > 100, 10000);
    const QImage before = grabPlot();
    QVector<int> curvePixels;
    for (int c = 0; c < kChannels; ++c) {
        curvePixels << count(before, channelColors.at(c));
        QVERIFY2(curvePixels.last() > 100, qPrintable(QString("channel %1 not drawn").arg(c)));
    }

    window->findChild<QCheckBox *>("checkBoxMesure")->setChecked(true);
    LayerWidget *overlay = window->layerWidget;
    QVERIFY(overlay->isVisible());
    // Its own window only where the window system blends it.
    QCOMPARE(overlay->isWindow(), withCompositor);
    QCOMPARE(QRect(overlay->mapToGlobal(QPoint(0, 0)), overlay->size()),
             QRect(plot->mapToGlobal(QPoint(0, 0)), plot->size()));

    // The overlay's wash is white at alpha 1 of 255: blended, a colour moves
    // by at most one step; an unblended see-through window shows black.
    const auto curvesShown = [&] {
        const QImage image = grabPlot();
        for (int c = 0; c < kChannels; ++c)
            if (count(image, channelColors.at(c), 1) < curvePixels.at(c) * 9 / 10)
                return false;
        return true;
    };
    // Given time to be painted; the black of the fault would stay.
    QTest::qWait(300);
    QTRY_VERIFY_WITH_TIMEOUT(curvesShown(), 10000);

    // An arrow drawn with the mouse shows on screen, over the curves.
    const QPoint from(plot->width() / 2, plot->height() / 4);
    const QPoint to(plot->width() / 2 + 20, plot->height() * 3 / 4);
    QMouseEvent press(QEvent::MouseButtonPress, from, overlay->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(overlay, &press);
    QMouseEvent move(QEvent::MouseMove, to, overlay->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(overlay, &move);
    QCOMPARE(overlay->x1, from.x());
    QCOMPARE(overlay->y2, to.y());
    const auto arrowShown = [&] {
        const QImage image = grabPlot();
        int dark = 0;
        for (int y = from.y() + 12; y < to.y() - 12; ++y)
            dark += qGray(image.pixel(from.x(), y)) < 60;
        return dark >= (to.y() - from.y() - 24) * 9 / 10;
    };
    QTRY_VERIFY_WITH_TIMEOUT(arrowShown(), 10000);
    const QImage shown = grabPlot();
    // The arrow's labels: y1, y2 and the difference in dark text beside it.
    int ink = 0;
    for (int y = from.y() - 15; y < from.y() + 5; ++y)
        for (int x = from.x() + 10; x < from.x() + 60; ++x)
            ink += qGray(shown.pixel(x, y)) < 100;
    QVERIFY2(ink > 10, "no y1 label beside the arrow");
    // Still the curves: the arrow covers only its own few pixels.
    QVERIFY(curvesShown());
}

QTEST_MAIN(TestMeasureX11)
#include "tst_measure_x11.moc"
