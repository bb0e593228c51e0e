// SPDX-License-Identifier: GPL-3.0-or-later
// The module's decision built a second time, from its own source, over
// ranges of whole numbers: every signed bound the decision forms is a range
// (lo..hi), a key's touch difference the range asked about, and every
// comparison answers only when it comes out the same over the whole range.
// When one does not, the frame is marked unsettled and its outcome thrown
// away. A frame that settles is one whose every branch, and so every record
// it writes, is the same for each difference in the range: the module
// itself, not a copy of its rules, says so.

#include "modulestate.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include "NW6P040_tsc_config.h"
#include "tsc_decision.h"
#include "tsc_device.h"
#include "tsc_module.h"
#include "tsc_step.h"
}

namespace touchsim {

namespace {

bool g_unsettled = false;

// A signed 32-bit quantity known to lie in lo..hi.
struct Bounded
{
    int32_t lo = 0, hi = 0;
    Bounded() = default;
    Bounded(int32_t v) : lo(v), hi(v) {}
    Bounded(int32_t l, int32_t h) : lo(l), hi(h) {}
    bool exact() const { return lo == hi; }
};

Bounded operator+(Bounded a, Bounded b) { return {a.lo + b.lo, a.hi + b.hi}; }
Bounded operator-(Bounded a, Bounded b) { return {a.lo - b.hi, a.hi - b.lo}; }
Bounded operator*(Bounded a, Bounded b)
{
    // The decision scales a difference by a constant.
    if (a.exact() && a.lo >= 0)
        return {a.lo * b.lo, a.lo * b.hi};
    const int32_t p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
    return {*std::min_element(p, p + 4), *std::max_element(p, p + 4)};
}

// True or false where the whole range agrees; else unsettled (the value
// returned then does not count).
bool settled(bool yes, bool no)
{
    if (yes)
        return true;
    if (!no)
        g_unsettled = true;
    return false;
}
bool operator<=(Bounded a, Bounded b) { return settled(a.hi <= b.lo, a.lo > b.hi); }
bool operator<(Bounded a, Bounded b) { return settled(a.hi < b.lo, a.lo >= b.hi); }
bool operator>=(Bounded a, Bounded b) { return b <= a; }
bool operator>(Bounded a, Bounded b) { return b < a; }

// The key asked about gets the range, the others their difference.
Bounded g_difference[TSC_KEYS_MAX];
// The scan frame, where the DMA would have put it.
uintptr_t g_frame = 0;

} // namespace

// The decision's source with its signed type a range, its differences the
// ones above and its frame the one asked about. Its headers are in already,
// so only its own functions come in, here, under names of their own.
namespace bounded {
#define int32_t ::touchsim::Bounded
#define CapDif ::touchsim::g_difference
#define dma_addr ::touchsim::g_frame
#include "../src/tsc_decision.c"
#include "../src/tsc_step.c"
#undef dma_addr
#undef CapDif
#undef int32_t
} // namespace bounded

bool ModuleSeam::sameDecisionOver(const uint8_t *frame, std::size_t bytes, int key, int lo, int hi)
{
    (void)bytes;
    ModuleState before;
    save(&before);
    for (int k = 0; k < int(TSC_KEYS_MAX); ++k)
        g_difference[k] = Bounded(CapDif[k]);
    g_difference[key] = Bounded(lo, hi);
    g_frame = reinterpret_cast<uintptr_t>(frame);
    g_unsettled = false;
    bounded::tsc_decide();
    restore(before);
    return !g_unsettled;
}

} // namespace touchsim
