// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Several boards of one design, one capture each, analysed together: per key
// the spread of each figure over the boards, and a design suggestion, the
// touch differences that replay exactly on every board, placed for the
// widest margin with room held back for boards not yet seen.

#include "figures.h"
#include "limits.h"

#include <vector>

namespace tuning {

// One figure's lowest and highest over the boards (NAN when no board shows it).
struct FigureSpread {
    double lo = NAN;
    double hi = NAN;
};

struct DesignKey {
    int key = 0;
    bool found = false;
    QString reason; // why there is none
    int dif = 0;
    // Every difference lo to hi replays exactly on every board, the other
    // keys at their design differences: each end is confirmed by its own
    // replay on each board.
    SafeRange safe;
    // How far below the reference the quiet values reach and the touched
    // values stay, worst board: the difference must lie between them.
    double quietReach = NAN;
    double touchRise = NAN;
    // Counts held back on each side for boards not yet seen: 3 standard
    // deviations of those two figures over the boards.
    double quietGuard = NAN;
    double touchGuard = NAN;
    // Counts the difference leaves to the worst board, tighter side; and
    // what is left of it after the guard (negative: the guard does not fit).
    double margin = NAN;
    double unseenMargin = NAN;
    FigureSpread spread[kLimitFigures]; // per limits figure, at the given configuration
};

struct Design {
    TuneConfig config; // the given configuration with the design differences
    std::vector<DesignKey> keys;
};

// boards: analysed with suggestions, at one configuration. Fails with a
// reason when the module does not start.
Result<QString> designSuggestion(const std::vector<const Analysis *> &boards, Design *design);

} // namespace tuning
