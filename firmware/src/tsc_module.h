#ifndef TSC_MODULE_H
#define TSC_MODULE_H

/*
 * What the module's source files share with each other and with nobody
 * else: the pin fields of the TSC link, the read-modify-write of a TSC
 * register, the scan frame's length and the waits between steps. The
 * public calls are in NW6P040_tsc_config.h.
 *
 *   nw6p040_tsc_config.c  start-up, scan frames by DMA, TSC_Get_Result
 *   tsc_setup.c           the TSC's registers: clock, channels, filters,
 *                         levels, calibration
 *   tsc_power.c           sleep, stop and the return to scanning
 *   tsc_uart.c            UART2 register protocol, UART1 debug link
 *   tsc_pins.c            pin fields of the GPIO ports
 */

#include <stdint.h>

#include "NW6P040_tsc_config.h"

/* tsc_delay counts: the pause between the steps of a link-rate change and
 * around the TSC's reset, and the longer wait around the low-power
 * requests. */
#define TSC_PAUSE_COUNT 100u
#define TSC_POWER_WAIT_COUNT 500u

/* ---- pins (tsc_pins.c) ---------------------------------------------------- */

/* A pin's mode (GPIO_MODE_INPUT, _OUTPUT, _AF). */
void tsc_pin_mode(uint32_t port, uint32_t pin, uint32_t mode);
void tsc_pin_pull_up(uint32_t port, uint32_t pin);
/* The 4-bit alternate-function field of a pin, in AFRL or AFRH. */
void tsc_pin_function(uint32_t port, uint32_t pin, uint32_t function);
/* Alternate function mode at the highest speed, with that function. */
void tsc_pin_alternate(uint32_t port, uint32_t pin, uint32_t function);

/* ---- TSC registers (tsc_setup.c) ----------------------------------------- */

/* Read `reg`, then write it with the bits of `field` replaced by `bits`;
 * the write's status. */
uint8_t tsc_update(uint8_t reg, uint32_t field, uint32_t bits);
/* Scanning off, confirmed by the read-back. */
uint8_t tsc_scan_off(void);

/* ---- scanning (nw6p040_tsc_config.c) -------------------------------------- */

/* Bytes of one scan frame of `keys` keys: one or four frequency blocks. */
uint32_t tsc_frame_bytes(uint8_t keys, uint8_t one_frequency);

#endif /* TSC_MODULE_H */
