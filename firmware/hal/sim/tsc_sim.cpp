// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * Simulated board for running the touch module on a PC: the register file
 * the module's reads and writes reach, by address. What each peripheral
 * does with them, and what is left out, is told in sim_board.h.
 */
#include "sim_board.h"

#include "tsc_regs.h"

namespace simboard {

// Register accesses from the module enter through the extern "C" functions and are sorted by
// address: the UART ranges go to the UART model, DMA channel 5 and the set-only or clear-only
// registers follow their own rules, and other addresses are plain storage. Everything acts on the
// one global board, which the line and TSC models change too.
Board::Board() { tsc_power_on_table(tsc); }

Board b;

namespace {

bool in_uart(uint32_t addr, uint32_t base) { return addr >= base && addr < base + UART_SIZE; }

void write_dma_channel(uint32_t offset, uint32_t value)
{
    uint32_t addr = DMA_CHANNEL5 + offset;
    uint32_t old = reg(addr);
    b.regs[addr] = value;
    // Only EN going from 0 to 1 loads the count and rewinds, so rewriting CCR with EN still on
    // does not disturb a pass under way. This is why the old value is read before the store.
    if (offset == DMA_CHANNEL_CCR(0) && (value & DMA_CHANNEL_CCR_EN) && !(old & DMA_CHANNEL_CCR_EN)) {
        b.dma_remaining = reg(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)) & DMA_CHANNEL_CNDTR_NDT;
        b.dma_pos = 0;
    } else if (offset == DMA_CHANNEL_CNDTR(0) && !(reg(DMA_CHANNEL_CCR(DMA_CHANNEL5)) & DMA_CHANNEL_CCR_EN)) {
        // While the channel is enabled, a new count is only stored; a circular channel takes it up
        // at its next restart.
        b.dma_remaining = value & DMA_CHANNEL_CNDTR_NDT;
    }
}

uint32_t read_any(uint32_t addr, bool consume)
{
    if (in_uart(addr, UART1))
        return read_uart(UART1, addr - UART1, consume);
    if (in_uart(addr, UART2))
        return read_uart(UART2, addr - UART2, consume);
    // The stored CNDTR stays the reload value while the working count falls: set to 10, it reads 6
    // after four bytes.
    if (addr == DMA_CHANNEL_CNDTR(DMA_CHANNEL5) &&
        (reg(DMA_CHANNEL_CCR(DMA_CHANNEL5)) & DMA_CHANNEL_CCR_EN))
        return b.dma_remaining;
    return reg(addr);
}

} // namespace
} // namespace simboard

using namespace simboard;

extern "C" {

uint32_t sim_reg_read(uint32_t addr) { return read_any(addr, true); }

uint32_t sim_reg_peek(uint32_t addr) { return read_any(addr, false); }

void sim_reg_write(uint32_t addr, uint32_t value)
{
    if (in_uart(addr, UART1)) {
        write_uart(UART1, addr - UART1, value);
    } else if (in_uart(addr, UART2)) {
        write_uart(UART2, addr - UART2, value);
    } else if (addr == DMA_ISR) {
        /* read-only */
    } else if (addr == DMA_IFCR) {
        b.regs[DMA_ISR] = reg(DMA_ISR) & ~value;
    } else if (addr >= DMA_CHANNEL5 && addr < DMA_CHANNEL5 + DMA_CHANNEL_SIZE) {
        write_dma_channel(addr - DMA_CHANNEL5, value);
    } else if (addr == NVIC_ISER) {
        b.regs[addr] = reg(addr) | value;
    } else if (addr == EXTI_RPR) {
        b.regs[addr] = reg(addr) & ~value;
    } else {
        b.regs[addr] = value;
    }
}

void sim_reg_write_addr(uint32_t addr, const volatile void *p)
{
    sim_reg_write(addr, (uint32_t)(uintptr_t)p);
    // A plain sim_reg_write to CMAR leaves this pointer unchanged.
    if (addr == DMA_CHANNEL_CMAR(DMA_CHANNEL5))
        b.cmar_ptr = (volatile uint8_t *)const_cast<volatile void *>(p);
}

// This also forgets the DMA pointer, and DMA bytes are dropped until CMAR is set again.
void sim_reset(void) { b = Board(); }

void sim_set_uart_clock(uint32_t hz) { b.uart_clock = hz; }

int sim_irq_pending(unsigned irqn)
{
    if (!(reg(NVIC_ISER) & (1u << (irqn % NVIC_ISER_BITS))))
        return 0;
    // Stays pending until the receive queue is emptied.
    if (irqn == UART2_IRQn)
        return (reg(UART_CR1(UART2)) & UART_CR1_RXNEIE) && !b.uart2_rx.empty();
    if (irqn == EXTI2_3_IRQn)
        return (reg(EXTI_RPR) & EXTI_RPR_RPIF2) && (reg(EXTI_IMR) & EXTI_IMR_IM2);
    return 0;
}

} // extern "C"
