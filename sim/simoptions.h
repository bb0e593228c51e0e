// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command line of the touch board simulator.

#include "common/result.h"
#include "keymodel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace touchsim {

struct SimOptions
{
    KeyModelConfig model;         // keys, mode, levels, noise, touches
    double frameRate = 50;        // scan frames per second
    uint32_t baud = 115200;       // debug UART baud rate
    int debounce = 3;             // debounce count of the module
    bool fast = false;            // no pacing: as fast as the reader takes it
    long frames = 0;              // stop after this many frames; 0 = never
    std::string device;           // write here instead of a new pseudo-terminal
    std::string record;           // one line per debug frame sent
    std::string capture;          // the debug frames as a stamped capture file
    std::string captureStart;     // its first stamp, "YYYY-MM-DD hh:mm:ss"; empty: now
    bool waitReader = true;       // pseudo-terminal: start once it is opened
    bool help = false;            // -h or --help: print the help, nothing else
    bool holdPort = false;        // after --frames: keep it open until the reader closes
};


// Parses the arguments after the program name: the options (with help set
// and nothing else read when -h or --help came), or what is wrong in one line.
Result<std::string> parseOptions(const std::vector<std::string> &args, SimOptions *options);

// The --help text.
std::string helpText(const std::string &program);

} // namespace touchsim
