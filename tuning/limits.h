// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Production limits of one touch design: taken from the figures of golden
// boards (good boards of the design, each one capture), widened by a guard
// band for the boards still to come, written as a file an engineer reads and
// edits, read back, and held against a board's capture. Every board is also
// replayed through the module at the limits' configuration: a board whose
// replay is not exact fails whatever its figures say.

#include "common/result.h"
#include "figures.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace tuning {

// A key's figures as the limits judge them, each the worst over the key's
// decision channels; NAN where the capture cannot tell it (no quiet or no
// touched frames).
struct KeyFigures {
    double signal = NAN;      // lowest signal (baseline - touched median), counts
    double noise = NAN;       // highest noise peak-to-peak, counts
    double snr = NAN;         // lowest SNR
    double rest = NAN;        // the reference less the baseline, largest (the rest level nearest the trigger)
    double quietMargin = NAN; // lowest quiet value - trigger level, at the configured difference
    double touchMargin = NAN; // trigger level - highest touched value
};
KeyFigures keyFigures(const KeyStats &ks, const TuneConfig &config);

// The limited figures by name, in file order: "signal", "noise_p2p", "snr",
// "rest", "quiet_margin", "touch_margin".
constexpr int kLimitFigures = 6;
const char *limitName(int figure);
double figureValue(const KeyFigures &f, int figure);

// One figure's bounds; NAN for an open end. A limit with both ends open is
// not checked (an engineer took it out).
struct Limit {
    double min = NAN;
    double max = NAN;
    QString derivation; // how it was taken, one line (the file's comment)
    bool checked() const { return !std::isnan(min) || !std::isnan(max); }
};

struct KeyLimits {
    int key = 0;
    Limit limits[kLimitFigures];
};

struct Limits {
    TuneConfig config;      // what the golden boards were replayed at, and every board is
    QStringList captures;   // the golden boards
    std::vector<KeyLimits> keys;
};

// Why the golden boards give no limits: too few boards (usage), or a board
// that is not golden (its replay is not exact).
struct LimitsRefusal {
    enum Kind { TooFew, NotGolden, Mismatch };
    Kind kind = TooFew;
    QString reason;
};

constexpr int kMinGoldenBoards = 3;

// Limits from golden boards analysed at one configuration; the refusal when
// there are fewer than MinGoldenBoards, when one board's replay is not
// exact, or when they differ in configuration.
bool deriveLimits(const std::vector<const Analysis *> &boards, Limits *limits, LimitsRefusal *refusal);

// The limits file: TOML, one [config] table, one [[key]] table a key, each
// limit after a comment saying how it was derived.
QByteArray limitsText(const Limits &limits);
// Reads a limits file; fails with "FILE:LINE: reason" (or "FILE: reason").
Result<QString> readLimits(const QByteArray &text, const QString &file, Limits *limits);

// One figure held against its limit, the replay check (name "replay": the
// wrong presses, at most 0), or with a hold time the minutes the margin
// lasts at the drift (name "hold", NAN when there is no drift towards the
// trigger).
struct LimitCheck {
    QString name;
    double value = NAN;
    double min = NAN;
    double max = NAN;
    bool pass = false;
};

struct KeyVerdict {
    int key = 0;
    std::vector<LimitCheck> checks;
    bool pass() const;
};

struct BoardVerdict {
    QString board;    // its name (--board, the file or the port)
    QString capture;  // the capture file, empty when none was kept
    QString failure;  // what kept the board from being judged (a port that went, no frames); empty when judged
    std::vector<KeyVerdict> keys;
    bool pass() const;
};

// a replayed at limits.config; a key the limits do not name is checked by
// its replay alone.
BoardVerdict checkLimits(const Analysis &a, const Limits &limits);

} // namespace tuning
