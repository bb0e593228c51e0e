// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TSC_DECISION_H
#define TSC_DECISION_H

/* Touch decision: turns the latest scan frame in the frame buffer into the
 * trigger word Cap_Finger_Trigger_state. Pure computation on the module
 * records (frame read through dma_addr, TSC_INIT, CapDif, the raw caches and
 * the kept reliability state); no register access, so it runs unchanged on
 * the PC. Called by TSC_Get_Result once per completed frame. */

#ifdef __cplusplus
extern "C" {
#endif

/* Four-frequency frame (1M, 3M, 7M, 11M blocks): fills the four caches,
 * updates the kept state and admits at most one of keys 0 to 3. */
void TSC_RELIABILITY_Handle(void);

/* One-frequency frame: fills the cache chosen by TSC_TKFS_SET and triggers
 * every key whose value is at or below that frequency's reference level
 * minus the key's touch difference. */
void TSC_SENSITIVITY_Handle(void);

#ifdef __cplusplus
}
#endif

#endif /* TSC_DECISION_H */
