// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "tsc_device.h"
#include "tsc_module.h"

#define A1(k)  ((int32_t)Cap_Raw_Cache_1M[(k)])
#define A3(k)  ((int32_t)Cap_Raw_Cache_3M[(k)])
#define A7(k)  ((int32_t)Cap_Raw_Cache_7M[(k)])
#define A11(k) ((int32_t)Cap_Raw_Cache_11M[(k)])
#define DIF(k) ((int32_t)CapDif[(k)])

/* Value `index` of the frame (counted after the leading bytes). The DMA
 * may be writing the next frame already, so every byte is read once. */
static uint16_t dec_frame_value(uint32_t index)
{
    const volatile uint8_t *p =
        (const volatile uint8_t *)dma_addr + TSC_SCAN_LEAD_BYTES + 2u * index;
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

/* Reference levels of the four frequencies, in the signed type every
 * bound is formed in. */
typedef struct {
    int32_t t1, t3, t7, t11;
} rel_levels;

#define T1 (L->t1)
#define T3 (L->t3)
#define T7 (L->t7)
#define T11 (L->t11)

/* Blocks 1M, 3M, 7M, 11M of n values each. */
static void rel_fill_caches(uint8_t n)
{
    for (uint8_t k = 0; k < n; k++) {
        Cap_Raw_Cache_1M[k] = dec_frame_value(k);
        Cap_Raw_Cache_3M[k] = dec_frame_value((uint32_t)n + k);
        Cap_Raw_Cache_7M[k] = dec_frame_value(2u * n + k);
        Cap_Raw_Cache_11M[k] = dec_frame_value(3u * n + k);
    }
}

/* Any key outside the range a finger or a calm key gives: then direct
 * detection does not run. */
static uint8_t rel_out_of_range(const rel_levels *L, uint8_t n)
{
    uint8_t out = 0;
    for (uint8_t k = 0; k < n; k++) {
        const int32_t D = DIF(k);
        if (A1(k) > T1 + 25 || A7(k) > T7 + 30 || A11(k) > T11 + 900 ||
            A3(k) > T3 + 25 || A1(k) <= T1 - 4 * D ||
            A7(k) <= T7 - 4 * D - 30 || A3(k) <= T3 - 4 * D ||
            A11(k) <= T11 - 20 * D) {
            out = 1;
        }
    }
    return out;
}

/* Keys low at 1M and 7M, outside transition; at most one of keys 0 to 3
 * may come out of it. */
static void rel_direct_detection(const rel_levels *L, uint8_t n)
{
    uint32_t word;
    for (uint8_t k = 0; k < n; k++) {
        const int32_t D = DIF(k);
        if (A1(k) <= T1 - D && A7(k) <= T7 - D && transition != 1) {
            dec_trigger(k);
            transition_3M = 0;
        }
    }
    word = Cap_Finger_Trigger_state_1M;
    if (word != 0 && word != 1 && word != 2 && word != 4 && word != 8) {
        Cap_Finger_Trigger_state_1M = 0;
        Cap_Finger_Trigger_state_7M = 0;
    }
}

/* transition: values far off their levels (a wet or covered pad). */
static void rel_set_transition(const rel_levels *L, uint8_t n)
{
    for (uint8_t k = 0; k < n; k++) {
        const int32_t D = DIF(k);
        if (A7(k) >= T7 + 50 || A3(k) >= T3 + 30 ||
            (A11(k) >= T11 + 600 && A1(k) <= T1 - 6 * D) ||
            (A11(k) <= T11 - 1600 && A1(k) <= T1 - 11 * D) ||
            (A1(k) <= T1 - 10 * D && A7(k) <= T7 - 500)) {
            transition = 1;
        }
    }
}

/* transition_7M_11M and value_7M_temp: all set tests over the keys come
 * first and all clear tests after, so clearing wins. */
static void rel_update_7m_11m(const rel_levels *L, uint8_t n)
{
    uint8_t set_7m_11m = 0, clear_7m_11m = 0;
    uint8_t set_value_7m = 0, clear_value_7m = 0;
    for (uint8_t k = 0; k < n; k++) {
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
}

/* Which 1M bound the per-key decision uses under transition. */
typedef struct {
    uint8_t down_3m;     /* T1-8D instead of T1-D-30 */
    uint8_t down_3m_11m; /* with down_3m: T1-11D */
} rel_bound_choice;

/* transition_3M, transition_11M and the bound choice of this frame. */
static rel_bound_choice rel_update_3m_11m(const rel_levels *L, uint8_t n)
{
    rel_bound_choice c = {0, 0};
    for (uint8_t k = 0; k < n; k++) {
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
            c.down_3m = 1;
        }
        if ((A1(k) <= T1 - 14 * D && (A3(k) >= T3 + 30 || A7(k) >= T7 + 200)) ||
            (A7(k) <= T7 - 600 && A1(k) <= T1 - 11 * D)) {
            c.down_3m_11m = 1;
        }
    }
    return c;
}

/* Under transition only the 1M value decides, against the chosen bound. */
static void rel_key_in_transition(const rel_levels *L, uint8_t k, rel_bound_choice c)
{
    const int32_t D = DIF(k);
    int32_t bound;
    if (c.down_3m == 0) {
        bound = T1 - D - 30;
    } else if (c.down_3m_11m == 1) {
        bound = T1 - 11 * D;
    } else {
        bound = T1 - 8 * D;
    }
    if (A1(k) <= bound) {
        dec_trigger(k);
    }
}

/* Outside transition: the four tests of one key, in order; "S still 0"
 * includes bits set for earlier keys. */
static void rel_key_tests(const rel_levels *L, uint8_t k)
{
    const int32_t D = DIF(k);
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

/* Recovery from transition, counted over frames in which exactly four keys
 * are calm. */
static void rel_recovery(const rel_levels *L, uint8_t n)
{
    uint8_t calm = 0;
    if (transition != 1) {
        recover_counter = 0;
        return;
    }
    for (uint8_t k = 0; k < n; k++) {
        if (A1(k) <= T1 + 20 && A3(k) <= T3 + 20 && A7(k) <= T7 + 30 &&
            A11(k) > T11 - 300 && A11(k) <= T11 + 900) {
            calm++;
        }
    }
    if (calm == 4) {
        recover_counter++;
    }
    if (recover_counter > 30) {
        transition = 0;
    }
}

/* The keys whose cache value equals the lowest one and meets `bound`. */
static uint32_t rel_lowest_keys(const uint16_t *cache, uint8_t n, int32_t bound)
{
    uint16_t min = 0xFFFFu;
    uint32_t word = 0;
    for (uint8_t x = 0; x < n; x++) {
        if (cache[x] < min) {
            min = cache[x];
        }
    }
    for (uint8_t x = 0; x < n; x++) {
        if (cache[x] == min && (int32_t)cache[x] <= bound) {
            word |= (uint32_t)1u << x;
        }
    }
    return word;
}

/* One key of 0..3 passes as it is, none clears the word, several are
 * resolved in favour of the lowest value (11M, or 1M under transition). */
static uint32_t rel_resolve(const rel_levels *L, uint8_t n, uint32_t word)
{
    const uint32_t low = word & 0x0Fu;
    if (low == 0) {
        return 0;
    }
    if ((low & (low - 1u)) == 0) {
        return word;
    }
    for (uint8_t k = 0; k < n; k++) {
        const int32_t D = DIF(k);
        if ((word & ((uint32_t)1u << k)) == 0) {
            continue;
        }
        if (transition == 0) {
            word = 0;
            if (A11(k) <= T11 - D - 20) {
                word = rel_lowest_keys(Cap_Raw_Cache_11M, n, T11 - 3 * D - 20);
            }
        } else if (A1(k) <= T1 - 2 * D) {
            word = rel_lowest_keys(Cap_Raw_Cache_1M, n, T1 - 10 * D);
        }
    }
    return word;
}

void TSC_RELIABILITY_Handle(void)
{
    const uint8_t n = tsc_key_count();
    const rel_levels levels = {(int32_t)TSC_INIT.TSC_THS_1M, (int32_t)TSC_INIT.TSC_THS_3M,
                               (int32_t)TSC_INIT.TSC_THS_7M, (int32_t)TSC_INIT.TSC_THS_11M};
    const rel_levels *L = &levels;
    rel_bound_choice choice;

    Cap_Finger_Trigger_state_1M = 0;
    Cap_Finger_Trigger_state_7M = 0;
    Cap_Finger_Trigger_state = 0;

    rel_fill_caches(n);
    if (rel_out_of_range(L, n) == 0)
        rel_direct_detection(L, n);
    rel_set_transition(L, n);
    rel_update_7m_11m(L, n);
    choice = rel_update_3m_11m(L, n);

    if (Cap_Finger_Trigger_state_1M == 0) {
        for (uint8_t k = 0; k < n; k++) {
            if (transition != 0)
                rel_key_in_transition(L, k, choice);
            else
                rel_key_tests(L, k);
        }
    }
    transition_11M = 0;

    rel_recovery(L, n);
    Cap_Finger_Trigger_state = rel_resolve(L, n, Cap_Finger_Trigger_state_1M);
}

#undef T1
#undef T3
#undef T7
#undef T11

void TSC_SENSITIVITY_Handle(void)
{
    const uint8_t n = tsc_key_count();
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
