// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's 频谱 tab: each key's noise spectrum (its decision channels
// over the quiet frames, logarithmic amplitude, the peaks marked) and below
// it the peaks in words with the mains they are. While capturing it shows
// the last seconds' figures, after Stop or a load the whole capture's.

#include "tuning/spectrum.h"

#include <QWidget>

#include <vector>

class QCustomPlot;
class QLabel;

namespace tuneview {

class SpectrumView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kKeyHeight = 130; // pixels a key's plot

    explicit SpectrumView(QWidget *parent = nullptr);

    // New spectra: whole for the whole capture, else the last seconds'.
    void setSpectra(const std::vector<tuning::KeySpectrum> &spectra, bool whole);
    void clear();

    QCustomPlot *plot() const { return m_plot; }
    // The peaks in words, as shown below the plots.
    QString peaksText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void replotShown();

    QCustomPlot *m_plot;
    QLabel *m_what;
    QLabel *m_peaks;
};

} // namespace tuneview
