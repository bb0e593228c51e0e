#ifndef LAYERWIDGET_H
#define LAYERWIDGET_H

#include <QWidget>

class MainWindow;

// See-through window laid exactly over the plot in measure mode. The operator
// presses and drags on it to draw a vertical arrow between two heights; the
// ends are labelled with their values and the middle with the difference.
// Overlay-local pixels equal plot-local pixels, so the owner's pixel-to-value
// conversion applies to them directly.
class LayerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LayerWidget(MainWindow *owner);

    // Press point and latest drag point; all four zero means nothing to draw.
    // The main window clears them when measure mode ends or its size changes.
    int x1;
    int y1;
    int x2;
    int y2;

private:
    MainWindow *owner;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

#endif // LAYERWIDGET_H
