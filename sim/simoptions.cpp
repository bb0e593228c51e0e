// SPDX-License-Identifier: GPL-3.0-or-later
#include "simoptions.h"
#include "touchscript.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace touchsim {

namespace {

// Turns the command line into a SimOptions, or into a one-line reason why it cannot. parseOptions
// walks the arguments, finds each name in kOptions and calls that entry's handler, which checks
// the value, often through one of the small readers here, and stores it in a shared ParseState.
// Checks that involve several options wait until the walk is over, so the options may come in any
// order. The caller's SimOptions is written on success or on a help request, and stays as it was
// on a failure.
bool toLong(const std::string &s, long lo, long hi, long *out)
{
    if (s.empty() || s.size() > 12)
        return false;
    // strtol would accept leading blanks, a sign and trailing text, so "-5" and "1.5" have to be
    // stopped here.
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    // strtol sets errno on overflow but does not clear it on success, so an older error would look
    // like a bad number.
    errno = 0;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    if (errno != 0 || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Both limits are inclusive; a caller that needs a value strictly above 0 tests that itself, as
// readInterference and --loop do.
bool toDouble(const std::string &s, double lo, double hi, double *out)
{
    double v = 0;
    if (!parseDecimal(s, &v) || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}


// The options as they are parsed, and what --device and --no-wait decide
// together once all are read.
struct ParseState {
    SimOptions o;
    bool deviceGiven = false;
    bool noWait = false;
};

using Outcome = Result<std::string>;

// One option's name and value, as the handlers see them.
struct Arg {
    // References to strings in parseOptions, which outlive the handler call; a handler copies what
    // it wants to keep.
    const std::string &name;
    const std::string &value;

    Outcome bad(const std::string &what) const
    {
        return Outcome::failure("bad value '" + value + "' for " + name + ": " + what);
    }
};

struct OptionEntry {
    const char *name;
    bool takesValue;
    // The reason when the value is bad.
    Outcome (*apply)(const Arg &arg, ParseState *s);
};

// A whole number from lo to hi into *out, of whatever integer type the
// option is kept in.
template <typename T>
Outcome readLong(const Arg &arg, long lo, long hi, const char *expected, T *out)
{
    // T may be narrower than long, so lo and hi must fit T for the cast below to keep the number.
    long l = 0;
    if (!toLong(arg.value, lo, hi, &l))
        return arg.bad(expected);
    *out = T(l);
    return Outcome::success();
}

Outcome readDouble(const Arg &arg, double lo, double hi, const char *expected, double *out)
{
    if (!toDouble(arg.value, lo, hi, out))
        return arg.bad(expected);
    return Outcome::success();
}

// A decimal number that may be negative, such as "-1.5".
Outcome readSignedDouble(const Arg &arg, double limit, const char *expected, double *out)
{
    // One minus is taken off and the rest is read from 0 to limit: "-2.5" gives 2.5, then -2.5. In
    // "--2" a minus is left over and the value is refused.
    const bool negative = !arg.value.empty() && arg.value[0] == '-';
    double v = 0;
    if (!toDouble(arg.value.substr(negative ? 1 : 0), 0, limit, &v))
        return arg.bad(expected);
    *out = negative ? -v : v;
    return Outcome::success();
}

// TEXT split at the first `mark` into what comes before and after it; false
// when the mark is missing.
bool splitAt(const std::string &text, char mark, std::string *left, std::string *right)
{
    const size_t at = text.find(mark);
    // Neither output is touched when the mark is missing; readBursts relies on that to keep its
    // default frame count.
    if (at == std::string::npos)
        return false;
    *left = text.substr(0, at);
    *right = text.substr(at + 1);
    return true;
}

// --interference AMPLITUDE@PERIOD
Outcome readInterference(const Arg &arg, FaultConfig *f)
{
    const char *expected = "expected AMPLITUDE@PERIOD, 0 to 1000 counts and a period in seconds above 0 (e.g. 10@0.2)";
    std::string amplitude, period;
    long a = 0;
    double p = 0;
    if (!splitAt(arg.value, '@', &amplitude, &period) || !toLong(amplitude, 0, 1000, &a) ||
        !toDouble(period, 0, 1e6, &p) || p <= 0)
        return arg.bad(expected);
    f->interference = int(a);
    f->interferencePeriod = p;
    return Outcome::success();
}

// --bursts RATE@SIZE[:FRAMES]
Outcome readBursts(const Arg &arg, FaultConfig *f)
{
    const char *expected = "expected RATE@SIZE[:FRAMES]: bursts a second up to 1000, 0 to 65535 counts, "
                           "1 to 1000 frames (e.g. 0.2@150)";
    std::string rate, rest, size, frames = "3";
    double r = 0;
    long sz = 0, n = 0;
    if (!splitAt(arg.value, '@', &rate, &rest))
        return arg.bad(expected);
    // "0.2@150:8" gives size 150 and frames 8. Without a colon, rest is the whole size and frames
    // stays "3"; with "150:" frames becomes empty and toLong refuses it.
    if (!splitAt(rest, ':', &size, &frames))
        size = rest;
    if (!toDouble(rate, 0, 1000, &r) || !toLong(size, 0, 65535, &sz) || !toLong(frames, 1, 1000, &n))
        return arg.bad(expected);
    // The fields are set after the three parts have passed, so a bad value leaves no half-filled
    // burst.
    f->burstRate = r;
    f->burstSize = int(sz);
    f->burstFrames = int(n);
    return Outcome::success();
}

// --fault-keys K,K,...
Outcome readKeyList(const Arg &arg, uint8_t *mask)
{
    // Bit k stands for key k: "3,1" gives 8 | 2 = 0x0A. A key named twice sets the same bit again.
    uint8_t m = 0;
    std::istringstream in(arg.value);
    std::string key;
    while (std::getline(in, key, ',')) {
        long k = 0;
        if (!toLong(key, 0, 7, &k))
            return arg.bad("expected keys 0 to 7 separated by commas (e.g. 0,2)");
        m = uint8_t(m | (1u << k));
    }
    // getline yields no empty item after a final comma, so "1," is caught here. An empty value
    // leaves m at 0, and testing that first keeps back() from being called on an empty string.
    if (m == 0 || arg.value.back() == ',')
        return arg.bad("expected keys 0 to 7 separated by commas (e.g. 0,2)");
    *mask = m;
    return Outcome::success();
}

Outcome readPath(const Arg &arg, std::string *out)
{
    if (arg.value.empty())
        return arg.bad("expected a path");
    *out = arg.value;
    return Outcome::success();
}

// The lambdas capture nothing, so they convert to plain function pointers. A repeated option
// overwrites its earlier value, except --touch, which adds to a list.
const OptionEntry kOptions[] = {
    {"--keys", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readLong(a, 1, 8, "expected 1 to 8", &s->o.model.keys);
     }},
    {"--mode", true, [](const Arg &a, ParseState *s) -> Outcome {
         if (a.value == "reliability")
             s->o.model.fourFrequencies = true;
         else if (a.value == "sensitivity")
             s->o.model.fourFrequencies = false;
         else
             return a.bad("expected reliability or sensitivity");
         return Outcome::success();
     }},
    {"--rate", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readDouble(a, 0.1, 10000, "expected frames per second from 0.1 to 10000", &s->o.frameRate);
     }},
    {"--baud", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readLong(a, 300, 12000000, "expected a baud rate from 300 to 12000000", &s->o.baud);
     }},
    {"--noise", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readLong(a, 0, 1000, "expected 0 to 1000 counts", &s->o.model.noise);
     }},
    {"--depth", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readLong(a, 0, 65535, "expected 0 to 65535 counts", &s->o.model.depth);
     }},
    {"--rest", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readLong(a, 0, 1000, "expected 0 to 1000 counts", &s->o.model.restOffset);
     }},
    {"--spread", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readLong(a, 0, 100, "expected 0 to 100 counts", &s->o.model.keySpread);
     }},
    {"--ramp", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readDouble(a, 0, 10, "expected 0 to 10 seconds", &s->o.model.ramp);
     }},
    {"--touch", true, [](const Arg &a, ParseState *s) -> Outcome {
         Touch t;
         // parseTouch words its own reason, which is passed on unchanged. Whether the key is
         // scanned is left to fitsScannedKeys, as --keys may still follow.
         if (auto parsed = parseTouch(a.value, &t); !parsed)
             return parsed;
         s->o.model.touches.push_back(t);
         return Outcome::success();
     }},
    {"--loop", true, [](const Arg &a, ParseState *s) -> Outcome {
         double d = 0;
         // The range includes 0, but scriptTime takes a period of 0 as no loop, so 0 is refused as
         // a value.
         if (!toDouble(a.value, 0, 1e6, &d) || d <= 0)
             return a.bad("expected a period in seconds above 0");
         s->o.model.loopPeriod = d;
         return Outcome::success();
     }},
    {"--drift", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readSignedDouble(a, 1000, "expected counts a minute from -1000 to 1000", &s->o.model.faults.drift);
     }},
    {"--interference", true, [](const Arg &a, ParseState *s) -> Outcome { return readInterference(a, &s->o.model.faults); }},
    {"--bursts", true, [](const Arg &a, ParseState *s) -> Outcome { return readBursts(a, &s->o.model.faults); }},
    {"--fault-keys", true, [](const Arg &a, ParseState *s) -> Outcome { return readKeyList(a, &s->o.model.faults.keys); }},
    {"--seed", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readLong(a, 0, 4294967295L, "expected 0 to 4294967295", &s->o.model.seed);
     }},
    {"--debounce", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readLong(a, 0, 255, "expected 0 to 255", &s->o.debounce);
     }},
    {"--frames", true, [](const Arg &a, ParseState *s) -> Outcome {
         return readLong(a, 0, 1000000000L, "expected a frame count, 0 for no limit", &s->o.frames);
     }},
    {"--device", true, [](const Arg &a, ParseState *s) -> Outcome {
         if (auto read = readPath(a, &s->o.device); !read)
             return read;
         s->deviceGiven = true;
         return Outcome::success();
     }},
    {"--record", true, [](const Arg &a, ParseState *s) -> Outcome { return readPath(a, &s->o.record); }},
    {"--capture", true, [](const Arg &a, ParseState *s) -> Outcome { return readPath(a, &s->o.capture); }},
    {"--capture-start", true, [](const Arg &a, ParseState *s) -> Outcome {
         int y, mo, d, h, mi, sec;
         char tail = 0;
         // The final %c catches leftovers: sscanf returns 6 when the text ends after the seconds
         // and 7 when another character follows. The range tests come after that count, so they
         // never read a number that was not filled in.
         if (std::sscanf(a.value.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &sec, &tail) != 6 ||
             mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59)
             return a.bad("expected a date and time \"YYYY-MM-DD hh:mm:ss\"");
         s->o.captureStart = a.value;
         return Outcome::success();
     }},
    {"--fast", false, [](const Arg &, ParseState *s) -> Outcome {
         s->o.fast = true;
         return Outcome::success();
     }},
    {"--no-wait", false, [](const Arg &, ParseState *s) -> Outcome {
         s->noWait = true;
         return Outcome::success();
     }},
    {"--hold-port", false, [](const Arg &, ParseState *s) -> Outcome {
         s->o.holdPort = true;
         return Outcome::success();
     }},
};

const OptionEntry *findOption(const std::string &name)
{
    for (const OptionEntry &entry : kOptions)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

// Touches and faults must name keys that are scanned, and a light touch of
// the default depth must not waver more than that depth.
Outcome fitsScannedKeys(const KeyModelConfig &model)
{
    for (const Touch &t : model.touches) {
        // A negative t.depth means the touch takes model.depth, so its waver is judged here: 61
        // against 60 fails, 60 passes. The stream stays empty when the touch fits.
        std::ostringstream s;
        if (t.key >= model.keys)
            s << "touch of key " << t.key << " but only keys 0 to " << model.keys - 1 << " exist (see --keys)";
        else if (t.depth < 0 && t.waver > model.depth)
            s << "light touch of key " << t.key << " wavers " << t.waver << " counts but is only " << model.depth
              << " deep (see --depth)";
        if (!s.str().empty())
            return Outcome::failure(s.str());
    }
    // Shifting out the scanned keys leaves the bits of the others: keys 0 and 2 give mask 5, and
    // with two keys 5 >> 2 = 1 is an error. 0xFF is let through, as it is also the mask when no
    // --fault-keys was given.
    if (model.faults.keys != 0xFF && (model.faults.keys >> model.keys) != 0)
        return Outcome::failure("fault on a key that is not scanned: only keys 0 to " +
                                std::to_string(model.keys - 1) + " exist (see --keys)");
    return Outcome::success();
}

} // namespace

Outcome parseOptions(const std::vector<std::string> &args, SimOptions *options)
{
    ParseState state;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        const size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            // The value is cut out before name is shortened, since eq is a position in the whole
            // argument.
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Help drops what was read before and stops the walk, so later arguments are not checked.
        // An error in an earlier argument has already been returned by then.
        if (name == "-h" || name == "--help") {
            *options = SimOptions();
            options->help = true;
            return Outcome::success();
        }
        const OptionEntry *option = findOption(name);
        if (!option)
            return Outcome::failure(!name.empty() && name[0] == '-' ? "unknown option " + name + " (see --help)"
                                                                    : "unexpected argument '" + name + "' (see --help)");
        // The next argument is taken as the value whatever it looks like, which is how "--drift
        // -2.5" works; ++i keeps it from being read as an option.
        if (option->takesValue && !hasValue) {
            if (i + 1 >= args.size())
                return Outcome::failure("option " + name + " needs a value");
            value = args[++i];
        } else if (!option->takesValue && hasValue) {
            return Outcome::failure("option " + name + " takes no value");
        }
        if (const Outcome applied = option->apply(Arg{name, value}, &state); !applied)
            return applied;
    }
    // A capture needs an end, so frames = 0, which means no limit, is refused. When both
    // conditions are broken, the reason given is the one about --device.
    if (!state.o.capture.empty() && (state.o.frames == 0 || state.deviceGiven))
        return Outcome::failure(state.deviceGiven ? "--capture writes a file instead of --device; give one of them"
                                                  : "--capture needs --frames: how many frames the file holds");
    if (const Outcome fits = fitsScannedKeys(state.o.model); !fits)
        return fits;
    state.o.waitReader = !state.deviceGiven && !state.noWait;
    *options = state.o;
    return Outcome::success();
}

} // namespace touchsim
