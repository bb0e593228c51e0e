// SPDX-License-Identifier: GPL-3.0-or-later
/* The busy wait the set-up, the link-rate change and the low-power steps
 * pause with: a file of its own, so that the start-up and the register
 * set-up that both wait do not call into each other. */

#include <stdint.h>

#include "tsc_module.h"

/* Empty loop passes of one count of tsc_delay. */
#define TSC_DELAY_LOOPS 1000u

void tsc_delay(uint32_t cnt)
{
    for (uint32_t i = 0; i < cnt; ++i)
        for (volatile uint32_t j = 0; j < TSC_DELAY_LOOPS; ++j) {
        }
}
