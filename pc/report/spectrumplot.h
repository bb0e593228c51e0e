// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A key's noise spectrum drawn: each decision channel's amplitude a bin on
// a logarithmic axis, in its frequency's colour, the peaks marked and
// labelled with the mains they are. Shared by palvitra-cli spectrum, the
// report picture and the window's spectrum tab.

#include "tuning/spectrum.h"
#include "common/result.h"

#include <QString>

#include <vector>

class QCustomPlot;
class QCPAxisRect;

namespace report {

// Draws ks on rect's bottom and left axes; with labels, each peak's text
// beside its mark, else the marks alone (a small plot).
void drawSpectrum(QCustomPlot *plot, QCPAxisRect *rect, const tuning::KeySpectrum &ks, bool labels = true);

// Every key's spectrum (only `key` when it is 0 or more) one under the
// other under a title naming the capture and the rate, for a picture width
// pixels wide; returns the height it wants.
int drawSpectrumPlots(QCustomPlot *plot, const QString &name, const std::vector<tuning::KeySpectrum> &spectra,
                      const QString &rate, int key, int width);

// The same as a PNG file, saved whole. Failure: "FILE: reason".
Result<QString> writeSpectrumPicture(const QString &name, const std::vector<tuning::KeySpectrum> &spectra,
                                     const QString &rate, int key, int width, const QString &png);

// A small spectrum beside each key's plot of the report: column `column` of
// rows firstRow on, one a key.
void addSpectrumColumn(QCustomPlot *plot, const std::vector<tuning::KeySpectrum> &spectra, int firstRow, int column);

} // namespace report
