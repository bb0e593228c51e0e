// SPDX-License-Identifier: GPL-3.0-or-later
// The key view of a long loaded capture drawn from its frames at every zoom:
// after a click in the 事件 tab, a wheel zoom, a drag or a resize, every
// frame in view is a point of its curve at its own value where the rects
// have room for one point a frame, and a one-frame spike stays a point of
// its curve zoomed out to the whole capture.
#include "mainwindow.h"
#include "modaldriver.h"
#include "simrecording.h"
#include "tuneview/eventlist.h"
#include "tuneview/keyview.h"
#include "tuneview/livedecision.h"
#include "tuneview/tuningpanel.h"
#include "tuneviewtest.h"
#include "tuningwiring.h"
#include "windowtest.h"

#include "core/hextext.h"
#include "debugframes.h"

#include <QCheckBox>
#include <QScrollBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

TuningWiring *wiring(MainWindow &w) { return w.findChild<TuningWiring *>(); }

bool loadFile(MainWindow &w, const QString &path)
{
    ModalDriver driver;
    driver.answers = QStringList{path};
    QTimer::singleShot(0, child<QPushButton>(&w, "pushButtonLoad"), &QPushButton::click);
    return QTest::qWaitFor([&] { return driver.answers.isEmpty() && !w.loadingWidget && w.frameCount > 0; }, 60000);
}

void shot(QWidget &w, const QString &name)
{
    const QString folder = qEnvironmentVariable("PALVITRA_SHOTS");
    if (!folder.isEmpty())
        w.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The graph's point at frame, if it has one.
const QCPGraphData *pointAt(const QCPGraph *g, qint64 frame)
{
    auto it = g->data()->findBegin(double(frame), false);
    return it != g->data()->constEnd() && it->key == double(frame) ? &*it : nullptr;
}

// "" when every frame in the view is a point of each of key 0's curves at
// its value less its reference, else the first that is not.
QString everyFrameDrawn(tuneview::KeyView *view, const tuning::ValueStore &values)
{
    const QCPRange x = view->keyRect(0)->axis(QCPAxis::atBottom)->range();
    const tuning::TuneConfig &c = view->config();
    const qint64 first = qMax<qint64>(1, qint64(std::ceil(x.lower)));
    const qint64 last = qMin<qint64>(values.frames(), qint64(std::floor(x.upper)));
    if (last - first < 10)
        return QStringLiteral("only %1 frames in view").arg(last - first + 1);
    for (int ch = 0; ch < 4; ++ch) {
        const QCPGraph *g = view->channelGraph(ch);
        const int ref = c.references[c.channelFrequency(ch)];
        for (qint64 f = first; f <= last; ++f) {
            const QCPGraphData *p = pointAt(g, f);
            const double value = double(values.at(f - 1, ch)) - ref;
            if (!p || p->value != value)
                return QStringLiteral("channel %1 frame %2 (view %3..%4): %5, expected %6")
                    .arg(ch).arg(f).arg(x.lower).arg(x.upper).arg(p ? QString::number(p->value) : QStringLiteral("none"))
                    .arg(value);
        }
    }
    return QString();
}

void wheel(QWidget *on, const QPoint &at, int delta)
{
    QWheelEvent e(QPointF(at), QPointF(on->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(on, &e);
}

} // namespace

class TestKeyViewZoom : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void closeUpsDrawTheFrames();
    void followedLiveDrawsTheFrames_data();
    void followedLiveDrawsTheFrames();
    void eventColumnsWhole_data();
    void eventColumnsWhole();

private:
    QTemporaryDir dir;
};

void TestKeyViewZoom::initTestCase()
{
    QVERIFY(dir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

void TestKeyViewZoom::closeUpsDrawTheFrames()
{
    // 2 keys, 4 channels each, 110,000 frames at 50 frames/s; a one-frame
    // spike on key 0's 1M channel far from any touch.
    simrecording::Script s;
    s.keys = 2;
    s.reliability = true;
    s.rate = 50;
    s.seconds = 2200;
    s.loop = 2.4;
    s.touches = {{0, 0.3, 1.1}, {1, 1.5, 2.3}};
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    QVERIFY(r.frames.size() > 100000);
    const int spikeAt = 77777; // from 0
    r.frames[spikeAt][0] = quint16(r.frames[spikeAt][0] + 400);
    const QString capture = dir.filePath(QStringLiteral("long.txt"));
    QVERIFY(tuneviewtest::writeCapture(r, capture, true));

    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    c.keys = 2;
    c.reliability = true;
    wiring(w)->panel()->setConfig(c);
    QVERIFY(loadFile(w, capture));
    QTRY_VERIFY_WITH_TIMEOUT(!wiring(w)->decision()->figuresRunning(), 60000);
    tuneview::KeyView *view = wiring(w)->keyView();
    const tuning::ValueStore &values = wiring(w)->decision()->values();
    QCOMPARE(values.frames(), qint64(r.frames.size()));
    QCPGraph *spiked = view->channelGraph(0);
    const auto spikeShown = [&] {
        const QCPGraphData *p = pointAt(spiked, spikeAt + 1);
        return p && p->value == double(r.frames[spikeAt][0]) - c.references[0];
    };
    // The whole capture: the spike is its column's highest point.
    QVERIFY(spikeShown());

    // A click on an event late in the capture: its frames up close.
    auto *events = child<tuneview::EventList>(&w, "tableEvents");
    child<QTabWidget>(&w, "tabTuning")->setCurrentWidget(events);
    QTRY_VERIFY(events->model()->rowCount() > 100);
    const int row = events->model()->rowCount() - 7;
    const qint64 frame = events->events()->frameAt(row);
    QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, events->visualRect(events->model()->index(row, 0)).center());
    QTRY_COMPARE(view->keyRect(0)->axis(QCPAxis::atBottom)->range().center(), double(frame));
    QTest::qWait(50); // the queued replot
    QCOMPARE(everyFrameDrawn(view, values), QString());
    shot(w, QStringLiteral("keyview-event"));
    // A second of frames up close still reads in clock time.
    QVERIFY(view->keyRect(1)->axis(QCPAxis::atBottom)->tickVectorLabels().size() >= 2);

    // Zoomed out by the wheel over key 1's rect: still few enough frames.
    QCustomPlot *plot = view->plot();
    const QPoint centre = view->keyRect(1)->rect().center();
    for (int i = 0; i < 8; ++i)
        wheel(plot, centre, -120);
    QTest::qWait(50);
    QVERIFY(view->keyRect(0)->axis(QCPAxis::atBottom)->range().size() > 100);
    QCOMPARE(everyFrameDrawn(view, values), QString());
    shot(w, QStringLiteral("keyview-wheel"));
    // A stamped capture: its frames along the last key in clock time.
    const QVector<QString> ticks = view->keyRect(1)->axis(QCPAxis::atBottom)->tickVectorLabels();
    QVERIFY(!ticks.isEmpty());
    for (const QString &tick : ticks)
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d(:\\d\\d(\\.\\d{3})?)?(\\n\\d{4}-\\d\\d-\\d\\d)?$")).match(tick).hasMatch(),
                 qPrintable(tick));

    // Dragged to the spike, a stroke at a time, the frames drawn after
    // each.
    QCPAxis *x = view->keyRect(0)->axis(QCPAxis::atBottom);
    for (int i = 0; i < 400 && !x->range().contains(spikeAt + 1); ++i) {
        const int dx = qBound(-500, int(centre.x() - x->coordToPixel(spikeAt + 1)), 500);
        QTest::mousePress(plot, Qt::LeftButton, {}, centre);
        QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(dx, 0)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(plot, &move);
        QTest::mouseRelease(plot, Qt::LeftButton, {}, centre + QPoint(dx, 0));
        if (i % 50 == 0) {
            QTest::qWait(20);
            QCOMPARE(everyFrameDrawn(view, values), QString());
        }
    }
    QVERIFY(x->range().contains(spikeAt + 1));
    QTest::qWait(50);
    QCOMPARE(everyFrameDrawn(view, values), QString());
    QVERIFY(spikeShown());

    // A narrower window: the frames still drawn, each at its value.
    w.resize(1024, 700);
    QTest::qWait(100);
    QCOMPARE(everyFrameDrawn(view, values), QString());

    // Out to far more frames than pixels, at every step the spike a point.
    for (int i = 0; i < 40; ++i) {
        wheel(plot, view->keyRect(0)->rect().center(), -120);
        QTest::qWait(5);
        QVERIFY2(spikeShown(), qPrintable(QStringLiteral("step %1").arg(i)));
    }
    QVERIFY(view->keyRect(0)->axis(QCPAxis::atBottom)->range().size() > 50000);
    shot(w, QStringLiteral("keyview-out"));
}

void TestKeyViewZoom::followedLiveDrawsTheFrames_data()
{
    QTest::addColumn<double>("span"); // 显示时长, seconds
    QTest::newRow("half a second: every frame") << 0.5;
    QTest::newRow("20 seconds: each column's extremes") << 20.0;
}

// 1,000 frames/s of 16 values arriving in the window, the key view following
// the newest: up close every frame of the view is a point of its curve at its
// own value; zoomed out its curves are what a whole draw of the frames in
// view gives at the rects' width; a one-frame spike is a point of its curve
// either way.
void TestKeyViewZoom::followedLiveDrawsTheFrames()
{
    QFETCH(double, span);
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    wiring(w)->panel()->setConfig(c);
    w.on_pushButtonReset_clicked();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    wiring(w)->panel()->rateBox()->setValue(1000);
    wiring(w)->panel()->spanBox()->setValue(span);
    wiring(w)->start(QString()); // as Start does
    const qint64 frames = qint64(span * 1000) + 3000;
    const qint64 spikeAt = frames - qint64(span * 1000) / 3; // from 0, in view
    for (qint64 n = 0; n < frames; ++n) {
        w.on_SerialDataReceive(debugframes::generateFrame(16, [n, spikeAt](int k) {
            return 20000 + 300 * k + int(800 * std::sin(0.02 * double(n) + k)) + int((n * 7919 + k * 31) % 97)
                + (n == spikeAt && k == 0 ? 3000 : 0);
        }));
        if (n % 500 == 0)
            QCoreApplication::processEvents();
    }
    tuneview::KeyView *view = wiring(w)->keyView();
    const tuning::ValueStore &values = wiring(w)->decision()->values();
    QCPAxis *x = view->keyRect(0)->axis(QCPAxis::atBottom);
    QTRY_VERIFY(values.frames() == frames && x->range().upper >= frames + 0.5 && x->range().lower < spikeAt);
    QTest::qWait(200); // the redraws after the last frame
    const QCPRange range = x->range();
    const int pixels = view->keyRect(0)->width();
    const int ref = c.references[c.channelFrequency(0)];
    if (range.size() / pixels <= 2) {
        QCOMPARE(everyFrameDrawn(view, values), QString());
    } else {
        struct Series {
            const tuning::ValueStore *store;
            int size() const { return int(store->frames()); }
            quint16 at(int i) const { return store->at(i, 0); }
        };
        QVector<QCPGraphData> expected, drawn;
        for (QCPGraphData p : HistoryCurveOf<Series>(Series{&values}).points(range.lower - 1, range.upper - 1, pixels)) {
            p.key += 1;
            p.value -= ref;
            if (p.key >= std::ceil(range.lower) - 1)
                expected.append(p);
        }
        for (const QCPGraphData &p : *view->channelGraph(0)->data())
            if (p.key >= std::ceil(range.lower) - 1)
                drawn.append(p);
        QVERIFY(expected.size() > pixels);
        QCOMPARE(drawn.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(drawn[i].key == expected[i].key && drawn[i].value == expected[i].value,
                     qPrintable(QStringLiteral("point %1: %2 %3, expected %4 %5").arg(i).arg(drawn[i].key)
                                    .arg(drawn[i].value).arg(expected[i].key).arg(expected[i].value)));
    }
    const QCPGraphData *spike = pointAt(view->channelGraph(0), spikeAt + 1);
    QVERIFY(spike && spike->value == double(values.at(spikeAt, 0)) - ref);
    shot(w, QStringLiteral("keyview-live-%1s").arg(span));
}

void TestKeyViewZoom::eventColumnsWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("acrossMidnight");
    // The tuning panel has the same width on a 1024 x 600 screen.
    QTest::newRow("1280 x 800, one date") << QSize(1280, 800) << false;
    QTest::newRow("1280 x 800, across midnight") << QSize(1280, 800) << true;
}

// A long capture's events, failing ones among them, scrolled to the end
// where the frame numbers are longest: the frame, the time (of day alone
// within one date) and TouchResult whole in every row; the check, and a
// stamp with its date, whole or ending in "…" with the whole text in the
// tooltip; no horizontal scrolling.
void TestKeyViewZoom::eventColumnsWhole()
{
    QFETCH(QSize, size);
    QFETCH(bool, acrossMidnight);
    simrecording::Script s;
    s.keys = 2;
    s.reliability = true;
    s.rate = 50;
    s.seconds = 2100;
    s.loop = 2.4;
    s.touches = {{0, 0.3, 1.1}, {1, 1.5, 2.3}};
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    const QString capture = dir.filePath(QStringLiteral("events.txt"));
    {
        QFile f(capture);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QDateTime start(QDate(2026, 3, 5), acrossMidnight ? QTime(23, 30) : QTime(10, 0), Qt::UTC);
        for (int i = 0; i < r.frames.size(); ++i) {
            QVector<int> v;
            for (quint16 x : r.frames[i])
                v.append(x);
            f.write(toHexText(debugframes::makeFrame(v)).toLatin1() + " | "
                    + start.addMSecs(20LL * i).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1() + "\r\n");
        }
    }
    MainWindow w;
    w.resize(size);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    c.keys = 2;
    c.differences[1] = 9; // key 1 triggered by its noise now and then: failing events
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    wiring(w)->panel()->setConfig(c);
    QVERIFY(loadFile(w, capture));
    QTRY_VERIFY_WITH_TIMEOUT(!wiring(w)->decision()->figuresRunning(), 60000);
    auto *events = child<tuneview::EventList>(&w, "tableEvents");
    child<QTabWidget>(&w, "tabTuning")->setCurrentWidget(events);
    QTRY_VERIFY(events->events()->hasFailures());
    events->scrollToBottom();
    QTest::qWait(100);
    QVERIFY(events->isVisible());
    QVERIFY(!events->horizontalScrollBar()->isVisible());
    const QFontMetrics metrics(events->font());
    const int rows = events->model()->rowCount();
    int failures = 0;
    for (int row = rows - 1; row >= 0 && row >= rows - 60; --row) {
        for (int column = 0; column < 4; ++column) {
            if (events->isColumnHidden(column))
                continue;
            const QModelIndex index = events->model()->index(row, column);
            const QString text = index.data().toString();
            const int room = events->columnWidth(column) - 6;
            const QString where = QStringLiteral("viewport %6: %7 %8 %9 %10; row %1 column %2 \"%3\": %4 px in %5")
                                      .arg(row).arg(column).arg(text).arg(metrics.horizontalAdvance(text)).arg(room)
                                      .arg(events->viewport()->width()).arg(events->columnWidth(0)).arg(events->columnWidth(1)).arg(events->columnWidth(2)).arg(events->columnWidth(3));
            if (column == 1)
                QCOMPARE(text.contains(QLatin1Char('-')), acrossMidnight);
            // A stamp with its date may end in "…" on a small screen.
            const bool elides = column == 3 || (column == 1 && acrossMidnight);
            if (!elides)
                QVERIFY2(metrics.horizontalAdvance(text) <= room, qPrintable(where));
            else if (metrics.horizontalAdvance(text) > room)
                QVERIFY2(index.data(Qt::ToolTipRole).toString().contains(text), qPrintable(where));
        }
        failures += events->events()->isFailure(row);
    }
    QVERIFY(failures > 0);
    shot(w, QStringLiteral("events-%1x%2%3").arg(size.width()).arg(size.height()).arg(acrossMidnight ? "-midnight" : ""));
}

QTEST_MAIN(TestKeyViewZoom)
#include "tst_keyviewzoom.moc"
