// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TSC_SIM_H
#define TSC_SIM_H

/*
 * Simulated board for running the touch module on a PC: a register file
 * whose peripherals behave as the module counts on, and a model of the TSC
 * on UART2. Used by the host tests and by tools that run the module in a
 * loop (push scan frames, collect the debug link's bytes).
 *
 * One board per process; every call acts on it. Not thread-safe: drive the
 * board and the module from one thread.
 *
 * Typical use:
 *   sim_reset();                         board and TSC at power-on
 *   TSC_LIB_Parameter(); Tsc_Init();     the module sets the TSC up
 *   sim_tsc_transmit(frame, len);        the TSC sends a scan frame (DMA)
 *   TSC_Get_Result();                    the module handles it
 *   n = sim_uart1_take(buf, sizeof buf); the debug link's bytes, cleared
 */

#include <stddef.h>
#include <stdint.h>

#include "tsc_regs_impl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Board and TSC back to power-on: registers, TSC register table, line
 * queues, UART1 capture, request log and faults. */
void sim_reset(void);

/* Clock the UARTs run from, used to turn BRR values into baud rates in the
 * log (48000000 after reset). */
void sim_set_uart_clock(uint32_t hz);

/* A register's value without the side effects of a read (RDR is not
 * consumed); for checks. */
uint32_t sim_reg_peek(uint32_t reg);

/* ---- UART1: the debug link ---- */

/* Bytes transmitted on UART1 (with UE and TE on) and not yet taken. */
size_t sim_uart1_count(void);
/* Copies up to `max` of the oldest bytes into `buf`, removes them, and
 * returns how many. */
size_t sim_uart1_take(uint8_t *buf, size_t max);
void sim_uart1_clear(void);

/* ---- the TSC ---- */

enum sim_tsc_state { SIM_TSC_RUNNING = 0, SIM_TSC_SLEEPING = 1, SIM_TSC_STOPPED = 2 };
int sim_tsc_state(void);

/* Power-on values of the TSC registers the set-up reads back, with bits
 * the module must keep or ignore; every other register starts at 0. */
#define SIM_TSC_POWER_ON_CLOCK 0x0Cu
#define SIM_TSC_POWER_ON_M0_FILTER 0x3Fu
#define SIM_TSC_POWER_ON_M1_FILTER 0x25u

/* Its 256-register table, as reads answer it (before faults). */
uint8_t sim_tsc_get_register(uint8_t reg);
void sim_tsc_set_register(uint8_t reg, uint8_t value);

/* Bytes the TSC sends on its transmit line (PB2 on the board): scan
 * frames, or anything else. They reach DMA channel 5 when UART2 receives
 * with DMAR on and the channel is enabled and mapped to UART2; otherwise
 * they queue in UART2's RDR; with PB2 a plain input they raise its rising
 * edge instead (EXTI line 2). */
void sim_tsc_transmit(const uint8_t *bytes, size_t n);

/* The sleeping TSC's own wake-up: it leaves sleep (register 19 then reads
 * 6) and sends one byte, which wakes the core by either route. */
void sim_tsc_wake(void);

/* Bytes UART2 has transmitted (requests to the TSC), oldest first; taken
 * bytes are removed. */
size_t sim_uart2_tx_take(uint8_t *buf, size_t max);

/* Reads of UART2's ISR so far: every TXE or RXNE poll is one. */
unsigned long sim_uart2_isr_reads(void);

/* Received bytes waiting in UART2's RDR. */
size_t sim_uart2_rx_pending(void);

/* Scan frames completed by DMA channel 5 since reset. */
unsigned sim_dma_passes(void);

/* 1 when interrupt `irqn` is enabled in the NVIC and its source is raised:
 * UART2_IRQn (RXNEIE and RXNE) or EXTI2_3_IRQn (line 2 pending and
 * unmasked). */
int sim_irq_pending(unsigned irqn);

/* ---- faults (cleared by sim_reset and sim_fault_clear) ---- */

void sim_fault_clear(void);
/* The TSC answers nothing. */
void sim_fault_silent(int on);
/* Requests for `reg` get no answer. */
void sim_fault_ignore_register(uint8_t reg);
/* Reads of `reg` answer `value`. */
void sim_fault_readback(uint8_t reg, uint8_t value);
/* Reads of `reg` are answered as if for register `other`. */
void sim_fault_other_register(uint8_t reg, uint8_t other);
/* The next reply is preceded by `byte` (once). */
void sim_fault_stray_byte(uint8_t byte);
/* The next reply is replaced by these bytes (once, at most 16). */
void sim_fault_next_reply(const uint8_t *bytes, size_t n);

/* The next reply is held back and reaches the line on the `isr_reads`-th
 * read of UART2's ISR after the request (once): a TSC that answers late. */
void sim_fault_reply_delay(unsigned long isr_reads);

/* How the TSC answers the calibration start (write 19 = 1 in mode 5). */
enum sim_calibration {
    SIM_CAL_DONE = 0,    /* acknowledge, then calibration done */
    SIM_CAL_FAILED = 1,  /* acknowledge, then calibration failed */
    SIM_CAL_SILENT = 2,  /* nothing at all */
    SIM_CAL_ACK_ONLY = 3 /* acknowledge only */
};
void sim_fault_calibration(int outcome);

/* ---- request log ---- */

enum sim_log_kind {
    SIM_LOG_WRITE = 0, /* write request */
    SIM_LOG_READ = 1,  /* read request */
    SIM_LOG_BAUD = 2,  /* UART2's BRR was written */
    SIM_LOG_OTHER = 3  /* 5 bytes that are neither */
};

typedef struct {
    int kind;         /* enum sim_log_kind */
    uint8_t reg;      /* register of a request */
    uint8_t value;    /* value written, or value answered to a read */
    int answered;     /* the TSC sent a reply */
    uint32_t brr;     /* UART2 BRR when the entry was made */
    uint32_t baud;    /* UART clock / brr (0 when brr is 0) */
} sim_log_entry;

size_t sim_log_count(void);
/* Entry i (0 = oldest); a zeroed entry when out of range. */
sim_log_entry sim_log_at(size_t i);
void sim_log_clear(void);
/* Entry i as text: "W 21=0xFF", "R 5=0x38", "BAUD 9600"; a request without
 * answer ends in " -". Returns the length written (always terminated). */
size_t sim_log_format(size_t i, char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* TSC_SIM_H */
