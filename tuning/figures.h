// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tuning figures of a capture: per channel the plain statistics, per key the
// baseline, noise, touch depth and margins against the module's trigger
// levels, a suggested touch difference per key and what the module decides
// with it. Frames come in one by one (from a file or a live link) and are
// replayed as they come; their values stay in memory two bytes each, so the
// decision can be replayed again with other differences.

#include "common/result.h"
#include "replaycheck.h"
#include "spectrum.h"
#include "truth.h"
#include "tuneconfig.h"
#include "valuestore.h"
#include "whatif.h"

#include <QString>
#include <QVector>

#include <cmath>
#include <vector>

namespace tuning {

struct AnalysisOptions {
    TuneConfig config;
    TruthOptions truth; // what the user says is quiet or touched
    bool suggest = true; // work out and check suggested differences
    // Minutes from the capture's end a suggestion must keep its margins at
    // the measured drift; 0 for the capture alone.
    double holdMinutes = 0;
};

struct ChannelSummary {
    qint64 count = 0;
    double mean = NAN;
    double sd = NAN; // population standard deviation
    int min = -1;
    int max = -1;
};

struct KeyChannelStats {
    int channel = 0;       // capture channel, from 0
    int frequency = 0;     // 0 1M, 1 3M, 2 7M, 3 11M
    bool decision = false; // read by the press decision
    qint64 quietFrames = 0;
    qint64 touchedFrames = 0;
    double baseline = NAN; // median over the quiet frames
    double noiseSd = NAN;
    int noiseP2p = -1;
    int quietMin = -1;
    double touchedMedian = NAN;
    int touchedMax = -1;   // highest value held inside a touch
    double signal = NAN;   // baseline - touched median
    double snr = NAN;      // signal / noise peak-to-peak
    // The rest level's trend over the quiet frames, counts a minute (negative
    // = down, towards the trigger); NAN when the capture cannot tell it from
    // noise. Noise is measured around it.
    double driftPerMinute = NAN;
    // The smallest drift this capture tells from none (its length, noise
    // and hum, the wander of minute-long means included), counts a minute;
    // and the straight line's slope as fitted, measured or not.
    double driftLimitPerMinute = NAN;
    double driftFitPerMinute = NAN;
    double driftSlopeTerm = NAN, driftCountTerm = NAN; // the limit's parts: 3 sd of the slope, a count over the span
    double driftMinutes = 0; // the quiet frames' span
    double restAtEnd = NAN;  // the trend at the capture's last frame
    double quietBelow = NAN; // lowest quiet value less the trend there
    double touchedAbove = NAN; // highest touched value less the trend there
    int trigger = 0;       // reference - difference
    double quietMargin = NAN; // lowest quiet value - trigger level
    double quietMarginSd = NAN;
    double touchMargin = NAN; // trigger level - highest touched value
    double touchMarginSd = NAN;
};

struct KeyStats {
    int key = 0;
    int difference = 0;
    qint64 presses = 0; // replay with the given configuration
    qint64 held = 0;
    qint64 quietFrames = 0;
    qint64 touchedFrames = 0;
    std::vector<KeyChannelStats> channels;
    KeyCheck check;       // the replay with the given configuration against the touches
    bool hasSuggestion = false;
    QString noSuggestion; // why not
    bool wantsTouchRanges = false; // no suggestion for want of touched frames
    int suggested = 0;
    int tried = 0;        // the difference replayed and refused, 0 when none
    // The suggestion is not the midway level, which did not replay cleanly,
    // but the clean difference with the widest margins, found by replaying
    // every difference.
    bool searched = false;
    // With no clean difference: the least debounce at which the midway
    // level replays cleanly, 0 when none up to 10.
    int cleanDebounce = 0;
    // Worst over the decision channels, with the suggested difference.
    double suggestedQuietMargin = NAN;
    double suggestedQuietMarginSd = NAN;
    double suggestedTouchMargin = NAN;
    double suggestedTouchMarginSd = NAN;
    // Replay with the suggested differences (the given one where none).
    KeyCheck suggestedCheck;
    // The decision channel whose quiet values reach the trigger level first
    // at its drift: that drift, and the minutes from the capture's end until
    // they do (0 when they already have); NAN when no channel drifts towards
    // the trigger measurably.
    double driftPerMinute = NAN;
    double marginMinutes = NAN;
    // Where no drift is measured: the worst drift the capture cannot exclude
    // (the decision channels' widest limit, towards the trigger), the fitted
    // slope of that channel, and the minutes until the quiet values reach the
    // trigger at that worst drift; NAN where a drift is measured.
    double driftLimitPerMinute = NAN;
    double driftFitPerMinute = NAN;
    double worstMarginMinutes = NAN;
    // From the capture's end, when the module would first report a press
    // outside the touches at the measured drift (see falsepress.h); NAN
    // where none is foretold.
    double falsePressMinutes = NAN;
    double capturedMinutes = 0; // the quiet frames' span the limit comes from
    double driftSlopeTerm = NAN, driftCountTerm = NAN;
    // Around the suggestion, the other keys at theirs; none without one.
    SafeRange safe;
};

// Minutes from the capture's end until the quiet values of a channel reach
// trigger at its drift; NAN when it does not drift towards it.
double minutesToTrigger(const KeyChannelStats &cs, int trigger);

// Minutes of capture that would tell a drift of `perMinute` from none on
// this key, from its limit now and the minutes it comes from.
double minutesToTell(const KeyStats &ks, double perMinute);

struct Analysis {
    QString name;
    TuneConfig config;
    TuneConfig suggestedConfig;
    qint64 frames = 0;
    double holdMinutes = 0; // as asked in the options
    Truth truth;
    std::vector<qint64> times; // each frame's time stamp in ms, empty without stamps
    ReplayCheck check;          // the replay with the given configuration
    ReplayCheck suggestedCheck; // the replay with the suggested differences
    std::vector<ChannelSummary> channels;
    std::vector<KeyStats> keys;
    ValueStore values;
    std::vector<uint8_t> results;          // TouchResult after each frame
    // The decision's trigger word after each frame, beside results; empty
    // where the caller kept none (then the checks read TouchResult alone).
    std::vector<uint8_t> triggered;
    std::vector<uint8_t> suggestedResults; // the same with the suggested differences
    std::vector<uint8_t> suggestedTriggered;
    // The given configuration at every debounce, worked out when a key has
    // presses outside its touches or touches reported more than once.
    DebounceWhatIf debounce;
    // Per key the noise spectrum of its decision channels over the quiet frames.
    std::vector<KeySpectrum> spectra;
};

// Works out an Analysis from frames fed one at a time. The module replays
// each frame as it comes; finish() does the rest. Uses the module, so no
// other replay may run between start() and finish().
class Analyser
{
public:
    // Starts the module with options.config; fails with a reason when it
    // does not start.
    Result<QString> start(const AnalysisOptions &options, Analysis *analysis);
    // One frame of options.config.valuesPerFrame() values, with its time
    // stamp in milliseconds (any epoch, days counted on) or kNoTime; returns
    // TouchResult after it.
    static constexpr qint64 kNoTime = -1;
    uint8_t add(const uint16_t *values, qint64 timeMs = kNoTime);
    // The same frame only kept, for a reader that needs no TouchResult as
    // each frame comes: finish() replays the kept frames while it finds
    // the touches. A reader calls add() or store(), not both.
    void store(const uint16_t *values, qint64 timeMs = kNoTime);
    // Every figure; fails with a reason when the module does not start
    // again for the suggested differences.
    Result<QString> finish();

    // Every figure of frames already stored and replayed: a->values,
    // a->results (TouchResult after each frame with options.config) and
    // a->times (empty without stamps) filled. Without options.suggest the
    // module is not run, so a replay in progress elsewhere goes on intact.
    static Result<QString> analyseStored(const AnalysisOptions &options, Analysis *a);

private:
    void resetSums(int channels);
    void count(const uint16_t *values, uint8_t result);
    void replayStored();

    AnalysisOptions m_options;
    Analysis *m_a = nullptr;
    Replayer m_replayer;
    PressCount m_presses;
    uint8_t m_last = 0;
    bool m_stamped = true;
    bool m_mayReplay = true; // the module is free for replays of our own in finish()
    bool m_stored = false;   // frames kept by store(), replayed in finish()
    std::vector<quint64> m_sum, m_sumSq;
    std::vector<int> m_lo, m_hi;
};

} // namespace tuning
