// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// verify's production check: boards against a limits file, from captures or
// the fixture's serial ports.

class QCommandLineParser;

namespace cli {

// --limits, --json, --junit, --board, --port, --baud, --for, -o.
void addLimitsOptions(QCommandLineParser *parser);
// Whether any of them is given.
bool limitsWanted(const QCommandLineParser &parser);
// The verdicts on standard output (and in --junit): exit 0 all pass, 5 any
// fails, 1 bad input, 2 bad command line.
int verifyLimits(const QCommandLineParser &parser);

} // namespace cli
