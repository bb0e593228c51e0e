// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TSC_SIM_POWER_ON_H
#define TSC_SIM_POWER_ON_H

/*
 * The simulated board at power-on with the module as the firmware starts it:
 * board and TSC reset, every module record back to zero, TSC_INIT filled by
 * TSC_LIB_Parameter. Lets one process start the module again and again.
 * The record zeroing alone serves tests that drive the decision directly.
 */

#include <string.h>

#include "NW6P040_tsc_config.h"
#include "tsc_sim.h"

/* Every module record back to zero, TSC_INIT included. */
static inline void sim_records_zero(void)
{
    memset(tsc_data, 0, sizeof tsc_data);
    dma_addr = 0;
    memset(Cap_Raw_Cache_1M, 0, sizeof Cap_Raw_Cache_1M);
    memset(Cap_Raw_Cache_3M, 0, sizeof Cap_Raw_Cache_3M);
    memset(Cap_Raw_Cache_7M, 0, sizeof Cap_Raw_Cache_7M);
    memset(Cap_Raw_Cache_11M, 0, sizeof Cap_Raw_Cache_11M);
    memset(CapDif, 0, sizeof CapDif);
    Cap_Finger_Trigger_state = 0;
    TouchResult = 0;
    memset(Debounce_counter, 0, sizeof Debounce_counter);
    transition = transition_3M = transition_11M = transition_7M_11M = 0;
    value_7M_temp = recover_counter = 0;
    Cap_Finger_Trigger_state_1M = Cap_Finger_Trigger_state_7M = 0;
    memset(&TSC_INIT, 0, sizeof TSC_INIT);
}

static inline void sim_power_on(void)
{
    sim_reset();
    sim_records_zero();
    TSC_LIB_Parameter();
}

#endif
