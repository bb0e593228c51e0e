// SPDX-License-Identifier: GPL-3.0-or-later
#include "modulestate.h"

extern "C" {
#include "NW6P040_tsc_config.h"
}

namespace touchsim {

namespace {

// Every record of the module but the configuration (TSC_INIT), the touch
// differences (CapDif) and the frame buffer the DMA fills whole each frame.
template <typename F>
void eachRecord(F f)
{
    // The order of these calls is the byte layout of a ModuleState, shared by save and restore. A
    // record added here must be counted in recordBytes too, or the size check below no longer
    // covers it.
    f(Cap_Raw_Cache_1M, sizeof Cap_Raw_Cache_1M);
    f(Cap_Raw_Cache_3M, sizeof Cap_Raw_Cache_3M);
    f(Cap_Raw_Cache_7M, sizeof Cap_Raw_Cache_7M);
    f(Cap_Raw_Cache_11M, sizeof Cap_Raw_Cache_11M);
    f(&Cap_Finger_Trigger_state, sizeof Cap_Finger_Trigger_state);
    f(&TouchResult, sizeof TouchResult);
    f(Debounce_counter, sizeof Debounce_counter);
    f(&transition, sizeof transition);
    f(&transition_3M, sizeof transition_3M);
    f(&transition_11M, sizeof transition_11M);
    f(&transition_7M_11M, sizeof transition_7M_11M);
    f(&value_7M_temp, sizeof value_7M_temp);
    f(&recover_counter, sizeof recover_counter);
    f(&Cap_Finger_Trigger_state_1M, sizeof Cap_Finger_Trigger_state_1M);
    f(&Cap_Finger_Trigger_state_7M, sizeof Cap_Finger_Trigger_state_7M);
    f(&dma_addr, sizeof dma_addr);
}

constexpr size_t recordBytes()
{
    // The 6 stands for the four transition records, value_7M_temp and recover_counter, taken as
    // one byte each.
    return sizeof Cap_Raw_Cache_1M * 4 + sizeof Cap_Finger_Trigger_state + sizeof TouchResult
        + sizeof Debounce_counter + 6 + 2 * sizeof Cap_Finger_Trigger_state_1M + sizeof dma_addr;
}
static_assert(recordBytes() <= ModuleState::kBytes, "the module's records fit a state");

} // namespace

void ModuleSeam::save(ModuleState *state)
{
    // Clears the bytes past the last record as well, so equal records give equal states over the
    // whole array.
    std::memset(state->bytes, 0, sizeof state->bytes);
    size_t at = 0;
    eachRecord([&](const void *p, size_t n) {
        std::memcpy(state->bytes + at, p, n);
        at += n;
    });
}

// Leaves TSC_INIT and CapDif as they are; a caller replaying a decision sets the differences
// separately.
void ModuleSeam::restore(const ModuleState &state)
{
    size_t at = 0;
    eachRecord([&](void *p, size_t n) {
        std::memcpy(p, state.bytes + at, n);
        at += n;
    });
}

void ModuleSeam::setDifference(int key, int difference)
{
    // Only the low byte is kept: 300 becomes 44 and -1 becomes 255.
    CapDif[key] = uint8_t(difference & 0xFF);
}

} // namespace touchsim
