// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * The simulated board's two UARTs: what is transmitted (UART1's bytes kept
 * for the caller, UART2's handed to the TSC model), UART2's receive queue
 * behind RDR, and ISR as the module polls it.
 */
#include "sim_board.h"

#include "tsc_regs.h"

#include <cstring>

namespace simboard {

namespace {

void transmit(uint32_t base, uint8_t byte)
{
    uint32_t cr1 = reg(UART_CR1(base));
    if (!(cr1 & UART_CR1_UE) || !(cr1 & UART_CR1_TE))
        return;
    if (base == UART1) {
        b.uart1_tx.push_back(byte);
    } else {
        b.uart2_tx.push_back(byte);
        tsc_byte(byte);
    }
}

/* A UART2 ISR read by the module: a held reply reaches the line once
 * enough of them have passed. */
void count_isr_read()
{
    ++b.uart2_isr_reads;
    if (b.delay_holding && b.uart2_isr_reads >= b.release_at) {
        b.delay_holding = false;
        std::vector<uint8_t> held;
        held.swap(b.held);
        deliver(held.data(), held.size());
    }
}

uint32_t read_rdr(uint32_t base, bool consume)
{
    if (base != UART2 || b.uart2_rx.empty())
        return base == UART2 ? reg(UART_RDR(UART2)) : 0u;
    uint8_t byte = b.uart2_rx.front();
    if (consume) {
        b.uart2_rx.pop_front();
        b.regs[UART_RDR(UART2)] = byte;
    }
    return byte;
}

/* Moves up to max of the oldest transmitted bytes out to buf. */
size_t take_sent(std::vector<uint8_t> &sent, uint8_t *buf, size_t max)
{
    size_t n = sent.size() < max ? sent.size() : max;
    if (n) {
        std::memcpy(buf, sent.data(), n);
        sent.erase(sent.begin(), sent.begin() + (long)n);
    }
    return n;
}

} // namespace

void write_uart(uint32_t base, uint32_t offset, uint32_t value)
{
    uint32_t addr = base + offset;
    switch (offset) {
    case UART_ISR(0): /* read-only */
        return;
    case UART_RDR(0): /* read-only */
        return;
    case UART_TDR(0):
        transmit(base, (uint8_t)value);
        return;
    case UART_CR1(0):
        b.regs[addr] = value;
        if (base == UART2 && !(value & UART_CR1_UE))
            b.uart2_rx.clear();
        return;
    case UART_BRR(0):
        b.regs[addr] = value;
        if (base == UART2)
            log_entry(SIM_LOG_BAUD, 0, 0, 0);
        return;
    default:
        b.regs[addr] = value;
    }
}

uint32_t read_uart(uint32_t base, uint32_t offset, bool consume)
{
    switch (offset) {
    case UART_ISR(0): {
        uint32_t isr = UART_ISR_TXE;
        if (base == UART2 && consume)
            count_isr_read();
        if (base == UART2 && !b.uart2_rx.empty())
            isr |= UART_ISR_RXNE;
        return isr;
    }
    case UART_RDR(0):
        return read_rdr(base, consume);
    default:
        return reg(base + offset);
    }
}

} // namespace simboard

using namespace simboard;

extern "C" {

size_t sim_uart1_count(void) { return b.uart1_tx.size(); }

size_t sim_uart1_take(uint8_t *buf, size_t max) { return take_sent(b.uart1_tx, buf, max); }

void sim_uart1_clear(void) { b.uart1_tx.clear(); }

size_t sim_uart2_tx_take(uint8_t *buf, size_t max) { return take_sent(b.uart2_tx, buf, max); }

unsigned long sim_uart2_isr_reads(void) { return b.uart2_isr_reads; }

size_t sim_uart2_rx_pending(void) { return b.uart2_rx.size(); }

} // extern "C"
