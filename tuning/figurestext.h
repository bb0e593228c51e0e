// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tuning figures in words, shared by palvitra-cli (stats, replay, verify,
// report) and the window's report picture: the aligned tables, JSON, and the
// clock and duration texts they use.

#include "figures.h"

#include <QByteArray>
#include <QString>

namespace tuning {

// "12:03:07.250" for a stamp in milliseconds; "" for kNoTime.
QString clockText(qint64 ms);
// "8:00:00" for a duration in seconds.
QString durationText(double seconds);

// The rate and where it comes from: "1000.0 frames a second by the time
// stamps", "1000 frames a second (--rate)", "50 frames a second assumed (no
// time stamps; give the rate with --rate)". give names how the user gives
// it: "--rate" on the command line, the 帧率 field in the window.
QString rateText(const Truth &truth, const QString &give = QStringLiteral("--rate"));
// rate_from in JSON: "time stamps", "--rate", "measured" or "assumed".
QString rateFromName(const Truth &truth);
// "2 jumps in the time stamps: frame 1501 +8760:00:00, frame 1502
// -8760:00:00", "" when none.
QString gapsText(const Analysis &a);

// A key's drift in words: "drift -1.02 counts a minute, the quiet values
// reach the trigger level in 0:11:20", "drift +0.50 counts a minute, away
// from the trigger", "no drift measured".
QString driftText(const KeyStats &ks);

// A key's clean differences: "33-37", or every clean interval where they
// are several: "33-37, 39, 41-46"; "-" without.
QString safeText(const SafeRange &safe);

// The configuration as the options that give it: "--mode reliability
// --keys 4 --ths ... --dif ... --debounce 3".
QString describeConfig(const TuneConfig &config);

// The figures as aligned tables.
QString analysisTable(const Analysis &analysis);
QByteArray analysisJson(const Analysis &analysis);

} // namespace tuning
