// SPDX-License-Identifier: GPL-3.0-or-later
#include "frameticker.h"

#include <algorithm>
#include <cmath>

// Rounds the plot's tick step down to a whole number, at least 1, and prints each tick as plain
// digits.
double FrameTicker::getTickStep(const QCPRange &range)
{
    // A readable step of 2.5 becomes 2.
    return std::max(1.0, std::floor(QCPAxisTicker::getTickStep(range)));
}

QString FrameTicker::getTickLabel(double tick, const QLocale &, QChar, int)
{
    return QString::number(std::llround(tick));
}
