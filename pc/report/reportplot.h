// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report's plots: per key its channels relative to their reference
// levels, the frames the replay reports it shaded, the trigger levels and
// the worst-case quiet and touched values as lines whose labels never cover
// one another, and the key's verdict.

#include "tuning/figurestext.h"

#include <QString>

class QCustomPlot;

namespace report {

using tuning::Analysis;
using tuning::KeyChannelStats;
using tuning::KeyCheck;
using tuning::KeyStats;
using tuning::TuneConfig;
using tuning::frequencyName;

// What the replay with the given configuration did to a key's known
// touches: pass, or what failed, in a few words.
struct KeyVerdict {
    bool pass = true;
    QString text;
};
KeyVerdict keyVerdict(const KeyStats &ks);

// The height the plots need in a picture width pixels wide: each key's
// plot and the strip of its verdict and notes above it, which a narrow
// picture breaks into more lines.
int plotsHeight(const Analysis &a, int width);

// The title and one plot per key (the legend in a row under the title), laid
// out for a picture of width x height pixels.
void drawReportPlots(QCustomPlot *plot, const QString &name, const Analysis &a, int width, int height);

// Level labels are the plot's text items of this object name.
extern const char *const kLevelLabelName;

} // namespace report
