// SPDX-License-Identifier: GPL-3.0-or-later
// The measure overlay on its own: how it is made, what mouse events store and
// what it paints. Painting is checked twice: as pixels in a rendered image,
// and as the exact lines and texts handed to the paint engine.

#include "layerwidget.h"
#include "mainwindow.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QtTest>

#include <limits>

namespace {

// Paint engine that records lines and texts in device coordinates instead of
// rasterising them.
class RecordingEngine : public QPaintEngine
{
public:
    // One recorded string with the position given to the paint engine, which for text is the left
    // end of the baseline, not a corner of its box.
    struct Text
    {
        QPointF pos;
        QString text;
    };

    // Claiming every feature keeps QPainter from emulating anything: it hands over the primitives
    // in logical coordinates and leaves the transform to updateState().
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    // lines and linePens grow together, so linePens[i] is the pen that drew lines[i]. Nothing
    // clears the lists; a second render into the same engine would append to them.
    QVector<QLineF> lines;
    QVector<QPen> linePens;
    QVector<Text> texts;

    // QPainter only becomes active when this returns true; with false nothing would be recorded.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // The state holds valid news only for the parts flagged dirty, so the transform and pen seen
    // last are kept until their own flag comes up again.
    void updateState(const QPaintEngineState &changed) override
    {
        if (changed.state() & DirtyTransform)
            transform = changed.transform();
        if (changed.state() & DirtyPen)
            pen = changed.pen();
    }
    // Pixmaps, paths and rectangles are dropped, so the lists hold nothing but strokes and texts.
    // What the fill covers is checked on rendered images instead.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    // The transform is applied at the moment of drawing because it may change before the next
    // call: under a shift of (5, 0) a line starting at (10, 10) is stored as starting at (15, 10).
    // The pen is stored as set, its width not scaled.
    void drawLines(const QLineF *l, int n) override
    {
        for (int i = 0; i < n; ++i) {
            lines << transform.map(l[i]);
            linePens << pen;
        }
    }
    // Integer lines are widened to QLineF, so a line compares equal whichever overload drew it.
    void drawLines(const QLine *l, int n) override
    {
        for (int i = 0; i < n; ++i) {
            lines << transform.map(QLineF(l[i]));
            linePens << pen;
        }
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        texts << Text{transform.map(p), item.text()};
    }

private:
    QTransform transform;
    QPen pen;
};

// A paint device without pixels: it reports a size and passes all drawing to its engine. The
// engine is a member, so what was recorded can be read for as long as the device lives; it is
// mutable because paintEngine() is const.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize deviceSize) : size(deviceSize) {}
    ~RecordingDevice() override {}
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return size.width();
        case PdmHeight: return size.height();
        // Millimetres at 96 dpi, that is pixels * 25.4 / 96 in whole numbers: 960 px give 254 mm.
        // Multiplying first leaves only one truncation, at the end.
        case PdmWidthMM: return size.width() * 254 / 960;
        case PdmHeightMM: return size.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        // A ratio of 1 makes one device unit one widget pixel, so linesAndLabels() can write its
        // expected positions in widget coordinates.
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    // Returning false lets the event go on to the widget, which still paints as usual while it is
    // being counted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// True for a dark pixel that is more than half opaque. The overlay's fill has alpha 1 and fails
// the first condition whatever its colour, and so does a faintly covered edge pixel. The point
// must lie inside the image.
bool isInk(const QImage &image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return qAlpha(p) > 128 && qGray(p) < 100;
}

} // namespace

// All tests share one main window and its overlay. init() runs before each data row and clears the
// stored points, so a row starts without the arrow of the row before it.
class TestLayerWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void construction();
    void mouseEventsStoreRoundedPoints_data();
    void mouseEventsStoreRoundedPoints();
    void emptyOverlayOnlyFills_data();
    void emptyOverlayOnlyFills();
    void arrowPixels_data();
    void arrowPixels();
    void linesAndLabels_data();
    void linesAndLabels();
    void onlyDragRepaints_data();
    void onlyDragRepaints();

private:
    void press(QPointF at);
    void drag(QPointF to);
    QImage render() const;

    // Only window is owned here; plot and overlay are found inside it and go away with it.
    MainWindow *window = nullptr;
    QCustomPlot *plot = nullptr;
    LayerWidget *overlay = nullptr;
};

void TestLayerWidget::initTestCase()
{
    window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    plot = window->findChild<QCustomPlot *>("widgetPlot");
    QVERIFY(plot);
    overlay = window->findChild<LayerWidget *>();
    QVERIFY(overlay);
    // The window places the overlay over the plot shortly after it is built.
    QTRY_COMPARE(overlay->size(), plot->size());
    // The tests use fixed points as far out as x = 300 and y = 230 and read pixels a little beyond
    // them, so a smaller overlay would put those reads outside the image.
    QVERIFY(plot->height() > 250 && plot->width() > 350);
}

void TestLayerWidget::cleanupTestCase()
{
    delete window;
}

void TestLayerWidget::init()
{
    // All four at 0 is the state in which the overlay draws no arrow.
    overlay->x1 = overlay->y1 = overlay->x2 = overlay->y2 = 0;
}

// sendEvent() delivers at once, so callers can check the stored points on the next line. The local
// position keeps its fractions; only the global one is rounded.
void TestLayerWidget::press(QPointF at)
{
    QMouseEvent event(QEvent::MouseButtonPress, at, overlay->mapToGlobal(at.toPoint()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &event);
}

void TestLayerWidget::drag(QPointF to)
{
    // A move is caused by no button, hence NoButton first, while the left button is reported as
    // held.
    QMouseEvent event(QEvent::MouseMove, to, overlay->mapToGlobal(to.toPoint()), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(overlay, &event);
}

// Starts from a transparent image and leaves out the window background, so every pixel with some
// alpha was painted by the overlay itself. This works while the overlay is hidden, as it is in
// most tests.
QImage TestLayerWidget::render() const
{
    QImage image(overlay->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    overlay->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

void TestLayerWidget::construction()
{
    QCOMPARE(overlay->parentWidget(), window);
    QVERIFY(overlay->isWindow());
    // The mask picks out the window type, so this compares the type and the frameless hint and
    // ignores other flags.
    QCOMPARE(overlay->windowFlags() & (Qt::WindowType_Mask | Qt::FramelessWindowHint),
             Qt::SplashScreen | Qt::FramelessWindowHint);
    QVERIFY(overlay->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(overlay->testAttribute(Qt::WA_ShowWithoutActivating));
    // Moves must reach the overlay only while a button is held.
    QVERIFY(!overlay->hasMouseTracking());
    QVERIFY(overlay->isHidden());

    // The shared overlay was just zeroed by init() and can't show what the constructor sets; a new
    // one can.
    LayerWidget fresh(window);
    QCOMPARE(fresh.x1, 0);
    QCOMPARE(fresh.y1, 0);
    QCOMPARE(fresh.x2, 0);
    QCOMPARE(fresh.y2, 0);
}

void TestLayerWidget::mouseEventsStoreRoundedPoints_data()
{
    QTest::addColumn<QPointF>("pressAt");
    QTest::addColumn<QPointF>("dragTo");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");

    QTest::newRow("whole pixels") << QPointF(100, 200) << QPointF(300, 50) << QPoint(100, 200) << QPoint(300, 50);
    // 10.6 becomes 11 and 30.5 becomes 31, where truncation would give 10 and 30; 20.4 and 40.49
    // go down.
    QTest::newRow("rounded to nearest") << QPointF(10.6, 20.4) << QPointF(30.5, 40.49) << QPoint(11, 20)
                                        << QPoint(31, 40);
}

void TestLayerWidget::mouseEventsStoreRoundedPoints()
{
    QFETCH(QPointF, pressAt);
    QFETCH(QPointF, dragTo);
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);

    // Values unlike the zeros from init(), so a press that cleared or overwrote the drag point
    // would show.
    overlay->x2 = 7;
    overlay->y2 = 9;
    press(pressAt);
    // A press alone keeps the previous drag point.
    QCOMPARE(QPoint(overlay->x1, overlay->y1), start);
    QCOMPARE(QPoint(overlay->x2, overlay->y2), QPoint(7, 9));

    drag(dragTo);
    QCOMPARE(QPoint(overlay->x1, overlay->y1), start);
    QCOMPARE(QPoint(overlay->x2, overlay->y2), end);
}

void TestLayerWidget::emptyOverlayOnlyFills_data()
{
    QTest::addColumn<bool>("drawFirst");
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<QPoint>("dragTo");
    QTest::addColumn<bool>("empty");

    // A press at (-1, -1) stands for sending no mouse events at all.
    QTest::newRow("fresh") << false << QPoint(-1, -1) << QPoint(-1, -1) << true;
    QTest::newRow("press and drag at origin") << false << QPoint(0, 0) << QPoint(0, 0) << true;
    QTest::newRow("press and drag at origin after an arrow") << true << QPoint(0, 0) << QPoint(0, 0) << true;
    // Only all four coordinates at 0 mean "nothing"; one non-zero draws.
    QTest::newRow("press at origin, drag down the edge") << false << QPoint(0, 0) << QPoint(0, 100) << false;
}

void TestLayerWidget::emptyOverlayOnlyFills()
{
    QFETCH(bool, drawFirst);
    QFETCH(QPoint, pressAt);
    QFETCH(QPoint, dragTo);
    QFETCH(bool, empty);

    if (drawFirst) {
        // Makes sure there was an arrow to clear: (50, 100) lies on the shaft between y = 40 and y
        // = 150.
        press(QPointF(50, 40));
        drag(QPointF(50, 150));
        QVERIFY(isInk(render(), 50, 100));
    }
    if (pressAt.x() >= 0) {
        press(pressAt);
        drag(dragTo);
    }

    // An empty overlay carries the near-invisible fill on every pixel and
    // nothing else.
    const QImage image = render();
    // inkless counts the pixels with alpha exactly 1; other keeps the first different one, row by
    // row, and stays at (-1, -1) if there is none.
    int inkless = 0;
    QPoint other(-1, -1);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 1)
                ++inkless;
            else if (other.x() < 0)
                other = QPoint(x, y);
        }
    }
    if (empty) {
        if (other.x() >= 0)
            QFAIL(qPrintable(QString("pixel (%1, %2) has alpha %3")
                                 .arg(other.x())
                                 .arg(other.y())
                                 .arg(qAlpha(image.pixel(other)))));
    } else {
        // With an arrow both kinds must occur: the stroke, and the fill around it.
        QVERIFY(other.x() >= 0);
        QVERIFY(inkless > 0);
    }
}

void TestLayerWidget::arrowPixels_data()
{
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<QPoint>("dragTo");

    QTest::newRow("drag upward and right") << QPoint(100, 200) << QPoint(300, 50);
    QTest::newRow("drag downward and left") << QPoint(160, 40) << QPoint(20, 230);
    // Here the drag x is the press x, so the check of the drag column below is skipped.
    QTest::newRow("drag straight up") << QPoint(80, 180) << QPoint(80, 120);
}

void TestLayerWidget::arrowPixels()
{
    QFETCH(QPoint, pressAt);
    QFETCH(QPoint, dragTo);

    press(pressAt);
    drag(dragTo);
    const QImage image = render();

    const int x = pressAt.x();
    // y grows downward, so lo is the upper end on the screen. Dragging from y = 200 to y = 50
    // gives lo = 50 and hi = 200.
    const int lo = qMin(pressAt.y(), dragTo.y());
    const int hi = qMax(pressAt.y(), dragTo.y());

    // The shaft stands at the press x over the whole height.
    for (int y = lo; y <= hi; ++y)
        QVERIFY2(isInk(image, x, y), qPrintable(QString("shaft missing at y=%1").arg(y)));
    // Bars at both heights, 12 pixels wide, and nothing beyond them.
    for (int y : {lo, hi}) {
        // The bar runs from x - 6 to x + 6; the outermost pixels are left out since they may be
        // only partly covered.
        for (int dx = -5; dx <= 5; ++dx)
            QVERIFY2(isInk(image, x + dx, y), qPrintable(QString("bar missing at (%1, %2)").arg(x + dx).arg(y)));
        QVERIFY(!isInk(image, x - 9, y));
    }
    // Arrow heads: both strokes pass through their midpoints, pointing outward.
    QVERIFY(isInk(image, x - 2, lo + 5));
    // Each upper stroke runs from 10 pixels below the bar and 4 to the side up to (x, lo), which
    // puts its midpoint at (x + 2, lo + 5) on this side.
    QVERIFY(isInk(image, x + 2, lo + 5));
    QVERIFY(isInk(image, x - 2, hi - 5));
    QVERIFY(isInk(image, x + 2, hi - 5));
    // A head turned the wrong way would leave ink here, beyond the bar.
    QVERIFY(!isInk(image, x - 3, lo - 5));
    QVERIFY(!isInk(image, x - 3, hi + 5));
    // Left of the arrow stays clear; the drag x draws nothing of its own.
    QVERIFY(!isInk(image, x - 8, (lo + hi) / 2));
    // A quarter of the way down avoids the heights of both ends and of the middle, where the
    // labels are.
    if (dragTo.x() != x)
        QVERIFY(!isInk(image, dragTo.x(), lo + (hi - lo) / 4));
    // The fill still covers the rest.
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 1);
}

void TestLayerWidget::linesAndLabels_data()
{
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<QPoint>("dragTo");
    QTest::addColumn<double>("valueLower");
    QTest::addColumn<double>("valueUpper");

    QTest::newRow("press low, drag high") << QPoint(100, 200) << QPoint(300, 50) << 0.0 << 1000.0;
    QTest::newRow("press high, drag low") << QPoint(100, 50) << QPoint(300, 200) << 0.0 << 1000.0;
    QTest::newRow("values of both signs") << QPoint(100, 200) << QPoint(300, 50) << -500.0 << 300.0;
    // Readings clamped to the ends of the int range: the difference must not
    // overflow.
    QTest::newRow("difference beyond int") << QPoint(100, 200) << QPoint(300, 50) << -4e12 << 1e12;
}

void TestLayerWidget::linesAndLabels()
{
    QFETCH(QPoint, pressAt);
    QFETCH(QPoint, dragTo);
    QFETCH(double, valueLower);
    QFETCH(double, valueUpper);

    // The replot brings the plot's layout up to date with the new ranges before the overlay turns
    // pixels into values.
    plot->xAxis->setRange(0, 100);
    plot->yAxis->setRange(valueLower, valueUpper);
    plot->replot();

    press(pressAt);
    drag(dragTo);

    RecordingDevice device(overlay->size());
    overlay->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    const RecordingEngine &engine = device.engine;

    // Every data row presses at x = 100 and uses the heights 50 and 200, so one list of lines fits
    // all; a new row must keep to these numbers.
    const int x = 100;
    const int lo = 50;
    const int hi = 200;
    // The comparison includes the order of drawing: upper bar and head, shaft, lower bar and head.
    const QVector<QLineF> expectedLines{
        QLineF(x - 6, lo, x + 6, lo), QLineF(x - 4, lo + 10, x, lo), QLineF(x, lo, x + 4, lo + 10),
        QLineF(x, lo, x, hi),         QLineF(x - 6, hi, x + 6, hi),  QLineF(x - 4, hi - 10, x, hi),
        QLineF(x, hi, x + 4, hi - 10)};
    QCOMPARE(engine.lines, expectedLines);
    for (const QPen &pen : engine.linePens) {
        QCOMPARE(pen.color(), QColor(0, 0, 0, 255));
        QCOMPARE(pen.widthF(), 2.0);
        QCOMPARE(pen.style(), Qt::SolidLine);
    }

    // Values are what the window reads at the two heights of the press x.
    const int startValue = window->pixelToValue(QPoint(100, pressAt.y())).y();
    const int endValue = window->pixelToValue(QPoint(100, dragTo.y())).y();
    // With equal values, exchanged labels would go unnoticed.
    QVERIFY(startValue != endValue);
    // Worked out again from the axis, bounded before the conversion because turning a double
    // outside the int range into an int is undefined.
    QCOMPARE(startValue, int(qBound(-2147483648.0, plot->yAxis->pixelToCoord(pressAt.y()), 2147483647.0)));
    if (valueUpper > 1e9) {
        QCOMPARE(startValue, std::numeric_limits<int>::min());
        QCOMPARE(endValue, std::numeric_limits<int>::max());
    }

    QCOMPARE(engine.texts.size(), 3);
    // The subtraction needs 64 bits: from the smallest to the largest int it is 4294967295.
    QCOMPARE(engine.texts[0].text, QString::number(qAbs(qint64(endValue) - qint64(startValue))));
    // Ten pixels right of the shaft, halfway between the ends: (50 + 200) / 2 = 125.
    QCOMPARE(engine.texts[0].pos, QPointF(110, 125));
    QCOMPARE(engine.texts[1].text, QString("y1=%1").arg(startValue));
    // y1 belongs to the press and y2 to the drag, not to top and bottom; when the press is the
    // higher point, y1 stands at y = 50.
    QCOMPARE(engine.texts[1].pos, QPointF(110, pressAt.y()));
    QCOMPARE(engine.texts[2].text, QString("y2=%1").arg(endValue));
    QCOMPARE(engine.texts[2].pos, QPointF(110, dragTo.y()));
}

void TestLayerWidget::onlyDragRepaints_data()
{
    QTest::addColumn<QEvent::Type>("type");
    QTest::addColumn<bool>("repaints");

    QTest::newRow("press stores the start only") << QEvent::MouseButtonPress << false;
    QTest::newRow("drag repaints") << QEvent::MouseMove << true;
    QTest::newRow("release changes nothing") << QEvent::MouseButtonRelease << false;
}

void TestLayerWidget::onlyDragRepaints()
{
    QFETCH(QEvent::Type, type);
    QFETCH(bool, repaints);

    QCheckBox *measure = window->findChild<QCheckBox *>("checkBoxMesure");
    // Checking the box shows the overlay, and only a visible widget gets paint events.
    measure->setChecked(true);
    QVERIFY(QTest::qWaitForWindowExposed(overlay));
    press(QPointF(40, 30));
    drag(QPointF(40, 120));
    // The showing and the drag have repainted by now.
    QCoreApplication::processEvents();
    // A second round handles what the first one queued, which would otherwise be counted below.
    QCoreApplication::processEvents();
    PaintCounter counter;
    overlay->installEventFilter(&counter);

    const QPointF at(70, 60);
    // For a release the left button is the cause but no longer held; for a press it is both.
    QMouseEvent event(type, at, overlay->mapToGlobal(at.toPoint()),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &event);
    if (repaints) {
        // A repaint is only queued by the event and arrives later, so this waits for it; the other
        // branch gives a stray one two rounds to turn up.
        QTRY_VERIFY(counter.paints > 0);
    } else {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 0);
    }
    overlay->removeEventFilter(&counter);
    // Unchecked again, so that checking the box in the next row is a real change.
    measure->setChecked(false);
}

QTEST_MAIN(TestLayerWidget)
#include "tst_layerwidget.moc"
