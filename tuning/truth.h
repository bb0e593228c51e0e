// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which frames are quiet and which hold a touch, found from the values of
// each key's decision channels alone, never from the thresholds under test.
// A touch is a finger's shape: a drop well below the key's own running rest
// level (followed through drift and slow hum) that stands clear of the
// key's measured noise, lands and lifts quickly and is held a while; so one
// press in an hour is found as surely as sixty, and a key nobody touched has
// none. Every length is a time, so a capture gives the same touches at 30 or
// 1,000 frames a second. The frames of a finger's landing and lift belong to
// neither quiet nor touched. Ranges the user names override what is found.

#include "touchlist.h"
#include "tuneconfig.h"
#include "valuestore.h"

#include <QString>
#include <QVector>

#include <vector>

namespace tuning {

struct FrameRange {
    qint64 first = 0; // frames from 1, both ends included
    qint64 last = 0;
};

struct KeyRange {
    int key = 0;
    FrameRange frames;
};

// Times of day in milliseconds; a range whose end is before its start runs
// across midnight.
struct ClockRange {
    int from = 0;
    int to = 0;
    bool contains(int msOfDay) const
    {
        return from <= to ? msOfDay >= from && msOfDay <= to : msOfDay >= from || msOfDay <= to;
    }
};

struct KeyClockRange {
    int key = 0;
    ClockRange clock;
};

// What the user says about the capture, each overriding what the values show.
struct TruthOptions {
    QVector<FrameRange> quiet;         // only these frames are quiet
    QVector<KeyRange> touch;           // only these frames touch the key
    QVector<ClockRange> quietClock;    // the same by time stamp
    QVector<KeyClockRange> touchClock;
    // The engineer's list of touches: which drops are the touches of the
    // keys it names (found by the values near the named times), or that a
    // key was not touched.
    TouchList listed;
    // Frames a second when the capture has no time stamps, and where that
    // figure comes from: the user (--rate, the 帧率 field), the window's own
    // count while capturing, or nobody (then 50 is assumed).
    enum RateFrom { Given, Measured, Assumed };
    double rate = 50;
    RateFrom rateFrom = Assumed;
};

// A jump in the time stamps: a pause, or a stamp far from its neighbours.
// It is named, never folded into the rate.
struct TimeGap {
    qint64 frame = 0; // from 1: the first frame after the jump
    qint64 ms = 0;    // its stamp less the one before, negative when time runs back
};

// Lengths that tell a touch from noise, in seconds.
struct TruthTimes {
    static constexpr double kGuard = 0.05;     // landing or lift, either side of a touch's edge
    static constexpr double kMinTouch = 0.15;  // shorter dips are noise
    static constexpr double kMergeGap = 0.1;   // shorter rises inside a touch are noise
    static constexpr double kRestBlock = 0.2;   // the rest level is followed block by block
    static constexpr double kRestWindow = 2;    // either side of a block, for the rest level
    static constexpr double kFirstWindow = 15;  // the same for the first, rough look
    static constexpr double kEdgeMax = 1;       // a landing or lift slower than this is no finger
};

// How far a drop must lie below the rest level, in the key's noise sd
// (robust, over its quiet frames): below Enter the values have left the
// noise; a touch's held values lie ClearBy below, a drop between the two is
// unclear.
struct TruthLevels {
    static constexpr double kEnter = 3;
    static constexpr double kClearBy = 5;
};

struct TouchSpan {
    qint64 first = 0; // frames from 1: where the values cross into and out of the touched group
    qint64 last = 0;
    qint64 heldFirst = 0; // the frames that count as touched, landing and lift left out
    qint64 heldLast = -1;
    // The frames around the span whose values have left the quiet band: the
    // landing and the lift, never quiet whatever the clock says.
    qint64 awayFirst = 0;
    qint64 awayLast = -1;
    double depth = 0; // quiet level minus the held values' median, counts
};

// A drop that is neither clearly a touch nor clearly quiet, and why.
struct UnclearDrop {
    FrameRange frames;
    double depth = 0; // counts below the rest level, the drop's median
    QString why;
};

struct KeyTruth {
    bool named = false;   // the spans are the user's ranges
    bool listed = false;  // the spans are the drops the engineer's list names
    bool split = true;    // touches were found in the values
    QString noSplit;      // why none were
    double noise = 0;     // sd of the values about the rest level, counts a channel
    std::vector<TouchSpan> spans;
    std::vector<UnclearDrop> unclear; // neither quiet nor touched
};

struct Truth {
    double secondsPerFrame = 0.02;
    bool fromStamps = false; // secondsPerFrame from the time stamps
    TruthOptions::RateFrom rateFrom = TruthOptions::Assumed; // where a rate not from the stamps comes from
    std::vector<TimeGap> gaps; // jumps in the stamps, left out of the rate
    QString stampFault; // why stamps there are give no rate (stamprate.h); empty otherwise
    bool userQuiet = false;
    qint64 guardFrames = 1;
    std::vector<KeyTruth> keys;
    std::vector<bool> quiet;     // per frame: nobody touches any key
    std::vector<uint8_t> touched; // per frame, bit k: key k is held

    qint64 frames(double seconds) const;
};

// times: milliseconds of each frame's time stamp (any epoch, days counted
// on), or empty for a capture without stamps.
Truth findTruth(const TuneConfig &config, const ValueStore &values, const std::vector<qint64> &times,
                const TruthOptions &options);

} // namespace tuning
