// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * The TSC's transmit line as it arrives at PB2 on the simulated board:
 * routed to UART2's receiver, from there to DMA channel 5 when reception
 * by DMA is on, or, with PB2 a plain input, seen by EXTI line 2 as edges.
 */
#include "sim_board.h"

#include "tsc_regs.h"

namespace simboard {

namespace {

bool dma_takes_uart2()
{
    return (reg(UART_CR3(UART2)) & UART_CR3_DMAR) &&
           (reg(DMA_CHANNEL_CCR(DMA_CHANNEL5)) & DMA_CHANNEL_CCR_EN) &&
           (reg(SYSCFG_CFGR4) & SYSCFG_CFGR4_DMA5_MAP) == SYSCFG_CFGR4_DMA5_MAP_UART2_RX;
}

uint32_t pb2_mode() { return gpio_pin_value(reg(GPIO_MODER(UART2_RX_PORT)), UART2_RX_PIN, GPIO_MODE_BITS); }

/* Whether PB2 routes the TSC's line to UART2's receiver, and it takes it. */
bool uart2_receives()
{
    uint32_t function = gpio_pin_value(reg(GPIO_AFRL(UART2_RX_PORT)), UART2_RX_PIN, GPIO_AF_BITS);
    if (pb2_mode() != GPIO_MODE_AF || function != UART2_RX_AF)
        return false;
    uint32_t cr1 = reg(UART_CR1(UART2));
    return (cr1 & UART_CR1_UE) && (cr1 & UART_CR1_RE);
}

/* Bytes into DMA channel 5, from CMAR on. Its set-up is read once: nothing
 * changes it while the bytes arrive. */
void dma_bytes(const uint8_t *bytes, size_t n)
{
    if (b.cmar_ptr == nullptr)
        return;
    const uint32_t ccr = reg(DMA_CHANNEL_CCR(DMA_CHANNEL5));
    /* A finished non-circular channel takes nothing. The bytes go in runs
     * up to the pass's end, the channel's state kept in locals meanwhile:
     * the stores through cmar_ptr would otherwise reload it every byte. */
    const bool minc = (ccr & DMA_CHANNEL_CCR_MINC) != 0;
    volatile uint8_t *const mem = b.cmar_ptr;
    size_t i = 0;
    while (i < n && b.dma_remaining != 0) {
        const size_t run = n - i < b.dma_remaining ? n - i : b.dma_remaining;
        uint32_t pos = b.dma_pos;
        for (size_t j = 0; j < run; ++j) {
            mem[pos] = bytes[i + j];
            pos += minc ? 1u : 0u;
        }
        b.dma_pos = pos;
        b.dma_remaining -= uint32_t(run);
        i += run;
        if (b.dma_remaining == 0) {
            ++b.dma_passes;
            b.regs[DMA_ISR] = reg(DMA_ISR) | DMA_ISR_TCIF5;
            if (ccr & DMA_CHANNEL_CCR_CIRC) {
                b.dma_remaining = reg(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)) & DMA_CHANNEL_CNDTR_NDT;
                b.dma_pos = 0;
            }
        }
    }
}

} // namespace

void line_byte(uint8_t byte)
{
    if (uart2_receives()) {
        if (dma_takes_uart2())
            dma_bytes(&byte, 1);
        else
            b.uart2_rx.push_back(byte);
    } else if (pb2_mode() == GPIO_MODE_INPUT) {
        /* Every character ends with a rising edge (its stop bit). */
        if ((reg(EXTI_RTSR) & EXTI_RTSR_RT2) &&
            (reg(EXTI_EXTICR1) & EXTI_EXTICR1_EXTI2) == EXTI_EXTICR1_EXTI2_PB)
            b.regs[EXTI_RPR] = reg(EXTI_RPR) | EXTI_RPR_RPIF2;
    }
}

void deliver(const uint8_t *bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        line_byte(bytes[i]);
}

} // namespace simboard

using namespace simboard;

extern "C" {

void sim_tsc_transmit(const uint8_t *bytes, size_t n)
{
    /* A scan frame by DMA, the bulk of a replay, without looking up the
     * line's route for every byte. */
    if (uart2_receives() && dma_takes_uart2()) {
        dma_bytes(bytes, n);
        return;
    }
    deliver(bytes, n);
}

unsigned sim_dma_passes(void) { return b.dma_passes; }

} // extern "C"
