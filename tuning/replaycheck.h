// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A replay held against the touches known from the values: per key the
// presses outside every touch, presses held on through quiet frames (a
// stuck key), touches reported more than once or not at all, presses too
// short for a real touch, frames where two keys were triggered together and
// the decision kept neither, and the reports of other keys this key's
// activity broke. Each count follows the decision rule of the mode in use.

#include "truth.h"

#include <vector>

namespace tuning {

struct CheckEvent {
    enum Kind { Outside, Repeated, Missed, Short, JointNone, MissedJoint, Stuck, BrokeOther, MissedAlone, CutOther };
    qint64 frame = 0; // from 1
    int key = 0;      // the key whose values caused it
    Kind kind = Outside;
    // The other key involved: triggered with it (JointNone), held with it
    // (MissedJoint), whose report it took away (BrokeOther: reported
    // again, CutOther: its press cut short); -1 when none.
    int other = -1;
    qint64 last = 0; // Stuck: the press's last frame
};

struct KeyCheck {
    qint64 touches = 0;
    qint64 presses = 0;
    qint64 outside = 0;   // presses that meet no touch, or are held on through quiet frames
    qint64 outsideQuiet = 0; // of them, those starting in a quiet frame
    qint64 stuck = 0;     // of them, presses held on through frames quiet for this key
    qint64 repeated = 0;  // touches reported more than once by this key's own values
    qint64 missed = 0;    // touches not reported
    // Touches not reported while another key was held too: reliability
    // mode reports one key at a time, so these are the module's choice,
    // not a level's fault.
    qint64 missedJoint = 0;
    // Touches of keys 4-7 not reported while none of keys 0-3 was touched:
    // the decision clears the whole word when its low four bits are 0.
    qint64 missedAlone = 0;
    qint64 shortPresses = 0; // held fewer frames than the debounce takes to confirm one
    // Frames this key was triggered with another and the decision kept
    // none: only reliability mode's one-key rule (or keys 4-7 alone) does.
    qint64 jointNone = 0;
    // Other keys' reports this key broke, triggered outside its touches
    // while they were held: it took their report away (its debounce count,
    // or the one-key rule), cutting a press short or making a touch
    // reported again; they are this key's fault, not theirs.
    qint64 brokeOther = 0;
    // Presses during a drop neither clearly a touch nor quiet: not called
    // false, nor right.
    qint64 unclear = 0;
    // Every touch reported once, no other press and none too short: what a
    // suggested level must give.
    bool pressesRight() const
    {
        return !outside && !repeated && !missed && !missedJoint && !missedAlone && !shortPresses && !brokeOther
            && !unclear;
    }
    // And no frame where two keys were triggered and neither reported: what
    // verify passes.
    bool clean() const { return pressesRight() && !jointNone; }
};

struct ReplayCheck {
    static constexpr size_t kMaxEvents = 1000; // kept in frame order; the counts go on
    std::vector<KeyCheck> keys;
    std::vector<CheckEvent> events;
    qint64 eventCount = 0;
    // Frames (not keys) with two or more keys triggered and none kept.
    qint64 jointNoneFrames = 0;
    bool clean() const;
};

// The frames in which a press of key still belongs to one of its touches,
// one range a touch in order: from the landing to the lift, the debounce
// and its release after it.
std::vector<FrameRange> pressWindows(const TuneConfig &config, const Truth &truth, int key);
// Frames of a press outside every such range that make it a stuck key
// rather than a landing or a lift read late.
qint64 stuckFrames(const Truth &truth);

// TouchResult after every stored frame, replayed by the module with config,
// and, when triggered is given, the decision's trigger word
// (Cap_Finger_Trigger_state) of each frame; fails with a reason when the
// module does not start.
Result<QString> replayValues(const ValueStore &values, const TuneConfig &config, std::vector<uint8_t> *results,
                             std::vector<uint8_t> *triggered = nullptr);

// Per key the presses against the touches alone (no joint frames): what a
// what-if replay needs, cheaper than checkReplay. triggered: the trigger
// words of the replay, or empty (then no report is put down to another key).
std::vector<KeyCheck> checkPresses(const TuneConfig &config, const ValueStore &values,
                                   const std::vector<uint8_t> &results, const std::vector<uint8_t> &triggered,
                                   const Truth &truth);

// results: TouchResult after each frame of values, replayed with config;
// triggered: the decision's trigger words, or empty when not kept.
ReplayCheck checkReplay(const TuneConfig &config, const ValueStore &values, const std::vector<uint8_t> &results,
                        const Truth &truth, const std::vector<uint8_t> &triggered = {});

} // namespace tuning
