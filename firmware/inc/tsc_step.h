// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TSC_STEP_H
#define TSC_STEP_H

/* The pure part of one TSC_Get_Result poll: the decision on a completed
 * frame, the debug frame built from the caches, and the debounce. Works on
 * the module records only (no register access), so the same code runs on
 * the core, in an emulator and on the PC; TSC_Get_Result and
 * Debug_Uart_Send add the register work around it. */

#include <stdint.h>

#include "NW6P040_tsc_config.h"
#include "tsc_device.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The debug frame: sync bytes 0xAA 0x55 and the value count N, N values
 * of two bytes (high byte first), and the checksum. */
#define TSC_DEBUG_SYNC0 0xAAu
#define TSC_DEBUG_SYNC1 0x55u
#define TSC_DEBUG_HEAD_BYTES 3u
/* Largest debug frame: four values per key. */
#define TSC_DEBUG_FRAME_MAX (TSC_DEBUG_HEAD_BYTES + 2u * TSC_SCAN_FREQUENCIES * TSC_KEYS_MAX + 1u)

/* Runs the decision of the configured mode on the frame at dma_addr; with
 * both mode flags equal no decision runs. */
void tsc_decide(void);

/* Writes the debug frame of the current caches into `out` (at least
 * TSC_DEBUG_FRAME_MAX bytes) and returns its length. */
uint32_t tsc_debug_frame(uint8_t *out);

/* One debounce poll: Cap_Finger_Trigger_state into TouchResult through
 * Debounce_counter. Returns TouchResult. */
uint8_t tsc_debounce(void);

#ifdef __cplusplus
}
#endif

#endif /* TSC_STEP_H */
