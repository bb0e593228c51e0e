// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LAYERWIDGET_H
#define LAYERWIDGET_H

#include <QWidget>

class MainWindow;

// See-through layer laid exactly over the plot in measure mode. The operator
// presses and drags on it to draw a vertical arrow between two heights; the
// ends are labelled with their values and the middle with the difference.
// Overlay-local pixels equal plot-local pixels, so the owner's pixel-to-value
// conversion applies to them directly.
//
// Normally the layer is a frameless window of its own. Where such a window
// cannot be seen through (X11 without a compositing manager paints it black)
// or cannot be placed (Wayland), it becomes a transparent child of the plot
// instead: same drawing, labels and mouse handling.
class LayerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LayerWidget(MainWindow *owner);

    // Whether a see-through window of its own works over the plot on the
    // running platform right now (a compositing manager may come and go).
    static bool ownWindowShows();
    // A window of its own (plot null) or a child of plot; hidden after a
    // change, as any reparented widget.
    void setHost(QWidget *plot);

    // Placement over plot: as a window of its own where one shows (see
    // ownWindowShows), otherwise as its child.
    void chooseHost(QWidget *plot);
    // Where the plot is: its place on the screen for a window of its own,
    // its corner for a child.
    QPoint posOver(const QWidget *plot) const;
    // At the plot's place and size.
    void placeOver(const QWidget *plot);
    // A new size: the plot's scale changed with it, so the arrow no longer
    // reads true and is forgotten.
    void resizeTo(const QSize &size);
    // The plot moved or resized without the window: follows it.
    void follow(const QWidget *plot);
    // Nothing to draw until the next press.
    void forgetArrow();
    // Measure mode on: placed over plot, shown; off: hidden, the arrow
    // forgotten so the next entry starts empty.
    void setMeasuring(bool on, QWidget *plot);

    // Press point and latest drag point; all four zero means nothing to draw.
    // The main window clears them when measure mode ends or its size changes.
    int x1;
    int y1;
    int x2;
    int y2;

private:
    MainWindow *owner;
    void makeOwnWindow();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

#endif // LAYERWIDGET_H
