// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the labels of levels drawn across a plot go so that none covers
// another: each as near its level as the others leave room for.

#include <QRectF>
#include <QString>
#include <QSizeF>
#include <QVector>

class QCPItemText;

namespace report {

// levels: the pixel row of each level (y grows downwards); sizes: each
// label's size. Every label is wanted with its bottom on its level, its
// left at x; labels that would meet are moved apart, in the order of their
// levels, by at least gap pixels, and the stack is kept inside [top,
// bottom] as far as it fits there. The rectangles come in the order given.
// The box a text item covers as it is drawn (its padding included), in the
// plot's pixels; the plot must be laid out.
QRectF textBox(const QCPItemText *text);

QVector<QRectF> placeLabels(const QVector<double> &levels, const QVector<QSizeF> &sizes, double x, double top,
                            double bottom, double gap = 1);

} // namespace report
