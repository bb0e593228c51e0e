// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A replay checked against the known touches, in words: the per-key line of
// the replay summary, each failing event, and verify's one-line verdict.

#include "figurestext.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tuning {

// "7 touches: 0 outside them, 0 reported more than once, ...".
QString keyCheckText(const KeyCheck &check);

// "frame 1234, 22:03:11.250, key 2: press outside every touch".
QString eventText(const Analysis &a, const CheckEvent &event);

// The keys whose quiet values reach the trigger level within a.holdMinutes
// of the capture's end at their measured drift.
std::vector<int> keysOutOfMargin(const Analysis &a);

// verify's verdict: PASS when the replay with the given configuration is
// clean and no key runs out of margin within a.holdMinutes.
bool verdictPasses(const Analysis &a);

// verify's verdict in words: the PASS or FAIL line, then on FAIL one line
// per key out of margin and per failing event.
QStringList verdictLines(const Analysis &a);

// What the module as configured cannot do, once per key, each with what to
// change: a key resting at or below its trigger level, or far above its
// reference ("key 0 rests 779 counts below its reference 1400 (touch
// difference 30): every frame reads as pressed; is --ths or the scan
// frequency right?"), and keys 4-7 of a board of more than four keys,
// reported only while one of keys 0-3 is triggered. give names how the
// user sets the levels (the options, or the window's fields).
struct ConfigNote {
    int key = 0;
    QString text;
};
std::vector<ConfigNote> configurationNotes(const Analysis &a);
QStringList configurationLines(const Analysis &a);

// The configuration lines of the suggested differences, as stats --header
// writes them: above a key's difference that is no clean suggestion (its
// replay fails, or it was never replayed clean), a comment saying so.
QStringList suggestedHeaderLines(const Analysis &a);

} // namespace tuning
