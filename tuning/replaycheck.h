// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A replay held against the touches known from the values: per key the
// presses outside every touch, touches reported more than once or not at
// all, presses too short for a real touch, and frames where two keys were
// triggered together and the module reported neither.

#include "truth.h"

#include <vector>

namespace tuning {

struct CheckEvent {
    enum Kind { Outside, Repeated, Missed, Short, JointNone, MissedJoint };
    qint64 frame = 0; // from 1
    int key = 0;
    Kind kind = Outside;
};

struct KeyCheck {
    qint64 touches = 0;
    qint64 presses = 0;
    qint64 outside = 0;   // presses that meet no touch
    qint64 outsideQuiet = 0; // of them, those starting in a quiet frame
    qint64 repeated = 0;  // touches reported more than once
    qint64 missed = 0;    // touches not reported
    // Touches not reported while another key was held too: reliability
    // mode reports one key at a time, so these are the module's choice,
    // not a level's fault.
    qint64 missedJoint = 0;
    qint64 shortPresses = 0; // held fewer frames than the debounce takes to confirm one
    qint64 jointNone = 0; // frames triggered together with another key, none reported
    // Every touch reported once, no other press and none too short: what a
    // suggested level must give.
    bool pressesRight() const { return !outside && !repeated && !missed && !missedJoint && !shortPresses; }
    // And no frame where two keys were triggered and neither reported: what
    // verify passes.
    bool clean() const { return pressesRight() && !jointNone; }
};

struct ReplayCheck {
    static constexpr size_t kMaxEvents = 1000; // kept in frame order; the counts go on
    std::vector<KeyCheck> keys;
    std::vector<CheckEvent> events;
    qint64 eventCount = 0;
    bool clean() const;
};

// TouchResult after every stored frame, replayed by the module with config;
// false with a reason when the module does not start.
bool replayValues(const ValueStore &values, const TuneConfig &config, std::vector<uint8_t> *results, QString *error);

// Per key the presses against the touches alone (no joint frames): what a
// what-if replay needs, cheaper than checkReplay.
std::vector<KeyCheck> checkPresses(const TuneConfig &config, const std::vector<uint8_t> &results, const Truth &truth);

// results: TouchResult after each frame of values, replayed with config.
ReplayCheck checkReplay(const TuneConfig &config, const ValueStore &values, const std::vector<uint8_t> &results,
                        const Truth &truth);

} // namespace tuning
