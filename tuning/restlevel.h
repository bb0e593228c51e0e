// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A key's running rest level and its noise about it. The level is followed
// block by block (the median of each block's frames), and each block's rest
// is the middle (or an upper quantile, for a first look when touches are not
// yet known) of the blocks around it, so a drift and a slow hum are
// followed while a finger's drop, far shorter than the window, is not.
// Frames already known to be touched are left out and the level is carried
// across them from the blocks either side.

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace tuning {

struct RestOptions {
    qint64 blockFrames = 10;
    qint64 windowFrames = 100; // either side of a block
    double quantile = 0.5;     // of the blocks in the window
};

// Per frame, the rest level of x; frames with skip[i] set do not count
// (skip empty: every frame counts).
std::vector<double> restLevel(const std::vector<int> &x, const std::vector<uint8_t> &skip, const RestOptions &o);

// Per block, the quantile of the block medians med (NAN: the block does
// not count) within half blocks either side, at most about a hundred of
// them taken evenly, the window widened fourfold until three count; NAN
// where none does.
std::vector<double> windowLevels(const std::vector<double> &med, qint64 half, double quantile);

// A robust standard deviation of x - rest over the frames not skipped: the
// median absolute deviation, scaled as for a normal spread.
double robustSd(const std::vector<int> &x, const std::vector<double> &rest, const std::vector<uint8_t> &skip);

} // namespace tuning
