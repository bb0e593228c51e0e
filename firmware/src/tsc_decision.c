/*
 * Touch decision of the touch module.
 *
 * Works only on the module records: the scan frame is read through dma_addr
 * (3 leading bytes, then 16-bit values low byte first), the configuration
 * from TSC_INIT and the touch differences from CapDif. No register access.
 *
 * All bounds are formed and compared in int32_t: a bound such as T1 - 4*D
 * may be negative, and an unsigned comparison would then let every value
 * pass a "<=" test.
 */
#include <stdint.h>

#include "NW6P040_tsc_config.h"
#include "tsc_decision.h"

#define A1(k)  ((int32_t)Cap_Raw_Cache_1M[(k)])
#define A3(k)  ((int32_t)Cap_Raw_Cache_3M[(k)])
#define A7(k)  ((int32_t)Cap_Raw_Cache_7M[(k)])
#define A11(k) ((int32_t)Cap_Raw_Cache_11M[(k)])
#define DIF(k) ((int32_t)CapDif[(k)])

/* The caches hold eight keys; a larger key count must not run past them. */
static uint8_t dec_key_count(void)
{
    uint8_t n = (uint8_t)TSC_INIT.TSC_NUM;
    return n > TSC_KEYS_MAX ? (uint8_t)TSC_KEYS_MAX : n;
}

/* Value `index` of the frame (counted after the 3 leading bytes). The DMA
 * may be writing the next frame already, so every byte is read once. */
static uint16_t dec_frame_value(uint32_t index)
{
    const volatile uint8_t *p =
        (const volatile uint8_t *)dma_addr + 3u + 2u * index;
    uint16_t lo = p[0];
    uint16_t hi = p[1];
    return (uint16_t)(lo | (uint16_t)(hi << 8));
}

/* "Trigger k": both working words always carry the same bits. */
static void dec_trigger(uint8_t k)
{
    uint32_t bit = (uint32_t)1u << k;
    Cap_Finger_Trigger_state_1M |= bit;
    Cap_Finger_Trigger_state_7M |= bit;
}

void TSC_RELIABILITY_Handle(void)
{
    const uint8_t n = dec_key_count();
    const int32_t T1 = (int32_t)TSC_INIT.TSC_THS_1M;
    const int32_t T3 = (int32_t)TSC_INIT.TSC_THS_3M;
    const int32_t T7 = (int32_t)TSC_INIT.TSC_THS_7M;
    const int32_t T11 = (int32_t)TSC_INIT.TSC_THS_11M;
    uint8_t KEY_1_3_7_11M_value = 0;
    uint8_t Down_up_value_select_3M = 0;
    uint8_t Down_up_value_select_3M_11M = 0;
    uint8_t transition_counter_temp = 0;
    uint16_t Cap_Raw_Avg_1M_Min_temp = 0xFFFFu;
    uint16_t Cap_Raw_Avg_11M_Min_temp = 0xFFFFu;
    uint8_t set_7m_11m = 0, clear_7m_11m = 0;
    uint8_t set_value_7m = 0, clear_value_7m = 0;
    uint32_t word;
    uint8_t k, x;

    /* 1 */
    Cap_Finger_Trigger_state_1M = 0;
    Cap_Finger_Trigger_state_7M = 0;
    Cap_Finger_Trigger_state = 0;

    /* 2: blocks 1M, 3M, 7M, 11M of n values each */
    for (k = 0; k < n; k++) {
        Cap_Raw_Cache_1M[k] = dec_frame_value(k);
        Cap_Raw_Cache_3M[k] = dec_frame_value((uint32_t)n + k);
        Cap_Raw_Cache_7M[k] = dec_frame_value(2u * n + k);
        Cap_Raw_Cache_11M[k] = dec_frame_value(3u * n + k);
    }

    /* 3: out-of-range flag */
    for (k = 0; k < n; k++) {
        const int32_t D = DIF(k);
        if (A1(k) > T1 + 25 || A7(k) > T7 + 30 || A11(k) > T11 + 900 ||
            A3(k) > T3 + 25 || A1(k) <= T1 - 4 * D ||
            A7(k) <= T7 - 4 * D - 30 || A3(k) <= T3 - 4 * D ||
            A11(k) <= T11 - 20 * D) {
            KEY_1_3_7_11M_value = 1;
        }
    }

    /* 4: direct detection */
    if (KEY_1_3_7_11M_value == 0) {
        for (k = 0; k < n; k++) {
            const int32_t D = DIF(k);
            if (A1(k) <= T1 - D && A7(k) <= T7 - D && transition != 1) {
                dec_trigger(k);
                transition_3M = 0;
            }
        }
    }

    /* 5: at most one key from direct detection */
    word = Cap_Finger_Trigger_state_1M;
    if (word != 0 && word != 1 && word != 2 && word != 4 && word != 8) {
        Cap_Finger_Trigger_state_1M = 0;
        Cap_Finger_Trigger_state_7M = 0;
    }

    /* 6: flags. Where a flag has both a set and a clear test, all set tests
     * come first and all clear tests after, so clearing wins. */
    for (k = 0; k < n; k++) {
        const int32_t D = DIF(k);
        if (A7(k) >= T7 + 50 || A3(k) >= T3 + 30 ||
            (A11(k) >= T11 + 600 && A1(k) <= T1 - 6 * D) ||
            (A11(k) <= T11 - 1600 && A1(k) <= T1 - 11 * D) ||
            (A1(k) <= T1 - 10 * D && A7(k) <= T7 - 500)) {
            transition = 1;
        }
    }
    for (k = 0; k < n; k++) {
        const int32_t D = DIF(k);
        if (A11(k) < T11 - 1600 || A1(k) >= T1 + 13 * D) {
            set_7m_11m = 1;
        }
        if (A3(k) > T3 + 60 || A11(k) >= T11 + 30) {
            clear_7m_11m = 1;
        }
        if (A11(k) <= T11 - 1800 && A1(k) >= T1 + 12 * D) {
            set_value_7m = 1;
        }
        if (A3(k) > T3 + 60 || A1(k) <= T1 + 12 * D) {
            clear_value_7m = 1;
        }
    }
    if (set_7m_11m) {
        transition_7M_11M = 1;
    }
    if (clear_7m_11m) {
        transition_7M_11M = 0;
    }
    if (set_value_7m) {
        value_7M_temp = 1;
    }
    if (clear_value_7m) {
        value_7M_temp = 0;
    }
    for (k = 0; k < n; k++) {
        const int32_t D = DIF(k);
        if (A3(k) > T3 + 25 || A7(k) > T7 + 25 ||
            (A1(k) <= T1 - 8 * D && A11(k) <= T11 - 8 * D)) {
            transition_3M = 1;
        }
        if (A11(k) > T11 + 25) {
            transition_11M = 1;
        }
        if (A3(k) >= T3 + 30 || A7(k) >= T7 + 30 || A1(k) <= T1 - 8 * D ||
            (A11(k) <= T11 - 800 && A7(k) <= T7 - 600)) {
            Down_up_value_select_3M = 1;
        }
        if ((A1(k) <= T1 - 14 * D && (A3(k) >= T3 + 30 || A7(k) >= T7 + 200)) ||
            (A7(k) <= T7 - 600 && A1(k) <= T1 - 11 * D)) {
            Down_up_value_select_3M_11M = 1;
        }
    }

    /* 7: per-key decision; "S still 0" includes bits set for earlier keys */
    if (Cap_Finger_Trigger_state_1M == 0) {
        for (k = 0; k < n; k++) {
            const int32_t D = DIF(k);
            if (transition != 0) {
                int32_t bound;
                if (Down_up_value_select_3M == 0) {
                    bound = T1 - D - 30;
                } else if (Down_up_value_select_3M_11M == 1) {
                    bound = T1 - 11 * D;
                } else {
                    bound = T1 - 8 * D;
                }
                if (A1(k) <= bound) {
                    dec_trigger(k);
                }
                continue;
            }
            if (transition_7M_11M == 0 && A7(k) <= T7 - D - 20 &&
                A1(k) <= T1 - 2 * D - 30) {
                dec_trigger(k);
            }
            if (A1(k) < T1 + 13 * D && value_7M_temp == 0 &&
                A11(k) <= T11 - 2 * D && A1(k) >= T1 + 100) {
                dec_trigger(k);
            }
            if (transition_7M_11M != 0) {
                if (A1(k) >= T1 + 13 * D) {
                    dec_trigger(k);
                }
                if (Cap_Finger_Trigger_state_1M == 0 && A1(k) <= T1 - 4 * D) {
                    dec_trigger(k);
                }
                if (Cap_Finger_Trigger_state_1M == 0 && A7(k) <= T7 - 6 * D &&
                    A11(k) <= T11 - 8 * D) {
                    dec_trigger(k);
                }
            } else if (transition_3M == 0) {
                if (A7(k) <= T7 - D - 20 && A11(k) <= T11 - 2 * D + 10) {
                    dec_trigger(k);
                }
            }
            if (A1(k) <= T1 + 25 && A7(k) <= T7 + 25 && A3(k) <= T3 + 25 &&
                transition_11M == 1 && A3(k) <= T3 - D - 10 &&
                A1(k) <= T1 - D - 20 && A7(k) <= T7 - D + 10) {
                dec_trigger(k);
            }
        }
    }

    /* 8 */
    transition_11M = 0;

    /* 9: recovery, counted over frames in which exactly four keys are calm */
    if (transition == 1) {
        for (k = 0; k < n; k++) {
            if (A1(k) <= T1 + 20 && A3(k) <= T3 + 20 && A7(k) <= T7 + 30 &&
                A11(k) > T11 - 300 && A11(k) <= T11 + 900) {
                transition_counter_temp++;
            }
        }
        if (transition_counter_temp == 4) {
            recover_counter++;
        }
        if (recover_counter > 30) {
            transition = 0;
        }
    } else {
        recover_counter = 0;
    }

    /* 10: minima */
    for (k = 0; k < n; k++) {
        if (Cap_Raw_Cache_1M[k] < Cap_Raw_Avg_1M_Min_temp) {
            Cap_Raw_Avg_1M_Min_temp = Cap_Raw_Cache_1M[k];
        }
        if (Cap_Raw_Cache_11M[k] < Cap_Raw_Avg_11M_Min_temp) {
            Cap_Raw_Avg_11M_Min_temp = Cap_Raw_Cache_11M[k];
        }
    }

    /* 11: one key of 0..3 passes as it is, none clears the word, several
     * are resolved in favour of the lowest value. */
    word = Cap_Finger_Trigger_state_1M;
    {
        const uint32_t low = word & 0x0Fu;
        if (low == 0) {
            word = 0;
        } else if ((low & (low - 1u)) != 0) {
            for (k = 0; k < n; k++) {
                const int32_t D = DIF(k);
                if ((word & ((uint32_t)1u << k)) == 0) {
                    continue;
                }
                if (transition == 0) {
                    word = 0;
                    if (A11(k) <= T11 - D - 20) {
                        for (x = 0; x < n; x++) {
                            if (Cap_Raw_Cache_11M[x] == Cap_Raw_Avg_11M_Min_temp &&
                                A11(x) <= T11 - 3 * D - 20) {
                                word |= (uint32_t)1u << x;
                            }
                        }
                    }
                } else if (A1(k) <= T1 - 2 * D) {
                    word = 0;
                    for (x = 0; x < n; x++) {
                        if (Cap_Raw_Cache_1M[x] == Cap_Raw_Avg_1M_Min_temp &&
                            A1(x) <= T1 - 10 * D) {
                            word |= (uint32_t)1u << x;
                        }
                    }
                }
            }
        }
    }
    Cap_Finger_Trigger_state = word;
}

void TSC_SENSITIVITY_Handle(void)
{
    const uint8_t n = dec_key_count();
    const uint8_t tkfs = (uint8_t)TSC_INIT.TSC_TKFS_SET;
    uint32_t word = 0;
    int32_t ths;
    uint8_t k;

    Cap_Finger_Trigger_state = 0;

    /* The decision uses the frequency the frame was scanned at, with that
     * frequency's reference level. A selector outside 0..3 fills no cache,
     * so there is nothing to decide on. */
    switch (tkfs) {
    case 0: ths = (int32_t)TSC_INIT.TSC_THS_1M; break;
    case 1: ths = (int32_t)TSC_INIT.TSC_THS_3M; break;
    case 2: ths = (int32_t)TSC_INIT.TSC_THS_7M; break;
    case 3: ths = (int32_t)TSC_INIT.TSC_THS_11M; break;
    default: return;
    }

    for (k = 0; k < n; k++) {
        const uint16_t v = dec_frame_value(k);
        switch (tkfs) {
        case 0: Cap_Raw_Cache_1M[k] = v; break;
        case 1: Cap_Raw_Cache_3M[k] = v; break;
        case 2: Cap_Raw_Cache_7M[k] = v; break;
        default: Cap_Raw_Cache_11M[k] = v; break;
        }
        if ((int32_t)v <= ths - DIF(k)) {
            word |= (uint32_t)1u << k;
        }
    }

    /* Several keys may stay triggered together; only keys 4..7 alone drop. */
    if ((word & 0x0Fu) == 0) {
        word = 0;
    }
    Cap_Finger_Trigger_state = word;
}
