// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drawing a key on a plot, shared by the window's key view and lanes and by
// the companion's report: the frequencies' colours, a channel relative to
// its reference level, the frames the module reports a key shaded, and
// level lines with their labels, the safe range of differences as a band.

#include "tuning/valuestore.h"

#include <QColor>
#include <QPen>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

class QCustomPlot;
class QCPAxisRect;
class QCPGraphData;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;

namespace keyplot {

// 1M, 3M, 7M, 11M.
QColor frequencyColor(int frequency);
// A channel's pen: its frequency's colour, paler where the decision does not
// read it (draw those first, so the decision channels lie on top). One
// pixel wide: Qt draws that with its fast line stroker, where a wider pen
// over a long capture's dense up-and-down curves costs seconds per curve.
QPen channelPen(int frequency, bool decision);
// The shade of frames the module reports a key.
QColor reportedShade();

// The values of one channel over the first frames of values, relative to
// reference level ref: every frame, or with bucket > 1 the lowest and
// highest of each bucket in the order they came (which looks the same at
// plot width). Keys are frame numbers from 1. lowest and highest widen to
// take the values in. With first, only the frames from first (from 0) on.
void channelCurve(const tuning::ValueStore &values, qint64 frames, int channel, int ref, qint64 bucket,
                  QVector<double> *keys, QVector<double> *out, double *lowest, double *highest, qint64 first = 0);
// The same as a graph's points, ready for its data container.
void channelPoints(const tuning::ValueStore &values, qint64 frames, int channel, int ref, qint64 bucket,
                   QVector<QCPGraphData> *points, double *lowest, double *highest, qint64 first = 0);
// The bucket for frames drawn as at most about maxPoints points.
qint64 bucketFor(qint64 frames, qint64 maxPoints);

// Frames first to last (from 1, both included) shaded across the rect from
// ratio top to ratio bottom of its height, behind the curves: at least a
// pixel wide however many frames the rect spans, so one frame's press shows
// in a whole night.
QCPItemRect *shadeFrames(QCustomPlot *plot, QCPAxisRect *rect, qint64 first, qint64 last, double top = 0,
                         double bottom = 1);
// Every run of frames whose TouchResult has the key's bit, shaded. Runs
// closer together than bucket frames, less than curves drawn with that
// bucket resolve, share one shade: a long capture dense with presses would
// otherwise be hundreds of thousands of items, each painted across the
// plot's height.
void shadeReportedFrames(QCustomPlot *plot, QCPAxisRect *rect, const std::vector<uint8_t> &results, int key,
                         qint64 bucket = 1);

struct Level {
    QCPItemStraightLine *line = nullptr;
    QCPItemText *label = nullptr;
};
// A line across the whole rect at value at.
QCPItemStraightLine *drawLevelLine(QCustomPlot *plot, QCPAxisRect *rect, double at, const QPen &pen);
// A level across the whole rect at value at, labelled at its left end.
Level drawLevel(QCustomPlot *plot, QCPAxisRect *rect, double at, const QPen &pen, const QString &label);

// A key's safe range of differences lo..hi as a band at the rect's right
// edge, beside its trigger line: from -lo to -hi on a plot of values less
// the reference.
QCPItemRect *drawSafeBand(QCustomPlot *plot, QCPAxisRect *rect, int lo, int hi);

} // namespace keyplot
