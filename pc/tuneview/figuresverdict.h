// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Above the figures table: the rate the figures rest on and where it comes
// from, any jump in the time stamps, and per key verify's verdict (PASS or
// FAIL with its reasons), the drift with the time the margin lasts, the safe
// range of differences and the failing events.

#include "tuning/figures.h"

#include <QLabel>

namespace tuneview {

class FiguresVerdict : public QLabel
{
    Q_OBJECT
public:
    static constexpr int kEventsShown = 5; // failing events listed per key
    explicit FiguresVerdict(QWidget *parent = nullptr);
    void setFigures(const tuning::Analysis &analysis, bool whole);
    // The text shown for analysis, in lines.
    static QStringList lines(const tuning::Analysis &analysis, bool whole);
};

} // namespace tuneview
