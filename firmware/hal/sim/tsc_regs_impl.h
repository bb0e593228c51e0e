// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TSC_REGS_IMPL_H
#define TSC_REGS_IMPL_H

/* Register access on a PC: every access goes to the simulated board
 * (tsc_sim.h), whose peripherals react to reads and writes. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t sim_reg_read(uint32_t reg);
void sim_reg_write(uint32_t reg, uint32_t value);
void sim_reg_write_addr(uint32_t reg, const volatile void *p);

#ifdef __cplusplus
}
#endif

static inline uint32_t tsc_reg_read(uint32_t reg) { return sim_reg_read(reg); }
static inline void tsc_reg_write(uint32_t reg, uint32_t value) { sim_reg_write(reg, value); }
/* A host pointer does not fit a 32-bit register: the simulation keeps the
 * whole pointer beside the register. */
static inline void tsc_reg_write_addr(uint32_t reg, const volatile void *p) { sim_reg_write_addr(reg, p); }

#endif /* TSC_REGS_IMPL_H */
