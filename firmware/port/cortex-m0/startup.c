// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * Example firmware start-up for the touch module on the Cortex-M0: vector
 * table, reset handler and the interrupt handlers the module relies on.
 */
#include <stdint.h>

#include "NW6P040_tsc_config.h"
#include "m0_start.h"
#include "tsc_regs.h"

int main(void);
void Reset_Handler(void);
void Default_Handler(void);
void EXTI2_3_IRQHandler(void);

void Reset_Handler(void)
{
    m0_ram_init();
    (void)main();
    for (;;) {
    }
}

void Default_Handler(void)
{
    for (;;) {
    }
}

/* The TSC's wake-up edge on PB2: the core is awake again; clear line 2. */
void EXTI2_3_IRQHandler(void)
{
    tsc_reg_write(EXTI_RPR, EXTI_RPR_RPIF2);
}

typedef void (*vector_t)(void);

/* 16 core entries, then 32 peripheral interrupts; line n of the NVIC is
 * entry 16 + n. */
__attribute__((section(".isr_vector"), used)) static const vector_t vector_table[48] = {
    [0] = (vector_t)(uintptr_t)&_estack,
    [1] = Reset_Handler,
    [2] = Default_Handler,  /* NMI */
    [3] = Default_Handler,  /* HardFault */
    [11] = Default_Handler, /* SVCall */
    [14] = Default_Handler, /* PendSV */
    [15] = Default_Handler, /* SysTick */
    [16 + EXTI2_3_IRQn] = EXTI2_3_IRQHandler,
    [16 + UART2_IRQn] = UART2_IRQHandler,
};
