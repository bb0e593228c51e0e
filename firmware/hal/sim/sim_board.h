// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SIM_BOARD_H
#define SIM_BOARD_H

/*
 * Inside of the simulated board (tsc_sim.h is its outside), shared by its
 * files:
 *
 *   tsc_sim.cpp       the register file: reads and writes by address,
 *                     reset, the NVIC's view of pending interrupts
 *   tsc_sim_uart.cpp  UART1 and UART2: transmit, receive queue, ISR
 *   tsc_sim_line.cpp  the TSC's transmit line at PB2: to UART2, to DMA
 *                     channel 5, or as edges to EXTI line 2
 *   tsc_sim_tsc.cpp   the TSC model: the register protocol, its table,
 *                     sleep, stop and calibration, and its faults
 *   tsc_sim_log.cpp   the request log
 *
 * Modelled: a 32-bit register file at the module's addresses. UART1 records
 * every byte written to TDR while UE and TE are on; TXE always reads 1.
 * UART2 hands transmitted bytes to the TSC model; received bytes queue
 * behind RDR (RXNE = queue not empty, reading RDR takes one) or go to DMA
 * channel 5 when DMAR is on, the channel enabled and SYSCFG maps it to
 * UART2 reception; turning UE off empties the receive queue, as resetting a
 * UART does. DMA channel 5 copies byte by byte from CMAR on (MINC), counts
 * CNDTR down, sets TCIF5 after each pass and, when circular, restarts.
 * DMA IFCR clears ISR bits, NVIC ISER only sets bits, EXTI RPR clears on
 * writing 1. RCC, GPIO, SYSCFG, EXTI and NVIC otherwise keep what is
 * written. PB2 routes the TSC's transmissions: alternate function 2 to
 * UART2, input mode to EXTI line 2 (a rising edge per byte, pending when
 * the rising trigger is on and port B is selected).
 *
 * The TSC model answers the 5-byte register protocol at once from a table
 * of 256 registers: writes are acknowledged (not those to register 0, which
 * put it to sleep or stop), reads answer the table. Register 5 reads back
 * with bit 5 set; write 19 = 1 while register 18 holds 5 runs a calibration
 * (acknowledge plus done or failed reply, scriptable); entering sleep
 * clears the scan bit of register 19; a stopped TSC drops the first request
 * it receives and wakes.
 *
 * Not modelled: time (everything happens at once, polls cost nothing),
 * baud-rate agreement and character format between UART2 and the TSC (the
 * log records the rate each request was sent at), parity and framing,
 * clock enables (peripherals work with their clock off), the TSC reset
 * through PA7, interrupt delivery (sim_irq_pending tells what would fire;
 * the caller runs the handler), scan timing (frames come only from
 * sim_tsc_transmit), the core's sleep and stop.
 */

#include "tsc_sim.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace simboard {

/* Registers of the TSC model. */
constexpr size_t kTscRegisters = 256;
/* The UARTs' clock after reset (sim_set_uart_clock changes it). */
constexpr uint32_t kUartClockAtReset = 48000000u;
/* Most bytes a scripted reply (sim_fault_next_reply) keeps. */
constexpr size_t kNextReplyMax = 16;

/* Faults of the TSC model, cleared by sim_reset and sim_fault_clear. */
struct Faults {
    bool silent = false;
    std::set<uint8_t> ignored;
    std::map<uint8_t, uint8_t> readback;
    std::map<uint8_t, uint8_t> other_reg;
    bool stray_pending = false;
    uint8_t stray_byte = 0;
    std::vector<uint8_t> next_reply;
    bool next_reply_pending = false;
    int calibration = SIM_CAL_DONE;
    bool delay_armed = false; /* the next reply is to be held */
    unsigned long delay_reads = 0;
};

/* The register file by address: a replay reads the DMA and UART routing
 * registers for every scan frame, so a register is found in a probe or
 * two rather than by a tree's descent. Registers never written read 0. */
class RegisterFile {
public:
    /* The register's value, nullptr when never written. */
    const uint32_t *find(uint32_t addr) const
    {
        if (slots.empty())
            return nullptr;
        for (size_t i = slot(addr);; i = (i + 1) & (slots.size() - 1)) {
            const Slot &s = slots[i];
            if (!s.used)
                return nullptr;
            if (s.addr == addr)
                return &s.value;
        }
    }
    /* The register to write, 0 when new. */
    uint32_t &operator[](uint32_t addr)
    {
        if (2 * (used + 1) > slots.size())
            grow();
        size_t i = slot(addr);
        for (; slots[i].used; i = (i + 1) & (slots.size() - 1))
            if (slots[i].addr == addr)
                return slots[i].value;
        slots[i] = Slot{addr, 0, true};
        ++used;
        return slots[i].value;
    }

private:
    struct Slot {
        uint32_t addr;
        uint32_t value;
        bool used;
    };
    size_t slot(uint32_t addr) const { return size_t((addr >> 2) * 2654435761u) & (slots.size() - 1); }
    void grow()
    {
        std::vector<Slot> old(slots.empty() ? 64 : 2 * slots.size(), Slot{0, 0, false});
        old.swap(slots);
        used = 0;
        for (const Slot &s : old)
            if (s.used)
                (*this)[s.addr] = s.value;
    }
    std::vector<Slot> slots;
    size_t used = 0;
};

struct Board {
    Board(); /* at power-on */

    RegisterFile regs;
    uint32_t uart_clock = kUartClockAtReset;

    std::vector<uint8_t> uart1_tx;
    std::vector<uint8_t> uart2_tx;
    std::deque<uint8_t> uart2_rx;
    unsigned long uart2_isr_reads = 0;

    /* DMA channel 5 working state */
    volatile uint8_t *cmar_ptr = nullptr;
    uint32_t dma_remaining = 0;
    uint32_t dma_pos = 0;
    unsigned dma_passes = 0;

    /* TSC model */
    uint8_t tsc[kTscRegisters] = {};
    int tsc_state = SIM_TSC_RUNNING;
    std::vector<uint8_t> tsc_rx;

    Faults faults;
    /* A reply held back by sim_fault_reply_delay. */
    bool delay_holding = false;
    unsigned long release_at = 0; /* value of uart2_isr_reads */
    std::vector<uint8_t> held;

    std::vector<sim_log_entry> log;
};

extern Board b;

/* A register's stored value (0 when never written). */
inline uint32_t reg(uint32_t addr)
{
    const uint32_t *value = b.regs.find(addr);
    return value ? *value : 0u;
}

/* ---- UARTs (tsc_sim_uart.cpp) ---- */
void write_uart(uint32_t base, uint32_t offset, uint32_t value);
uint32_t read_uart(uint32_t base, uint32_t offset, bool consume);

/* ---- the TSC's line (tsc_sim_line.cpp) ---- */
/* Bytes on the TSC's transmit line, arriving at PB2, one by one. */
void deliver(const uint8_t *bytes, size_t n);
void line_byte(uint8_t byte);

/* ---- the TSC model (tsc_sim_tsc.cpp) ---- */
/* The TSC's register table at power-on. */
void tsc_power_on_table(uint8_t *table);
/* One byte from UART2's transmitter reaches the TSC. */
void tsc_byte(uint8_t byte);
/* Register `r` as a read answers it. */
uint8_t tsc_read_value(uint8_t r);

/* ---- the request log (tsc_sim_log.cpp) ---- */
void log_entry(int kind, uint8_t r, uint8_t value, int answered);

} // namespace simboard

#endif /* SIM_BOARD_H */
