// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A replay's seam into the module on the simulated board: the records that
// carry one frame's decision into the next, saved and put back, so that one
// replay can be taken up from another's frame instead of from power-on; and
// the question whether one frame's decision is the same for every touch
// difference of a key in a range, answered by the module's own decision
// source built over ranges of values.
//
// The board's registers are not part of it: after each whole scan frame the
// DMA channel is back where it started (circular, the pass complete), so
// every replay passes through the same register state between frames.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace touchsim {

// The records a frame's decision and debounce leave for the next one (the
// configuration record and the touch differences excepted: those are the
// replay's configuration, not its state).
struct ModuleState
{
    static constexpr size_t kBytes = 128;
    uint8_t bytes[kBytes] = {};
    bool operator==(const ModuleState &o) const { return std::memcmp(bytes, o.bytes, kBytes) == 0; }
    bool operator!=(const ModuleState &o) const { return !(*this == o); }
};

class ModuleSeam
{
public:
    static void save(ModuleState *state);
    static void restore(const ModuleState &state);
    // The module's touch difference of key as it keeps it (8 bits), set
    // without starting the module again: all Tsc_Init does with it.
    static void setDifference(int key, int difference);
    // Whether the decision of the scan frame, from the records as they are,
    // comes out the same (every record it writes, and so TouchResult and the
    // trigger word) for every difference lo..hi of key, the other keys as
    // the module keeps them. The records are left as they were.
    static bool sameDecisionOver(const uint8_t *frame, std::size_t bytes, int key, int lo, int hi);
};

} // namespace touchsim
