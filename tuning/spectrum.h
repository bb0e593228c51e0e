// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What kind of noise a key has: the amplitude spectrum of its decision
// channels over the quiet frames, its strongest peaks, and the mains
// frequencies that land on each peak at the capture's frame rate (mains
// hum arrives aliased: 50 Hz scanned 49 times a second beats at 1 Hz).
//
// Only a key's quiet frames count, in stretches that none of its touches,
// landings or lifts and no jump in the time stamps breaks; each stretch is cut into overlapping
// segments, each segment's own straight line (the rest level's trend there)
// taken off and windowed, and the segments' power averaged (Welch). A peak
// is listed only where it stands well above the key's own noise floor,
// the median amplitude of the bins around it.

#include "truth.h"
#include "tuneconfig.h"
#include "valuestore.h"

#include <QString>

#include <vector>

namespace tuning {

struct SpectrumLimits {
    static constexpr int kMaxSegment = 4096; // frames a transform: the finest bin is the rate / 4096
    static constexpr int kMinSegment = 64;   // fewer quiet frames in a row give no spectrum
    // Mains wanders by a few hundredths of a hertz: bins finer than a
    // segment this long would spread its hum over several of them.
    static constexpr double kMaxSegmentSeconds = 40;
    static constexpr double kPeakOverFloor = 5; // a peak's amplitude over the floor around it
    static constexpr double kMinCounts = 0.25;  // below this the values' own rounding
    static constexpr int kMaxPeaks = 5;         // per key
    static constexpr int kMaxHarmonic = 5;      // mains harmonics named: 50 .. 250 Hz, 60 .. 300 Hz
};

// A mains harmonic that lands on a peak at this rate.
struct MainsAlias {
    int mains = 50;   // 50 or 60 Hz
    int harmonic = 1; // 1 the mains itself, 2 its double, ...
    double hz() const { return double(mains) * harmonic; }
};

struct SpectrumPeak {
    double hz = 0;     // refined between the bins
    double counts = 0; // amplitude of the sine, counts
    double floor = 0;  // the noise floor around it, counts a bin
    int channel = 0;   // the decision channel it is strongest on
    std::vector<MainsAlias> aliases; // lowest harmonic first
    double overFloor() const { return floor > 0 ? counts / floor : 0; }
};

struct ChannelSpectrum {
    int channel = 0;
    int frequency = 0; // 0 1M, 1 3M, 2 7M, 3 11M
    std::vector<double> counts; // amplitude a bin, bin i at i * binHz, 0 .. rate / 2
};

struct KeySpectrum {
    int key = 0;
    double rate = 0;    // frames a second the bins are worked out at
    double binHz = 0;   // 0 when there is no spectrum
    qint64 frames = 0;  // quiet frames the segments cover
    int segments = 0;
    QString none;       // why there is no spectrum
    std::vector<ChannelSpectrum> channels; // the key's decision channels
    std::vector<SpectrumPeak> peaks;       // strongest first
    double floor = 0;   // median amplitude over all bins of all its channels
};

// Frames first to last, from 0, both ends included.
struct Stretch {
    qint64 first = 0;
    qint64 last = -1;
    qint64 frames() const { return last - first + 1; }
};

// The frames quiet for a key: away from its own touches, their landing and
// lift (another key's touch leaves its values as they are), or those the
// user named quiet; for key -1 the frames quiet for every key.
std::vector<bool> keyQuiet(const Truth &truth, int key);

// The runs of a key's quiet frames (key -1: every key's) from frame `from`
// (from 0) on, each unbroken by a touch or by a jump in the time stamps:
// one named in truth.gaps, or a step longer than a few frames' time, or time
// running back.
std::vector<Stretch> quietStretches(const Truth &truth, const std::vector<qint64> &times, qint64 from = 0,
                                    int key = -1);

// Every key's spectrum over the quiet frames from frame `from` (0: all).
std::vector<KeySpectrum> noiseSpectra(const TuneConfig &config, const ValueStore &values, const Truth &truth,
                                      const std::vector<qint64> &times, qint64 from = 0);

// The mains harmonics that alias within toleranceHz of hz at rate frames a
// second, the tolerance widened by rateError (a fraction) times each
// harmonic's frequency: that is how far an uncertain rate moves its alias.
std::vector<MainsAlias> mainsAliases(double hz, double rate, double toleranceHz, double rateError = 0);

// "50 Hz mains seen at 30 frames/s", "150 Hz (50 Hz mains ×3) seen at 70
// frames/s".
QString aliasText(const MainsAlias &alias, double rate);
// The first alias in words, the others' frequencies after: "50 Hz mains
// seen at 30 frames/s; also 100, 200 Hz"; "" when none.
QString aliasesText(const SpectrumPeak &peak, double rate);
// "≈ 10.00 Hz: 50 Hz mains seen at 30 frames/s" or "3.30 Hz".
QString peakText(const SpectrumPeak &peak, double rate);

} // namespace tuning
