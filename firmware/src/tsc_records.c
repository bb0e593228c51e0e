// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * Records of the touch module, shared by the register-driving part and the
 * pure part (decision, debounce, debug frame).
 */
#include "NW6P040_tsc_config.h"

Tsc_Init_TypeDef TSC_INIT;

uint16_t tsc_data[TSC_DATA_WORDS];
uintptr_t dma_addr;

uint16_t Cap_Raw_Cache_1M[TSC_KEYS_MAX];
uint16_t Cap_Raw_Cache_3M[TSC_KEYS_MAX];
uint16_t Cap_Raw_Cache_7M[TSC_KEYS_MAX];
uint16_t Cap_Raw_Cache_11M[TSC_KEYS_MAX];

uint8_t CapDif[TSC_KEYS_MAX];
uint32_t Cap_Finger_Trigger_state;
uint8_t TouchResult;
uint8_t Debounce_counter[TSC_KEYS_MAX];

uint8_t transition;
uint8_t transition_3M;
uint8_t transition_11M;
uint8_t transition_7M_11M;
uint8_t value_7M_temp;
uint8_t recover_counter;
uint32_t Cap_Finger_Trigger_state_1M;
uint32_t Cap_Finger_Trigger_state_7M;
