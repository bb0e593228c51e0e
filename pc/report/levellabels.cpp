// SPDX-License-Identifier: GPL-3.0-or-later
#include "levellabels.h"

#include <algorithm>
#include <numeric>

namespace report {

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
