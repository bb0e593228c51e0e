// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TSC_MODULE_H
#define TSC_MODULE_H

/*
 * What the module's source files share with each other and with nobody
 * else: the pin fields of the TSC link, the read-modify-write of a TSC
 * register, the scan frame's length and the waits between steps. The
 * public calls are in NW6P040_tsc_config.h. The host tests include this
 * header to drive the steps one by one.
 *
 *   nw6p040_tsc_config.c  start-up, scan frames by DMA, TSC_Get_Result
 *   tsc_setup.c           the TSC's registers: clock, channels, filters,
 *                         levels, calibration
 *   tsc_power.c           sleep, stop and the return to scanning
 *   tsc_uart.c            UART2 register protocol, UART1 debug link
 *   tsc_pins.c            pin fields of the GPIO ports
 *   tsc_wait.c            the busy wait between steps
 */

#include <stdint.h>

#include "NW6P040_tsc_config.h"

/* tsc_delay counts: the pause between the steps of a link-rate change and
 * around the TSC's reset, and the longer wait around the low-power
 * requests. */
#define TSC_PAUSE_COUNT 100u
#define TSC_POWER_WAIT_COUNT 500u

#ifdef __cplusplus
extern "C" {
#endif

/* Waits cnt counts of an empty loop (tsc_wait.c). */
void tsc_delay(uint32_t cnt);

/* Keys the records hold: TSC_NUM, at most TSC_KEYS_MAX. Inline: the
 * decision and the debounce ask for it on every frame. */
static inline uint8_t tsc_key_count(void)
{
    return TSC_INIT.TSC_NUM > TSC_KEYS_MAX ? (uint8_t)TSC_KEYS_MAX : TSC_INIT.TSC_NUM;
}

/* ---- module operations ----------------------------------------------------- */

void MX_TSC_DATA_Init(void);
void TSC_RESET_GPIO(void);
uint8_t TSC_SET_CLK_BRR(void);
/* The clock set-up for a given TSC clock choice; TSC_SET_CLK_BRR runs it
 * with TSC_CLK. */
uint8_t TSC_SET_CLK_BRR_FOR(uint32_t tsc_clk);
uint8_t TSC_CHANNEL_SET(void);
uint8_t TSC_DOUB_FILTER_CALIB_SET(void);
uint8_t TSC_SET_FRE_HOPPING(void);
uint8_t TSC_TIM_SLOT_SET(void);
uint8_t TSC_THRESHOLD_RANG_SET(void);
uint8_t TSC_SET_THE_VALUE(void);
uint8_t TSC_SET_THE_EN(void);
uint8_t TSC_CALIBRATE_SET(void);
void TSC_DMA_INIT(void);
uint8_t TSC_MODE_SET(void);

void MX_USART2_UART_TX_Init(uint32_t BRR);
void NVIC_EnableIRQ(uint32_t IRQn);
/* USARTx is the UART's base address (UART1 or UART2). */
uint8_t USART_IsActiveFlag_TXE(uint32_t USARTx);
uint8_t USART_IsActiveFlag_RXNE(uint32_t USARTx);
uint8_t Uart_write(uint8_t addr, uint8_t data, uint8_t check);
uint8_t Uart_read(uint8_t addr);
uint8_t Uart_CALIBRATE_START(void);
void Debug_Uart_Send(void);
uint8_t Debug_Crc_Check(void);

/* Poll limit of a wait for a TSC reply. */
#define TSC_UART_POLL_LIMIT 1000000UL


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

#ifdef __cplusplus
}
#endif

#endif /* TSC_MODULE_H */
