// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into a second build of the decision tests with the handlers
// wrapped (ld --wrap): every call the tests make is written as a vector
// (configuration, kept state, caches, frame) to the file named by
// FW_VECTOR_OUT, then the real handler runs. The tables of the host tests
// become the vectors the Cortex-M0 build must answer the same way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "NW6P040_tsc_config.h"

extern "C" {
void __real_TSC_RELIABILITY_Handle(void);
void __real_TSC_SENSITIVITY_Handle(void);
void __wrap_TSC_RELIABILITY_Handle(void);
void __wrap_TSC_SENSITIVITY_Handle(void);
}

namespace {

FILE *out()
{
    static FILE *f = [] {
        const char *path = std::getenv("FW_VECTOR_OUT");
        FILE *file = path ? std::fopen(path, "w") : nullptr;
        if (!file) {
            std::fprintf(stderr, "FW_VECTOR_OUT must name a writable file\n");
            std::exit(2);
        }
        return file;
    }();
    return f;
}

// The mode flags are written as the handler called needs them, so the
// runner's dispatch calls the same handler.
void record(unsigned rel, unsigned sens)
{
    FILE *f = out();
    const Tsc_Init_TypeDef &c = TSC_INIT;
    std::fprintf(f, "cfg %u %u %u %u %u %u %u %u %u %u", c.TSC_NUM, rel, sens, c.TSC_TKFS_SET,
                 c.TSC_REMOVE_JITTER_TIMS, c.TSC_DEBUG_MODE_EN, c.TSC_THS_1M, c.TSC_THS_3M,
                 c.TSC_THS_7M, c.TSC_THS_11M);
    for (unsigned k = 0; k < TSC_KEYS_MAX; ++k)
        std::fprintf(f, " %u", CapDif[k]);
    std::fprintf(f, "\nstate %u %u %u %u %u %u %lu %lu %lu %u", transition, transition_3M,
                 transition_11M, transition_7M_11M, value_7M_temp, recover_counter,
                 (unsigned long)Cap_Finger_Trigger_state, (unsigned long)Cap_Finger_Trigger_state_1M,
                 (unsigned long)Cap_Finger_Trigger_state_7M, TouchResult);
    for (unsigned k = 0; k < TSC_KEYS_MAX; ++k)
        std::fprintf(f, " %u", Debounce_counter[k]);
    std::fprintf(f, "\ncache");
    for (const uint16_t *cache : {Cap_Raw_Cache_1M, Cap_Raw_Cache_3M, Cap_Raw_Cache_7M,
                                  Cap_Raw_Cache_11M})
        for (unsigned k = 0; k < TSC_KEYS_MAX; ++k)
            std::fprintf(f, " %u", cache[k]);
    // The largest frame the handlers read: 3 bytes and four blocks of eight.
    const uint8_t *frame = reinterpret_cast<const uint8_t *>(dma_addr);
    std::fprintf(f, "\nframe ");
    for (unsigned i = 0; i < 3 + 2 * 4 * TSC_KEYS_MAX; ++i)
        std::fprintf(f, "%02x", frame[i]);
    std::fprintf(f, "\n");
    std::fflush(f);
}

} // namespace

extern "C" void __wrap_TSC_RELIABILITY_Handle(void)
{
    record(1, 0);
    __real_TSC_RELIABILITY_Handle();
}

extern "C" void __wrap_TSC_SENSITIVITY_Handle(void)
{
    record(0, 1);
    __real_TSC_SENSITIVITY_Handle();
}
