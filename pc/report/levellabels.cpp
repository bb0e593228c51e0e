// SPDX-License-Identifier: GPL-3.0-or-later
#include "levellabels.h"

#include <qcustomplot.h>

#include <algorithm>
#include <numeric>

namespace report {

QRectF textBox(const QCPItemText *text)
{
    // As QCPItemText draws itself: the text's bounding box at its alignment,
    // widened by the padding, placed by the position's alignment.
    const QFontMetrics metrics(text->font());
    const QRect inner = metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip | text->textAlignment(), text->text());
    const QMargins pad = text->padding();
    QRectF box(0, 0, inner.width() + pad.left() + pad.right(), inner.height() + pad.top() + pad.bottom());
    const QPointF at = text->position->pixelPosition();
    const Qt::Alignment align = text->positionAlignment();
    double x = at.x(), y = at.y();
    if (align & Qt::AlignHCenter)
        x -= box.width() / 2;
    else if (align & Qt::AlignRight)
        x -= box.width();
    if (align & Qt::AlignVCenter)
        y -= box.height() / 2;
    else if (align & Qt::AlignBottom)
        y -= box.height();
    box.moveTopLeft(QPointF(x, y));
    return box;
}

QVector<QRectF> placeLabels(const QVector<double> &levels, const QVector<QSizeF> &sizes, double x, double top,
                            double bottom, double gap)
{
    const int n = levels.size();
    QVector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return levels[a] < levels[b]; });

    // Tops, in the order of the levels: first downwards from the top edge,
    // each below the one above it; then upwards from the bottom edge, each
    // above the one below it. The second pass keeps what the first made.
    QVector<double> tops(n);
    double floor = top;
    for (int i = 0; i < n; ++i) {
        const int k = order[i];
        tops[i] = std::max(levels[k] - sizes[k].height(), floor);
        floor = tops[i] + sizes[k].height() + gap;
    }
    double ceiling = bottom;
    for (int i = n - 1; i >= 0; --i) {
        const int k = order[i];
        tops[i] = std::min(tops[i], ceiling - sizes[k].height());
        ceiling = tops[i] - gap;
    }

    QVector<QRectF> rects(n);
    for (int i = 0; i < n; ++i)
        rects[order[i]] = QRectF(QPointF(x, tops[i]), sizes[order[i]]);
    return rects;
}

} // namespace report
