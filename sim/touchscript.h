// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scripted touches: which key is pressed, from when to when, and how deep.

#include "common/result.h"

#include <string>
#include <vector>

namespace touchsim {

struct Touch
{
    int key = 0;        // 0 .. 7
    double start = 0;   // seconds after scanning starts
    double end = 0;     // seconds, > start
    int depth = -1;     // counts the values drop; -1: the default depth
    int waver = 0;      // light touch: counts it falls short of its depth at most
};

// A light touch wavers between its shallowest and its full depth once in
// this many seconds.
constexpr double kLightTouchPeriod = 0.5;

// A finite non-negative decimal number such as "1", "1.5" or ".5", with
// nothing else around it (no sign, exponent or spaces).
bool parseDecimal(const std::string &text, double *out);

// Parses "K@START-END", optionally followed by ":DEPTH" and then "~WAVER"
// for a light touch, e.g. "2@1.0-2.5" presses key 2 from 1.0 s to 2.5 s and
// "2@1.0-2.5:40~15" does so lightly, between 25 and 40 counts deep. The
// reason on bad text.
Result<std::string> parseTouch(const std::string &text, Touch *touch);

// How far the key is pressed at time t, from 0 (released) to 1 (fully
// pressed), with linear edges of `ramp` seconds inside the touch. The key
// is fully pressed at the middle of any touch that lasts longer than two
// ramps; a shorter one peaks lower.
double pressAt(const Touch &touch, double t, double ramp);

// Counts a touch falls short of its depth at time t (0 to touch.waver). A
// light touch lands at its shallowest, reaches its full depth half a
// kLightTouchPeriod later, and keeps wavering so while it lasts; a full
// touch never falls short.
double shortfallAt(const Touch &touch, double t);

// The script time of t: t itself, or t wrapped into [0, period) when the
// script repeats every `period` seconds (period > 0).
double scriptTime(double t, double period);

} // namespace touchsim
