// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// palvitra-cli capture's command line: what a run is asked to do, and the
// usage text that says so.

#include "common/result.h"
#include "capturearound.h"

#include <QString>
#include <QStringList>

namespace cli {

struct CaptureOptions {
    QString port;
    int baud = 115200;
    bool checksum = true;
    bool timeStamps = false;
    double seconds = -1;
    qint64 frames = -1;
    bool reconnect = false;
    QString output;
    AroundOptions around; // kind None: every frame kept
};

// Exit codes of capture beyond the shared ones.
enum CaptureExit {
    ExitPortLost = 3,
    ExitDiskFull = 4,
};

extern const char kCaptureUsage[];

// One port read as capture reads it, for another subcommand: nothing
// printed, the failure kept. exit is capture's exit status.
struct PortCapture {
    int exit = 0;
    QString failure;       // what ended it otherwise than asked
    qint64 frames = 0;     // in the output
    qint64 lastFrameMs = -1; // from the start to the last frame, -1 for none
};
// Reads o.port into o.output until o.seconds or o.frames; safe to run on
// several threads at once, one port each, after prepareCapture().
PortCapture capturePort(const CaptureOptions &o);
// What capture sets up once a process: the checksum rule, the cutter's
// debug messages dropped, the signal handlers.
void prepareCapture(bool checksum);
// Whether a signal (Ctrl-C, SIGTERM, SIGHUP) asked the runs to end.
bool captureStopRequested();

// The command line into *o, or what is wrong with it in one phrase; *help
// when it asks for the usage.
Result<QString> parseCaptureOptions(const QStringList &args, CaptureOptions *o, bool *help);

} // namespace cli
