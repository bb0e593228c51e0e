// SPDX-License-Identifier: GPL-3.0-or-later
#include "touchscript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace touchsim {

namespace {

// A whole decimal number, nothing else.
bool parseInt(const std::string &s, int *out)
{
    // Nine digits at most keeps the value within a 32-bit int, so atoi cannot overflow. A sign is
    // refused too, which is why callers check only an upper bound.
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    *out = std::atoi(s.c_str());
    return true;
}

// Takes "<mark>COUNT" off the end of *span into *count when the mark is
// there; false when what follows it is not a whole number up to 65535.
bool takeCount(std::string *span, char mark, int *count)
{
    const size_t at = span->find(mark);
    // Without the mark *count keeps the caller's default, so an omitted depth stays -1 and an
    // omitted waver 0.
    if (at == std::string::npos)
        return true;
    if (!parseInt(span->substr(at + 1), count) || *count > 65535)
        return false;
    // Leaves the rest for the next call: "1.0-2.5:40~15" becomes "1.0-2.5:40", then "1.0-2.5".
    span->erase(at);
    return true;
}

} // namespace

bool parseDecimal(const std::string &s, double *out)
{
    if (s.empty())
        return false;
    // strtod alone would also take leading spaces, signs, exponents, hex and "inf".
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.'))
            return false;
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The end check catches text that strtod reads only in part, such as "1.2.3", or not at all,
    // such as ".".
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

Result<std::string> parseTouch(const std::string &text, Touch *touch)
{
    const auto fail = [&](const std::string &why) {
        return Result<std::string>::failure("bad touch '" + text + "': " + why +
                                            " (expected KEY@START-END[:DEPTH][~WAVER], e.g. 2@1.0-2.5)");
    };
    const size_t at = text.find('@');
    if (at == std::string::npos)
        return fail("no '@'");
    // Filled in locally, so *touch is untouched when parsing fails.
    Touch t;
    if (!parseInt(text.substr(0, at), &t.key))
        return fail("the key is not a number");
    if (t.key > 7)
        return fail("the key must be 0 to 7");

    std::string span = text.substr(at + 1);
    // The light touch's waver comes last, after the depth.
    if (!takeCount(&span, '~', &t.waver))
        return fail("the waver must be a whole number up to 65535");
    if (!takeCount(&span, ':', &t.depth))
        return fail("the depth must be a whole number up to 65535");
    // With no depth in the text (-1) there is nothing to compare with yet, so any waver passes
    // here. ":40~40" is accepted, ":40~41" is not.
    if (t.depth >= 0 && t.waver > t.depth)
        return fail("a light touch cannot waver more than its depth");
    const size_t dash = span.find('-');
    if (dash == std::string::npos)
        return fail("no '-' between start and end");
    if (!parseDecimal(span.substr(0, dash), &t.start))
        return fail("the start is not a number of seconds");
    if (!parseDecimal(span.substr(dash + 1), &t.end))
        return fail("the end is not a number of seconds");
    if (!(t.end > t.start))
        return fail("the end must come after the start");
    *touch = t;
    return Result<std::string>::success();
}

double pressAt(const Touch &touch, double t, double ramp)
{
    if (t < touch.start || t >= touch.end)
        return 0.0;
    // Also keeps a zero ramp out of the divisions below.
    if (ramp <= 0)
        return 1.0;
    const double in = (t - touch.start) / ramp;
    const double out = (touch.end - t) / ramp;
    // The nearer edge decides. For a touch from 1.0 to 1.3 s with a 0.2 s ramp, t = 1.05 gives
    // min(0.25, 1.25) = 0.25, and the peak at 1.15 is 0.75.
    return std::min(1.0, std::min(in, out));
}

double shortfallAt(const Touch &touch, double t)
{
    if (touch.waver <= 0)
        return 0.0;
    const double phase = 2 * 3.14159265358979323846 * (t - touch.start) / kLightTouchPeriod;
    // The cosine is 1 at the start and -1 half a period on: a waver of 15 gives 15 at the start,
    // 7.5 after 0.125 s and 0 after 0.25 s.
    return touch.waver * (1 + std::cos(phase)) / 2;
}

double scriptTime(double t, double period)
{
    if (period <= 0)
        return t;
    // 7.5 s with a period of 6 gives 1.5. fmod keeps the sign of t, so the result lies in [0,
    // period) only for t >= 0.
    return std::fmod(t, period);
}

} // namespace touchsim
