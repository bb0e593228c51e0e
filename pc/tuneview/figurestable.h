// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The figures table (tableFigures): per key, from its decision channels,
// the baseline, the noise (sd and peak-to-peak), the signal (touch depth),
// SNR, the quiet and touch margins against the trigger level, and the
// suggested touch difference or why there is none. Rows of a key whose SNR
// is below 5 or whose signal is below 50 counts are marked.

#include "tuning/figures.h"

#include <QTableWidget>

namespace tuneview {

class FiguresTable : public QTableWidget
{
    Q_OBJECT
public:
    static constexpr double kMinSnr = 5;
    static constexpr double kMinSignal = 50;
    enum Column { Key, Baseline, NoiseSd, NoiseP2p, Signal, Snr, QuietMargin, TouchMargin, Suggested, Columns };

    explicit FiguresTable(QWidget *parent = nullptr);
    // The figures of the last seconds while capturing, or of the whole
    // capture (whole) after Stop or a load.
    void setFigures(const tuning::Analysis &analysis, bool whole);
    bool isMarked(int key) const;

    // The key's decision channel figures the table shows: the one with the
    // lowest SNR (the tightest), with the worst margins of all of them.
    static tuning::KeyChannelStats tightest(const tuning::KeyStats &key);

private:
    void setRow(int row, const tuning::KeyStats &key);
    QVector<bool> m_marked;
    // Whether the figures are the whole capture's (the suggestion header says so).
    bool m_whole = true;
};

} // namespace tuneview
