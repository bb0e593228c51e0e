#include "simoptions.h"
#include "touchscript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace touchsim {

namespace {

bool toLong(const std::string &s, long lo, long hi, long *out)
{
    if (s.empty() || s.size() > 12)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    errno = 0;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    if (errno != 0 || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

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

// One option's name and value, as the handlers see them.
struct Arg {
    const std::string &name;
    const std::string &value;
    std::string *error;

    bool bad(const std::string &what) const
    {
        *error = "bad value '" + value + "' for " + name + ": " + what;
        return false;
    }
};

struct OptionEntry {
    const char *name;
    bool takesValue;
    // False with *arg.error set when the value is bad.
    bool (*apply)(const Arg &arg, ParseState *s);
};

// A whole number from lo to hi into *out, of whatever integer type the
// option is kept in.
template <typename T>
bool readLong(const Arg &arg, long lo, long hi, const char *expected, T *out)
{
    long l = 0;
    if (!toLong(arg.value, lo, hi, &l))
        return arg.bad(expected);
    *out = T(l);
    return true;
}

bool readDouble(const Arg &arg, double lo, double hi, const char *expected, double *out)
{
    return toDouble(arg.value, lo, hi, out) || arg.bad(expected);
}

// A decimal number that may be negative, such as "-1.5".
bool readSignedDouble(const Arg &arg, double limit, const char *expected, double *out)
{
    const bool negative = !arg.value.empty() && arg.value[0] == '-';
    double v = 0;
    if (!toDouble(arg.value.substr(negative ? 1 : 0), 0, limit, &v))
        return arg.bad(expected);
    *out = negative ? -v : v;
    return true;
}

// "A@B" into its two parts, false when there is no '@'.
bool splitAt(const std::string &text, char mark, std::string *left, std::string *right)
{
    const size_t at = text.find(mark);
    if (at == std::string::npos)
        return false;
    *left = text.substr(0, at);
    *right = text.substr(at + 1);
    return true;
}

// --interference AMPLITUDE@PERIOD
bool readInterference(const Arg &arg, FaultConfig *f)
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
    return true;
}

// --bursts RATE@SIZE[:FRAMES]
bool readBursts(const Arg &arg, FaultConfig *f)
{
    const char *expected = "expected RATE@SIZE[:FRAMES]: bursts a second up to 1000, 0 to 65535 counts, "
                           "1 to 1000 frames (e.g. 0.2@150)";
    std::string rate, rest, size, frames = "3";
    double r = 0;
    long sz = 0, n = 0;
    if (!splitAt(arg.value, '@', &rate, &rest))
        return arg.bad(expected);
    if (!splitAt(rest, ':', &size, &frames))
        size = rest;
    if (!toDouble(rate, 0, 1000, &r) || !toLong(size, 0, 65535, &sz) || !toLong(frames, 1, 1000, &n))
        return arg.bad(expected);
    f->burstRate = r;
    f->burstSize = int(sz);
    f->burstFrames = int(n);
    return true;
}

bool readPath(const Arg &arg, std::string *out)
{
    if (arg.value.empty())
        return arg.bad("expected a path");
    *out = arg.value;
    return true;
}

const OptionEntry kOptions[] = {
    {"--keys", true, [](const Arg &a, ParseState *s) {
         return readLong(a, 1, 8, "expected 1 to 8", &s->o.model.keys);
     }},
    {"--mode", true, [](const Arg &a, ParseState *s) {
         if (a.value == "reliability")
             s->o.model.fourFrequencies = true;
         else if (a.value == "sensitivity")
             s->o.model.fourFrequencies = false;
         else
             return a.bad("expected reliability or sensitivity");
         return true;
     }},
    {"--rate", true, [](const Arg &a, ParseState *s) {
         return readDouble(a, 0.1, 10000, "expected frames per second from 0.1 to 10000", &s->o.frameRate);
     }},
    {"--baud", true, [](const Arg &a, ParseState *s) {
         return readLong(a, 300, 12000000, "expected a baud rate from 300 to 12000000", &s->o.baud);
     }},
    {"--noise", true, [](const Arg &a, ParseState *s) {
         return readLong(a, 0, 1000, "expected 0 to 1000 counts", &s->o.model.noise);
     }},
    {"--depth", true, [](const Arg &a, ParseState *s) {
         return readLong(a, 0, 65535, "expected 0 to 65535 counts", &s->o.model.depth);
     }},
    {"--rest", true, [](const Arg &a, ParseState *s) {
         return readLong(a, 0, 1000, "expected 0 to 1000 counts", &s->o.model.restOffset);
     }},
    {"--spread", true, [](const Arg &a, ParseState *s) {
         return readLong(a, 0, 100, "expected 0 to 100 counts", &s->o.model.keySpread);
     }},
    {"--ramp", true, [](const Arg &a, ParseState *s) {
         return readDouble(a, 0, 10, "expected 0 to 10 seconds", &s->o.model.ramp);
     }},
    {"--touch", true, [](const Arg &a, ParseState *s) {
         Touch t;
         if (!parseTouch(a.value, &t, a.error))
             return false;
         s->o.model.touches.push_back(t);
         return true;
     }},
    {"--loop", true, [](const Arg &a, ParseState *s) {
         double d = 0;
         if (!toDouble(a.value, 0, 1e6, &d) || d <= 0)
             return a.bad("expected a period in seconds above 0");
         s->o.model.loopPeriod = d;
         return true;
     }},
    {"--drift", true, [](const Arg &a, ParseState *s) {
         return readSignedDouble(a, 1000, "expected counts a minute from -1000 to 1000", &s->o.model.faults.drift);
     }},
    {"--interference", true, [](const Arg &a, ParseState *s) { return readInterference(a, &s->o.model.faults); }},
    {"--bursts", true, [](const Arg &a, ParseState *s) { return readBursts(a, &s->o.model.faults); }},
    {"--seed", true, [](const Arg &a, ParseState *s) {
         return readLong(a, 0, 4294967295L, "expected 0 to 4294967295", &s->o.model.seed);
     }},
    {"--debounce", true, [](const Arg &a, ParseState *s) {
         return readLong(a, 0, 255, "expected 0 to 255", &s->o.debounce);
     }},
    {"--frames", true, [](const Arg &a, ParseState *s) {
         return readLong(a, 0, 1000000000L, "expected a frame count, 0 for no limit", &s->o.frames);
     }},
    {"--device", true, [](const Arg &a, ParseState *s) {
         if (!readPath(a, &s->o.device))
             return false;
         s->deviceGiven = true;
         return true;
     }},
    {"--record", true, [](const Arg &a, ParseState *s) { return readPath(a, &s->o.record); }},
    {"--fast", false, [](const Arg &, ParseState *s) {
         s->o.fast = true;
         return true;
     }},
    {"--no-wait", false, [](const Arg &, ParseState *s) {
         s->noWait = true;
         return true;
     }},
};

const OptionEntry *findOption(const std::string &name)
{
    for (const OptionEntry &entry : kOptions)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

// Every touch must name a key that is scanned, and a light touch of the
// default depth must not waver more than that depth.
bool touchesFit(const KeyModelConfig &model, std::string *error)
{
    for (const Touch &t : model.touches) {
        std::ostringstream s;
        if (t.key >= model.keys)
            s << "touch of key " << t.key << " but only keys 0 to " << model.keys - 1 << " exist (see --keys)";
        else if (t.depth < 0 && t.waver > model.depth)
            s << "light touch of key " << t.key << " wavers " << t.waver << " counts but is only " << model.depth
              << " deep (see --depth)";
        if (!s.str().empty()) {
            *error = s.str();
            return false;
        }
    }
    return true;
}

} // namespace

ParseResult parseOptions(const std::vector<std::string> &args, SimOptions *options, std::string *error)
{
    ParseState state;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        const size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        if (name == "-h" || name == "--help")
            return ParseResult::Help;
        const OptionEntry *option = findOption(name);
        if (!option) {
            *error = !name.empty() && name[0] == '-' ? "unknown option " + name + " (see --help)"
                                                     : "unexpected argument '" + name + "' (see --help)";
            return ParseResult::Error;
        }
        if (option->takesValue && !hasValue) {
            if (i + 1 >= args.size()) {
                *error = "option " + name + " needs a value";
                return ParseResult::Error;
            }
            value = args[++i];
        } else if (!option->takesValue && hasValue) {
            *error = "option " + name + " takes no value";
            return ParseResult::Error;
        }
        if (!option->apply(Arg{name, value, error}, &state))
            return ParseResult::Error;
    }
    if (!touchesFit(state.o.model, error))
        return ParseResult::Error;
    state.o.waitReader = !state.deviceGiven && !state.noWait;
    *options = state.o;
    return ParseResult::Run;
}

std::string helpText(const std::string &program)
{
    std::ostringstream s;
    s << "Usage: " << program << " [OPTION]...\n"
      << "Simulated touch board: runs the touch module against a simulated TSC and\n"
         "streams its debug frames (UART1) to a serial port for Palvitra.\n"
         "\n"
         "By default it creates a pseudo-terminal, prints \"port: PATH\" on the first\n"
         "line of its output, waits until a program opens PATH, and then scans for\n"
         "ever. Each change of the module's TouchResult is printed as\n"
         "\"t=SECONDS TouchResult=0xHH\" (board time since scanning started).\n"
         "\n"
         "Board and module:\n"
         "  --keys N             keys scanned, 1 to 8 (default 4)\n"
         "  --mode MODE          reliability: four frequencies per frame, 4 values a\n"
         "                       key in the debug frame; sensitivity: one frequency,\n"
         "                       1 value a key (default reliability)\n"
         "  --debounce N         scans in a row a key must be triggered before its\n"
         "                       TouchResult bit is set (default 3)\n"
         "  --rate FPS           scan frames per second (default 50); a rate the\n"
         "                       baud rate cannot carry is slowed down to what it can\n"
         "  --baud RATE          debug UART baud rate (default 115200); output is\n"
         "                       paced at 10 bit times a byte\n"
         "\n"
         "Key model (raw counts):\n"
         "  --rest N             rest level below each reference level (default 5)\n"
         "  --spread N           each further key rests N lower (default 2)\n"
         "  --noise N            values jitter by up to +/-N (default 4)\n"
         "  --depth N            a touch lowers all of a key's values by N (default 60)\n"
         "  --ramp SECONDS       time a finger takes to land or lift (default 0.04)\n"
         "  --touch K@S-E[:D][~W]\n"
         "                       press key K from S to E seconds, optionally D deep;\n"
         "                       repeat the option for more touches (e.g. 2@1.0-2.5);\n"
         "                       ~W makes it a light touch, a finger that does not\n"
         "                       land fully: it lands W counts short of its depth,\n"
         "                       reaches the full depth 0.25 s later and wavers so,\n"
         "                       a cycle every 0.5 s (e.g. 2@1.0-2.5:40~15 wavers\n"
         "                       between 25 and 40 counts deep)\n"
         "  --loop SECONDS       repeat the touch script with this period\n"
         "  --seed N             noise seed (default 1)\n"
         "\n"
         "Faults of real boards (none by default; they add to the noise above,\n"
         "which stays the same for the same seed):\n"
         "  --drift C            the rest level moves C counts a minute, C < 0 down\n"
         "                       towards a touch (e.g. -2); touched values move with\n"
         "                       it\n"
         "  --interference A@P   a sine of A counts amplitude (2A peak to peak) and a\n"
         "                       period of P seconds on all values (e.g. 10@0.2)\n"
         "  --bursts R@S[:N]     bursts of large noise at random times, R a second on\n"
         "                       average: for N scan frames (default 3) all values\n"
         "                       jitter by up to +/-S counts more (e.g. 0.2@150);\n"
         "                       bursts follow from the seed\n"
         "\n"
         "Output:\n"
         "  --device PATH        write to this existing serial device or file instead\n"
         "                       of a new pseudo-terminal (a tty is set raw, 8N1)\n"
         "  --no-wait            pseudo-terminal: start at once, without waiting for\n"
         "                       a reader\n"
         "  --fast               no pacing: send as fast as the reader takes it\n"
         "  --frames N           stop after N scan frames (default 0: never)\n"
         "  --record FILE        write one line per debug frame sent: frame number,\n"
         "                       board time, TouchResult after it, then the values\n"
         "                       the frame carries\n"
         "  -h, --help           show this help and exit\n"
         "\n"
         "While no program has the pseudo-terminal open, the board keeps scanning and\n"
         "its bytes are dropped, as on a serial line nobody listens to; when a reader\n"
         "opens it again it receives from the next frame on. With --frames, after the\n"
         "last frame the simulator keeps the pseudo-terminal open until the reader\n"
         "closes it, so that no byte is lost with the port. SIGINT and SIGTERM end it\n"
         "cleanly.\n"
         "\n"
         "Exit status: 0 when done or stopped by a signal, 1 when the module fails to\n"
         "start or the output fails, 2 on bad options.\n";
    return s.str();
}

} // namespace touchsim
