// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * Touch-sensing module nw6p040_tsc_config: start-up of the TSC (Tsc_Init),
 * its scan frames into the frame buffer by DMA, and the poll of the
 * firmware's main loop (TSC_Get_Result). The TSC's register set-up is in
 * tsc_setup.c, the low-power modes in tsc_power.c, the serial links in
 * tsc_uart.c.
 */
#include "NW6P040_tsc_config.h"
#include "tsc_device.h"
#include "tsc_module.h"
#include "tsc_regs.h"
#include "tsc_step.h"

uint32_t tsc_frame_bytes(uint8_t keys, uint8_t one_frequency)
{
    return TSC_SCAN_FRAME_BYTES((uint32_t)keys, one_frequency ? 1u : TSC_SCAN_FREQUENCIES);
}

/* ---- configuration into records --------------------------------------- */

void MX_TSC_DATA_Init(void)
{
    const uint16_t dif[TSC_KEYS_MAX] = {
        TSC_INIT.TOUCH0_DIF, TSC_INIT.TOUCH1_DIF, TSC_INIT.TOUCH2_DIF, TSC_INIT.TOUCH3_DIF,
        TSC_INIT.TOUCH4_DIF, TSC_INIT.TOUCH5_DIF, TSC_INIT.TOUCH6_DIF, TSC_INIT.TOUCH7_DIF,
    };
    for (uint32_t k = 0; k < TSC_KEYS_MAX; ++k)
        CapDif[k] = (uint8_t)(dif[k] & 0xFFu);
}

/* ---- start-up and scanning -------------------------------------------- */

void TSC_RESET_GPIO(void)
{
    tsc_reg_set(RCC_IOPENR, RCC_IOPENR_GPIOAEN);
    /* Drive low first, so PA7 never pulses high when it becomes an output. */
    tsc_reg_clear(GPIO_ODR(UART2_TX_PORT), 1UL << UART2_TX_PIN);
    tsc_pin_mode(UART2_TX_PORT, UART2_TX_PIN, GPIO_MODE_OUTPUT);
    tsc_delay(TSC_PAUSE_COUNT);
}

void TSC_DMA_INIT(void)
{
    tsc_reg_set(RCC_AHBENR, RCC_AHBENR_DMAEN);
    tsc_reg_set(RCC_APBENR2, RCC_APBENR2_SYSCFGEN);
    tsc_reg_field(SYSCFG_CFGR4, SYSCFG_CFGR4_DMA5_MAP, SYSCFG_CFGR4_DMA5_MAP_UART2_RX);
    tsc_reg_write(DMA_CHANNEL_CPAR(DMA_CHANNEL5), UART_RDR(UART2));
    tsc_reg_write_addr(DMA_CHANNEL_CMAR(DMA_CHANNEL5), tsc_data);
    dma_addr = (uintptr_t)tsc_data;
}

static uint32_t count_bits(uint8_t v)
{
    uint32_t n = 0;
    for (; v != 0u; v = (uint8_t)(v >> 1))
        n += v & 1u;
    return n;
}

uint8_t TSC_MODE_SET(void)
{
    uint8_t mode;
    uint32_t n;

    for (uint32_t i = 0; i < TSC_DATA_WORDS; ++i)
        tsc_data[i] = 0;
    n = count_bits(TSC_INIT.TSC_CHANEL);

    if (TSC_CHANNEL_SET())
        return 1;
    TSC_DMA_INIT();

    if (TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN == 1u && TSC_INIT.TSC_RELIABILITY_MODE_EN == 0u)
        mode = TSC_MODE_ONE_FREQUENCY;
    else if (TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN == 0u && TSC_INIT.TSC_RELIABILITY_MODE_EN == 1u)
        mode = TSC_MODE_FOUR_FREQUENCIES;
    else
        return 1;

    if (tsc_update(TSC_REG_MODE, TSC_MODE_SET_BITS,
                   ((uint32_t)TSC_INIT.TSC_TKFS_SET << TSC_MODE_FREQUENCY_SHIFT) + mode))
        return 1;

    tsc_reg_write(DMA_CHANNEL_CCR(DMA_CHANNEL5),
                  DMA_CHANNEL_CCR_TRANS_MODE | DMA_CHANNEL_CCR_MINC | DMA_CHANNEL_CCR_CIRC);
    tsc_reg_write(DMA_CHANNEL_CNDTR(DMA_CHANNEL5), tsc_frame_bytes((uint8_t)n, mode == TSC_MODE_ONE_FREQUENCY));

    if (tsc_update(TSC_REG_SCAN, TSC_SCAN_CONTROL, TSC_SCAN_ON))
        return 1;

    tsc_reg_set(UART_CR3(UART2), UART_CR3_DMAR);
    tsc_reg_set(DMA_CHANNEL_CCR(DMA_CHANNEL5), DMA_CHANNEL_CCR_EN);
    return 0;
}

uint8_t Tsc_Init(void)
{
    MX_TSC_DATA_Init();
    /* Run again while scanning (or after a sleep), the set-up would lose the
     * TSC's replies to the DMA or the receive interrupt, and the first poll
     * would handle a frame of the old set-up from the cleared buffer. On a
     * first start these bits are already clear. */
    tsc_reg_clear(UART_CR3(UART2), UART_CR3_DMAR);
    tsc_reg_clear(UART_CR1(UART2), UART_CR1_RXNEIE);
    tsc_reg_clear(DMA_CHANNEL_CCR(DMA_CHANNEL5), DMA_CHANNEL_CCR_EN);
    tsc_reg_write(DMA_IFCR, DMA_IFCR_CTCIF5);
    TSC_RESET_GPIO();
    MX_USART2_UART_TX_Init(TSC_RATE_POWER_ON);
    tsc_delay(TSC_PAUSE_COUNT);
    if (TSC_SET_CLK_BRR())
        return 1;
    if (TSC_CHANNEL_SET())
        return 1;
    if (TSC_DOUB_FILTER_CALIB_SET())
        return 1;
    /* A failed calibration still leaves a usable TSC: scanning starts. */
    (void)TSC_CALIBRATE_SET();
    if (TSC_INIT.TSC_DEBUG_MODE_EN == 1u)
        MX_USART1_DEBUG_Init();
    if (TSC_MODE_SET())
        return 1;
    return 0;
}

/* ---- the main loop's poll --------------------------------------------- */

uint8_t TSC_Get_Result(void)
{
    if (tsc_reg_test(DMA_ISR, DMA_ISR_TCIF5)) {
        tsc_decide();
        if (TSC_INIT.TSC_DEBUG_MODE_EN == 1u)
            Debug_Uart_Send();
        tsc_reg_write(DMA_IFCR, DMA_IFCR_CTCIF5);
    }
    return tsc_debounce();
}

