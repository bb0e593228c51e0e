// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ticks of the plot's key axis, which counts frames: whole frame numbers
// only, labelled as the log numbers them (1046600, never 1.0466·10⁶).

#include <qcustomplot.h>

class FrameTicker : public QCPAxisTicker
{
protected:
    // Never less than one frame apart, so a deep zoom shows no fractions.
    double getTickStep(const QCPRange &range) override;
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision) override;
};
