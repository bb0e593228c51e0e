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

} // namespace

ParseResult parseOptions(const std::vector<std::string> &args, SimOptions *options, std::string *error)
{
    SimOptions o;
    bool deviceGiven = false;
    bool noWait = false;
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
        const auto takeValue = [&]() {
            if (hasValue)
                return true;
            if (i + 1 >= args.size()) {
                *error = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        const auto bad = [&](const std::string &what) {
            *error = "bad value '" + value + "' for " + name + ": " + what;
            return ParseResult::Error;
        };
        const auto flag = [&]() {
            if (hasValue) {
                *error = "option " + name + " takes no value";
                return false;
            }
            return true;
        };
        long l = 0;
        double d = 0;

        if (name == "-h" || name == "--help") {
            return ParseResult::Help;
        } else if (name == "--keys") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toLong(value, 1, 8, &l))
                return bad("expected 1 to 8");
            o.model.keys = int(l);
        } else if (name == "--mode") {
            if (!takeValue())
                return ParseResult::Error;
            if (value == "reliability")
                o.model.fourFrequencies = true;
            else if (value == "sensitivity")
                o.model.fourFrequencies = false;
            else
                return bad("expected reliability or sensitivity");
        } else if (name == "--rate") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toDouble(value, 0.1, 10000, &d))
                return bad("expected frames per second from 0.1 to 10000");
            o.frameRate = d;
        } else if (name == "--baud") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toLong(value, 300, 12000000, &l))
                return bad("expected a baud rate from 300 to 12000000");
            o.baud = uint32_t(l);
        } else if (name == "--noise") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toLong(value, 0, 1000, &l))
                return bad("expected 0 to 1000 counts");
            o.model.noise = int(l);
        } else if (name == "--depth") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toLong(value, 0, 65535, &l))
                return bad("expected 0 to 65535 counts");
            o.model.depth = int(l);
        } else if (name == "--rest") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toLong(value, 0, 1000, &l))
                return bad("expected 0 to 1000 counts");
            o.model.restOffset = int(l);
        } else if (name == "--spread") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toLong(value, 0, 100, &l))
                return bad("expected 0 to 100 counts");
            o.model.keySpread = int(l);
        } else if (name == "--ramp") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toDouble(value, 0, 10, &d))
                return bad("expected 0 to 10 seconds");
            o.model.ramp = d;
        } else if (name == "--touch") {
            if (!takeValue())
                return ParseResult::Error;
            Touch t;
            if (!parseTouch(value, &t, error))
                return ParseResult::Error;
            o.model.touches.push_back(t);
        } else if (name == "--loop") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toDouble(value, 0, 1e6, &d) || d <= 0)
                return bad("expected a period in seconds above 0");
            o.model.loopPeriod = d;
        } else if (name == "--seed") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toLong(value, 0, 4294967295L, &l))
                return bad("expected 0 to 4294967295");
            o.model.seed = uint32_t(l);
        } else if (name == "--debounce") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toLong(value, 0, 255, &l))
                return bad("expected 0 to 255");
            o.debounce = int(l);
        } else if (name == "--frames") {
            if (!takeValue())
                return ParseResult::Error;
            if (!toLong(value, 0, 1000000000L, &l))
                return bad("expected a frame count, 0 for no limit");
            o.frames = l;
        } else if (name == "--device") {
            if (!takeValue())
                return ParseResult::Error;
            if (value.empty())
                return bad("expected a path");
            o.device = value;
            deviceGiven = true;
        } else if (name == "--record") {
            if (!takeValue())
                return ParseResult::Error;
            if (value.empty())
                return bad("expected a path");
            o.record = value;
        } else if (name == "--fast") {
            if (!flag())
                return ParseResult::Error;
            o.fast = true;
        } else if (name == "--no-wait") {
            if (!flag())
                return ParseResult::Error;
            noWait = true;
        } else if (!name.empty() && name[0] == '-') {
            *error = "unknown option " + name + " (see --help)";
            return ParseResult::Error;
        } else {
            *error = "unexpected argument '" + name + "' (see --help)";
            return ParseResult::Error;
        }
    }
    for (const Touch &t : o.model.touches)
        if (t.key >= o.model.keys) {
            std::ostringstream s;
            s << "touch of key " << t.key << " but only keys 0 to " << o.model.keys - 1 << " exist (see --keys)";
            *error = s.str();
            return ParseResult::Error;
        }
    o.waitReader = !deviceGiven && !noWait;
    *options = o;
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
         "  --touch K@S-E[:D]    press key K from S to E seconds, optionally D deep;\n"
         "                       repeat the option for more touches (e.g. 2@1.0-2.5)\n"
         "  --loop SECONDS       repeat the touch script with this period\n"
         "  --seed N             noise seed (default 1)\n"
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
