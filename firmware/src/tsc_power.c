// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * The low-power modes: the TSC put to sleep with a wake-up source armed,
 * and scanning again after it (TSC_ENABLE_SCAN); the TSC stopped, and
 * woken with scanning on (TSC_Wakeupstop). The DMA's mapping and addresses
 * stay as the start-up set them.
 */
#include "tsc_device.h"
#include "tsc_module.h"
#include "tsc_regs.h"

static uint8_t tsc_sensitivity_mode(void)
{
    return TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN == 1u ? 1u : 0u;
}

/* The wake-up source of the sleeping core, armed or not: the TSC's next
 * transmission seen as a rising edge on PB2 (EXTI line 2), or as a byte
 * received on UART2 (its receive interrupt; UART2_IRQHandler drops the
 * byte). Not armed, both pins belong to UART2 and replies reach the
 * polling code. */
static void tsc_wake_source(uint8_t armed)
{
    if (TSC_INIT.TSC_SLEEP_WAKE_MODE == 0u) {
        tsc_reg_field(UART_CR1(UART2), UART_CR1_RXNEIE, armed ? UART_CR1_RXNEIE : 0u);
        return;
    }
    if (armed) {
        NVIC_EnableIRQ(EXTI2_3_IRQn);
        tsc_pin_mode(UART2_RX_PORT, UART2_RX_PIN, GPIO_MODE_INPUT);
        tsc_pin_function(UART2_RX_PORT, UART2_RX_PIN, GPIO_AF_NONE);
    } else {
        tsc_pin_alternate(UART2_RX_PORT, UART2_RX_PIN, UART2_RX_AF);
        tsc_pin_alternate(UART2_TX_PORT, UART2_TX_PIN, UART2_TX_AF);
        tsc_pin_pull_up(UART2_TX_PORT, UART2_TX_PIN);
    }
    tsc_reg_field(EXTI_RTSR, EXTI_RTSR_RT2, armed ? EXTI_RTSR_RT2 : 0u);
    tsc_reg_field(EXTI_EXTICR1, EXTI_EXTICR1_EXTI2,
                  armed ? EXTI_EXTICR1_EXTI2_PB : EXTI_EXTICR1_EXTI2_PA);
    tsc_reg_field(EXTI_IMR, EXTI_IMR_IM2, armed ? EXTI_IMR_IM2 : 0u);
}

static void tsc_dma_off(void)
{
    tsc_reg_clear(UART_CR3(UART2), UART_CR3_DMAR);
    tsc_reg_clear(DMA_CHANNEL_CCR(DMA_CHANNEL5), DMA_CHANNEL_CCR_EN);
}

/* The DMA channel, off, sized for a frame of TSC_NUM keys in the configured
 * mode; returns its CCR with EN set, to be written once scanning is on. */
static uint32_t tsc_dma_resize(void)
{
    tsc_reg_write(DMA_CHANNEL_CNDTR(DMA_CHANNEL5),
                  tsc_frame_bytes(tsc_key_count(), tsc_sensitivity_mode()));
    return tsc_reg_read(DMA_CHANNEL_CCR(DMA_CHANNEL5)) | DMA_CHANNEL_CCR_EN;
}

/* Scanning on, then the DMA takes the frames: reception by DMA on and the
 * channel's kept CCR (with EN) written back. */
static uint8_t tsc_scan_with_dma(uint32_t ccr)
{
    if (Uart_write(TSC_REG_SCAN, TSC_SCAN_ON, 1))
        return 1;
    tsc_reg_set(UART_CR3(UART2), UART_CR3_DMAR);
    tsc_reg_write(DMA_CHANNEL_CCR(DMA_CHANNEL5), ccr);
    return 0;
}

uint8_t TSC_ENABLE_SCAN(void)
{
    uint8_t m = tsc_sensitivity_mode() ? TSC_MODE_ONE_FREQUENCY : TSC_MODE_FOUR_FREQUENCIES;
    uint32_t ccr;

    tsc_delay(TSC_PAUSE_COUNT);
    tsc_reg_set(RCC_AHBENR, RCC_AHBENR_DMAEN);
    tsc_reg_set(RCC_APBENR2, RCC_APBENR2_SYSCFGEN);
    tsc_reg_set(RCC_APBENR1, RCC_APBENR1_UART2EN);

    tsc_wake_source(0);
    ccr = tsc_dma_resize();
    (void)Uart_read(TSC_REG_CLOCK);

    if (Uart_read(TSC_REG_SCAN) != TSC_SCAN_AFTER_SLEEP)
        return 1;
    if (Uart_write(TSC_REG_MODE, m, 1))
        return 1;
    if (Uart_read(TSC_REG_MODE) != m)
        return 1;
    if (tsc_scan_off())
        return 1;
    if (TSC_CHANNEL_SET())
        return 1;
    return tsc_scan_with_dma(ccr);
}

/* Channel block off and the read-backs the TSC gives in its rest state. */
static uint8_t tsc_rest_registers(void)
{
    static const uint8_t regs[][3] = {
        {TSC_REG_CHANNEL_BLOCK, TSC_CHANNEL_BLOCK_ON, TSC_CHANNEL_BLOCK_READBACK},
        {TSC_REG_REST_MODE, TSC_REST_MODE_VALUE, TSC_REST_MODE_VALUE},
        {TSC_REG_REST_MASK0, TSC_REST_MASK_VALUE, TSC_REST_MASK_VALUE},
        {TSC_REG_REST_MASK1, TSC_REST_MASK_VALUE, TSC_REST_MASK_VALUE}};
    for (uint32_t i = 0; i < sizeof regs / sizeof regs[0]; ++i) {
        if (Uart_write(regs[i][0], regs[i][1], 1))
            return 1;
        if (Uart_read(regs[i][0]) != regs[i][2])
            return 1;
    }
    return 0;
}

uint8_t TSC_Gotosleep(void)
{
    (void)Uart_write(TSC_REG_SCAN, TSC_SCAN_OFF, 0);
    tsc_delay(TSC_POWER_WAIT_COUNT);
    tsc_dma_off();

    if (Uart_write(TSC_REG_MODE,
                   TSC_MODE_SLEEP | (tsc_sensitivity_mode() ? TSC_MODE_ONE_FREQUENCY
                                                            : TSC_MODE_FOUR_FREQUENCIES),
                   1))
        return 1;
    (void)TSC_SET_THE_EN();
    if (tsc_rest_registers())
        return 1;
    if (Uart_write(TSC_REG_SCAN, TSC_SCAN_BEFORE_SLEEP, 1))
        return 1;
    (void)Uart_write(TSC_REG_POWER, TSC_POWER_SLEEP, 0);
    tsc_delay(TSC_POWER_WAIT_COUNT);

    tsc_wake_source(1);
    tsc_delay(TSC_POWER_WAIT_COUNT);
    return 0;
}

uint8_t TSC_Gotostop(void)
{
    tsc_dma_off();
    tsc_delay(TSC_POWER_WAIT_COUNT);
    if (tsc_scan_off())
        return 1;
    if (tsc_rest_registers())
        return 1;
    (void)Uart_write(TSC_REG_POWER, TSC_POWER_STOP, 0);
    tsc_delay(TSC_POWER_WAIT_COUNT);
    return 0;
}

uint8_t TSC_Wakeupstop(void)
{
    uint32_t ccr;

    tsc_delay(TSC_POWER_WAIT_COUNT);
    tsc_reg_set(RCC_AHBENR, RCC_AHBENR_DMAEN);
    tsc_reg_set(RCC_APBENR2, RCC_APBENR2_SYSCFGEN);
    MX_USART2_UART_TX_Init(TSC_BRR);
    tsc_dma_off();

    /* The halted TSC wakes on this request and does not answer it. */
    (void)Uart_read(TSC_REG_CLOCK);

    ccr = tsc_dma_resize();

    if (tsc_update(TSC_REG_CLOCK, TSC_CLOCK_WOKEN, TSC_CLOCK_WOKEN))
        return 1;
    return tsc_scan_with_dma(ccr);
}
