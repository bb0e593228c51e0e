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

// The command line into *o, or what is wrong with it in one phrase; *help
// when it asks for the usage.
Result<QString> parseCaptureOptions(const QStringList &args, CaptureOptions *o, bool *help);

} // namespace cli
