// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TSC_REGS_IMPL_H
#define TSC_REGS_IMPL_H

/* Register access on the core: memory-mapped 32-bit volatile registers. */

#include <stdint.h>

static inline uint32_t tsc_reg_read(uint32_t reg)
{
    return *(volatile uint32_t *)(uintptr_t)reg;
}

static inline void tsc_reg_write(uint32_t reg, uint32_t value)
{
    *(volatile uint32_t *)(uintptr_t)reg = value;
}

/* An address register (DMA CPAR, CMAR) takes the bus address of `p`. */
static inline void tsc_reg_write_addr(uint32_t reg, const volatile void *p)
{
    *(volatile uint32_t *)(uintptr_t)reg = (uint32_t)(uintptr_t)p;
}

#endif /* TSC_REGS_IMPL_H */
