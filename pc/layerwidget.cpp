// SPDX-License-Identifier: GPL-3.0-or-later
#include "layerwidget.h"

#include "mainwindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QtGlobal>

#ifdef PALVITRA_HAVE_X11EXTRAS
#include <QX11Info>
#endif

LayerWidget::LayerWidget(MainWindow *window)
    : QWidget(window)
    , x1(0)
    , y1(0)
    , x2(0)
    , y2(0)
    , owner(window)
{
    makeOwnWindow();
}

void LayerWidget::makeOwnWindow()
{
    // A frameless top-level window of its own, so it can lie above the plot
    // without joining the main window's layout, and never steal the focus.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
}

bool LayerWidget::ownWindowShows()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
#ifdef PALVITRA_HAVE_X11EXTRAS
        // The owner of the _NET_WM_CM_S<screen> selection, if any.
        return QX11Info::isCompositingManagerRunning();
#else
        return false;
#endif
    }
    // Wayland lets no client place a window of its own over another one.
    if (platform.startsWith(QLatin1String("wayland")))
        return false;
    return true;
}

void LayerWidget::setHost(QWidget *plot)
{
    if (!plot) {
        if (isWindow())
            return;
        setParent(owner);
        makeOwnWindow();
        return;
    }
    if (!isWindow() && parentWidget() == plot)
        return;
    // Painted over the plot's own pixels by the widget stack itself, with
    // no window system blending involved.
    setParent(plot, Qt::Widget);
    setAttribute(Qt::WA_TranslucentBackground, true);
    move(0, 0);
    raise();
}

void LayerWidget::chooseHost(QWidget *plot)
{
    setHost(ownWindowShows() ? nullptr : plot);
}

QPoint LayerWidget::posOver(const QWidget *plot) const
{
    return isWindow() ? plot->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
}

void LayerWidget::placeOver(const QWidget *plot)
{
    move(posOver(plot));
    resize(plot->size());
}

void LayerWidget::resizeTo(const QSize &size)
{
    resize(size);
    forgetArrow();
    update();
}

void LayerWidget::follow(const QWidget *plot)
{
    const QPoint plotPos = posOver(plot);
    if (pos() != plotPos)
        move(plotPos);
    if (size() != plot->size())
        resizeTo(plot->size());
}

void LayerWidget::forgetArrow()
{
    x1 = 0;
    y1 = 0;
    x2 = 0;
    y2 = 0;
}

void LayerWidget::setMeasuring(bool on, QWidget *plot)
{
    if (on) {
        // The plot may have moved while the overlay was hidden and not
        // following it.
        chooseHost(plot);
        placeOver(plot);
        show();
    } else {
        forgetArrow();
        hide();
    }
}

void LayerWidget::mousePressEvent(QMouseEvent *event)
{
    // Only the start point is stored; the drag that follows repaints.
    x1 = qRound(event->localPos().x());
    y1 = qRound(event->localPos().y());
}

void LayerWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Without mouse tracking this runs only while a button is held.
    x2 = qRound(event->localPos().x());
    y2 = qRound(event->localPos().y());
    update();
}

void LayerWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);

    // Alpha 1 rather than 0: the overlay still looks empty, but a fully
    // transparent pixel would let the mouse fall through to the plot.
    painter.fillRect(QRect(0, 0, width(), height()), QBrush(QColor(255, 255, 255, 1)));

    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0)
        return;

    painter.setPen(QPen(QBrush(QColor(0, 0, 0, 255)), 2, Qt::SolidLine));

    // The measurement is vertical at the press x; x2 only records the drag.
    const int x = x1;
    const int lo = qMin(y1, y2);
    const int hi = qMax(y1, y2);

    painter.drawLine(x - 6, lo, x + 6, lo);
    painter.drawLine(x - 4, lo + 10, x, lo);
    painter.drawLine(x, lo, x + 4, lo + 10);
    painter.drawLine(x, lo, x, hi);
    painter.drawLine(x - 6, hi, x + 6, hi);
    painter.drawLine(x - 4, hi - 10, x, hi);
    painter.drawLine(x, hi, x + 4, hi - 10);

    const int startValue = owner->pixelToValue(QPoint(x1, y1)).y();
    const int endValue = owner->pixelToValue(QPoint(x1, y2)).y();
    // Widened so that values at the far ends of the int range cannot overflow.
    const qint64 difference = qAbs(qint64(endValue) - qint64(startValue));

    painter.drawText(QPoint(x + 10, lo + (hi - lo) / 2), QString::asprintf("%lld", static_cast<long long>(difference)));
    painter.drawText(QPoint(x + 10, y1), QString::asprintf("y1=%d", startValue));
    painter.drawText(QPoint(x + 10, y2), QString::asprintf("y2=%d", endValue));
}
