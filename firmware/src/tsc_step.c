// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * The pure part of one poll of the touch module: decision dispatch, debug
 * frame and debounce, on the module records only.
 */
#include "tsc_step.h"

#include "tsc_decision.h"
#include "tsc_module.h"

void tsc_decide(void)
{
    if (TSC_INIT.TSC_RELIABILITY_MODE_EN == 1u && TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN == 0u)
        TSC_RELIABILITY_Handle();
    else if (TSC_INIT.TSC_RELIABILITY_MODE_EN == 0u && TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN == 1u)
        TSC_SENSITIVITY_Handle();
}

/* Values of the debug frame: four per key in the reliability mode (1M, 3M,
 * 7M, 11M), otherwise one per key from the cache of the scan frequency. */
static uint32_t debug_value_count(void)
{
    uint32_t keys = tsc_key_count();
    return TSC_INIT.TSC_RELIABILITY_MODE_EN == 1u ? keys * TSC_SCAN_FREQUENCIES : keys;
}

static uint16_t debug_value(uint32_t j)
{
    /* 1M, 3M, 7M, 11M; a scan-frequency selector above 3 sends 11M. */
    static uint16_t *const caches[TSC_SCAN_FREQUENCIES] = {Cap_Raw_Cache_1M, Cap_Raw_Cache_3M,
                                                           Cap_Raw_Cache_7M, Cap_Raw_Cache_11M};
    if (TSC_INIT.TSC_RELIABILITY_MODE_EN == 1u)
        return caches[j % TSC_SCAN_FREQUENCIES][j / TSC_SCAN_FREQUENCIES];
    return caches[TSC_INIT.TSC_TKFS_SET < TSC_SCAN_FREQUENCIES ? TSC_INIT.TSC_TKFS_SET
                                                              : TSC_SCAN_FREQUENCIES - 1u][j];
}

uint32_t tsc_debug_frame(uint8_t *out)
{
    uint32_t n = debug_value_count();
    uint32_t len = TSC_DEBUG_HEAD_BYTES;
    uint32_t sum = 0;
    out[0] = TSC_DEBUG_SYNC0;
    out[1] = TSC_DEBUG_SYNC1;
    out[2] = (uint8_t)n;
    for (uint32_t j = 0; j < n; ++j) {
        uint16_t v = debug_value(j);
        out[len++] = (uint8_t)(v >> 8);
        out[len++] = (uint8_t)(v & 0xFFu);
    }
    /* The checksum is the low byte of the sum of every byte before it. */
    for (uint32_t i = 0; i < len; ++i)
        sum += out[i];
    out[len++] = (uint8_t)(sum & 0xFFu);
    return len;
}

uint8_t tsc_debounce(void)
{
    uint8_t keys = tsc_key_count();
    uint8_t shown_mask = keys != 0u ? (uint8_t)(0xFFu >> (8u - keys)) : 0u;

    for (uint8_t k = 0; k < keys; ++k) {
        uint8_t bit = (uint8_t)(1u << k);
        if (Cap_Finger_Trigger_state & bit) {
            if (TouchResult & bit)
                continue;
            ++Debounce_counter[k];
            if (Debounce_counter[k] >= TSC_INIT.TSC_REMOVE_JITTER_TIMS) {
                TouchResult |= bit;
                Debounce_counter[k] = 0;
            } else {
                /* While a key is counting, no key is shown. */
                TouchResult = 0;
            }
        } else {
            TouchResult = (uint8_t)(TouchResult & shown_mask & (uint8_t)~bit);
            Debounce_counter[k] = 0;
        }
    }
    return TouchResult;
}
