// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef M0_START_H
#define M0_START_H

/*
 * The start of C on the Cortex-M0, shared by the example image and the
 * emulator's test image: the linker script's symbols, and the RAM made
 * ready before main runs (initialised data copied from flash, the rest
 * zeroed).
 */

#include <stdint.h>

extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss, _estack;

static inline void m0_ram_init(void)
{
    uint32_t *src = &_sidata;
    for (uint32_t *dst = &_sdata; dst < &_edata;)
        *dst++ = *src++;
    for (uint32_t *dst = &_sbss; dst < &_ebss;)
        *dst++ = 0;
}

#endif /* M0_START_H */
