#pragma once
// Scripted touches: which key is pressed, from when to when, and how deep.

#include <string>
#include <vector>

namespace touchsim {

struct Touch
{
    int key = 0;        // 0 .. 7
    double start = 0;   // seconds after scanning starts
    double end = 0;     // seconds, > start
    int depth = -1;     // counts the values drop; -1: the default depth
};

// A finite non-negative decimal number such as "1", "1.5" or ".5", with
// nothing else around it (no sign, exponent or spaces).
bool parseDecimal(const std::string &text, double *out);

// Parses "K@START-END" or "K@START-END:DEPTH", e.g. "2@1.0-2.5" presses
// key 2 from 1.0 s to 2.5 s. False with a reason in *error on bad text.
bool parseTouch(const std::string &text, Touch *touch, std::string *error);

// How far the key is pressed at time t, from 0 (released) to 1 (fully
// pressed), with linear edges of `ramp` seconds inside the touch. The key
// is fully pressed at the middle of any touch that lasts longer than two
// ramps; a shorter one peaks lower.
double pressAt(const Touch &touch, double t, double ramp);

// The script time of t: t itself, or t wrapped into [0, period) when the
// script repeats every `period` seconds (period > 0).
double scriptTime(double t, double period);

} // namespace touchsim
