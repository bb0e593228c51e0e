// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The noise spectrum in words, shared by palvitra-cli (stats, spectrum) and
// the window: the stats section, the JSON object a key carries, the CSV.

#include "figures.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace tuning {

// "10.00 Hz, 3.43 counts, 15× the noise floor (0.234): 50 Hz mains seen at
// 30 frames/s; also 100 Hz".
QString peakLine(const SpectrumPeak &peak, double rate);

// The stats section: a line a key, its peaks or "no peak above the noise".
QString spectrumSection(const Analysis &a);

// {"bin_hz", "rate", "floor", "peaks": [{"hz", "counts", "floor", "channel",
// "aliases": [{"mains", "harmonic", "hz", "text"}]}]}, strongest first.
QJsonObject spectrumJson(const KeySpectrum &ks);

// hz,key,channel,counts: every bin of every decision channel, key after key
// (only `key` when it is 0 or more).
QByteArray spectrumCsv(const std::vector<KeySpectrum> &spectra, int key = -1);

} // namespace tuning
