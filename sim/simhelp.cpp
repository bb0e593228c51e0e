// SPDX-License-Identifier: GPL-3.0-or-later
#include "simoptions.h"

#include <sstream>

namespace touchsim {

namespace {

// What the simulator does.
const char *const kAbout =
    "Simulated touch board: runs the touch module against a simulated TSC and\n"
    "streams its debug frames (UART1) to a serial port for Palvitra.\n"
    "\n"
    "By default it creates a pseudo-terminal, prints \"port: PATH\" on the first\n"
    "line of its output, waits until a program opens PATH, and then scans for\n"
    "ever. Each change of the module's TouchResult is printed as\n"
    "\"t=SECONDS TouchResult=0xHH\" (board time since scanning started).\n"
    "\n";

// The module's configuration on the board.
const char *const kBoard =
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
    "\n";

// The values the keys give.
const char *const kKeyModel =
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
    "\n";

// What real boards add to the values; none by default.
const char *const kFaults =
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
    "  --fault-keys K,...   only these keys have the faults above, e.g. 1 for\n"
    "                       interference coupling into one key's trace\n"
    "                       (default all keys)\n"
    "\n";

// Where the debug frames go.
const char *const kOutput =
    "Output:\n"
    "  --device PATH        write to this existing serial device or file instead\n"
    "                       of a new pseudo-terminal (a tty is set raw, 8N1)\n"
    "  --no-wait            pseudo-terminal: start at once, without waiting for\n"
    "                       a reader\n"
    "  --fast               no pacing: send as fast as the reader takes it\n"
    "  --frames N           stop after N scan frames (default 0: never)\n"
    "  --hold-port          with --frames: keep the pseudo-terminal open after\n"
    "                       the last frame until the reader closes it\n"
    "  --capture FILE       write the debug frames as a capture file, as Palvitra\n"
    "                       saves one with time stamps (the board's time from\n"
    "                       --capture-start), instead of to a port; with --fast\n"
    "                       hours of frames take seconds\n"
    "  --capture-start T    the first frame's stamp, \"YYYY-MM-DD hh:mm:ss\"\n"
    "                       (default: now)\n"
    "  --record FILE        write one line per debug frame sent: frame number,\n"
    "                       board time, TouchResult after it, then the values\n"
    "                       the frame carries\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n";

// Readers coming and going, signals, exit status.
const char *const kBehaviour =
    "While no program has the pseudo-terminal open, the board keeps scanning and\n"
    "its bytes are dropped, as on a serial line nobody listens to; when a reader\n"
    "opens it again it receives from the next frame on. With --frames, after the\n"
    "last frame the simulator keeps the pseudo-terminal open until the reader has\n"
    "read every byte, then closes it, so the reader sees the end (palvitra-cli\n"
    "capture ends with its summary) and no byte is lost with the port; with\n"
    "--hold-port it stays open until the reader closes it. SIGINT and SIGTERM end\n"
    "it cleanly.\n"
    "\n"
    "Exit status: 0 when done or stopped by a signal, 1 when the module fails to\n"
    "start or the output fails, 2 on bad options.\n";

} // namespace

// Builds the whole help text in memory and leaves the printing to the caller; main() writes it to
// stdout and exits with 0. The defaults are spelled out in the section strings, not taken from the
// configuration, so changing one in KeyModelConfig, such as the depth of 60 or the ramp of 0.04,
// needs the same change in the text here. The same goes for described behaviour such as the exit
// statuses and the 10 bit times a byte, which repeat what main.cpp and pacer.h do.
std::string helpText(const std::string &program)
{
    std::ostringstream s;
    // The program name appears only in this usage line; the sections are fixed text. They are
    // joined without separators because each one except the last ends with its own blank line, and
    // the last ends with a single newline. A section added or moved here has to keep to that, or
    // its heading would run straight on from the text before it.
    s << "Usage: " << program << " [OPTION]...\n"
      << kAbout << kBoard << kKeyModel << kFaults << kOutput << kBehaviour;
    return s.str();
}

} // namespace touchsim
