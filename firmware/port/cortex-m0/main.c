// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * Example firmware around the touch module: fill the configuration, set
 * the TSC up once, then poll for the debounced touch bits.
 */
#include <stdint.h>

#include "NW6P040_tsc_config.h"

/* Read by a debugger; keeps the result from being optimised away. */
volatile uint8_t touch_keys;

int main(void)
{
    TSC_LIB_Parameter();
    (void)Tsc_Init();
    for (;;)
        touch_keys = TSC_Get_Result();
}
