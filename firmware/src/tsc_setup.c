// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * The TSC's set-up over the register protocol: the link-rate and clock
 * change, the channels, the filters, frequency hopping, time slots,
 * threshold range and reference levels, the sleep thresholds, the scan bit
 * and the calibration. Each returns 0, or 1 at its first failing write or
 * wrong read-back.
 */
#include "tsc_device.h"
#include "tsc_module.h"

/* A TSC register value read back with the bits of `field` replaced: they
 * are cleared and `bits` is added, the result kept to 8 bits. */
static uint8_t tsc_field_replaced(uint8_t value, uint32_t field, uint32_t bits)
{
    return (uint8_t)((value & ~field) + bits);
}

static void tsc_pause(void)
{
    tsc_delay(TSC_PAUSE_COUNT);
}

/* The clock set-up of each TSC clock choice: the value of the clock
 * register (0: none sent), the UART2 rate the TSC answers at after it,
 * whether the clock register is read back, and the final link-rate value. */
typedef struct {
    uint32_t tsc_clk;
    uint8_t clock_value;
    uint32_t baud;
    uint8_t check;
    uint8_t baud_value;
} tsc_clock_setup;

static const tsc_clock_setup tsc_clock_setups[] = {
    {2000000U, TSC_CLOCK_2M, 31250U, 1, TSC_BAUD_LAST_2M},
    {4000000U, TSC_CLOCK_4M, 250000U, 0, TSC_BAUD_LAST},
    {8000000U, TSC_CLOCK_8M, 500000U, 0, TSC_BAUD_LAST},
    {16000000U, 0, 0, 0, TSC_BAUD_LAST},
};

/* A change of the TSC's rate is answered at the new rate, so it is sent
 * without waiting and read back once UART2 has followed. */
static uint8_t tsc_rate_step(uint8_t reg, uint8_t value, uint32_t baud, uint8_t check)
{
    (void)Uart_write(reg, value, 0);
    tsc_pause();
    MX_USART2_UART_TX_Init(baud);
    tsc_pause();
    return check && Uart_read(reg) != value;
}

uint8_t TSC_SET_CLK_BRR_FOR(uint32_t tsc_clk)
{
    const tsc_clock_setup *setup = 0;
    for (uint32_t i = 0; i < sizeof tsc_clock_setups / sizeof tsc_clock_setups[0]; ++i)
        if (tsc_clock_setups[i].tsc_clk == tsc_clk)
            setup = &tsc_clock_setups[i];

    if (tsc_rate_step(TSC_REG_BAUD, TSC_BAUD_FIRST, TSC_RATE_BAUD_FIRST, 1))
        return 1;
    if (tsc_rate_step(TSC_REG_BAUD_STEP, TSC_BAUD_STEP_VALUE, TSC_RATE_BAUD_STEP, 1))
        return 1;
    if (setup == 0)
        return 1;
    if (setup->clock_value != 0u &&
        tsc_rate_step(TSC_REG_CLOCK, setup->clock_value, setup->baud, setup->check))
        return 1;
    (void)Uart_write(TSC_REG_BAUD, setup->baud_value, 0);
    if (setup->clock_value == 0u)
        tsc_pause();

    tsc_pause();
    MX_USART2_UART_TX_Init(TSC_BRR);
    tsc_pause();
    return 0;
}

uint8_t TSC_SET_CLK_BRR(void)
{
    return TSC_SET_CLK_BRR_FOR(TSC_CLK);
}

uint8_t TSC_CHANNEL_SET(void)
{
    uint8_t low = TSC_INIT.TSC_CHANEL & TSC_KEY_NIBBLE_MASK;
    uint8_t high = (uint8_t)(TSC_INIT.TSC_CHANEL >> TSC_KEY1_SHIFT);

    if (Uart_write(TSC_REG_TKSITR, TSC_INIT.TSC_TKSITR_SET, 1))
        return 1;
    /* Without the channel block the nibbles are not sent; the read-back of
     * the block then tells. */
    if (Uart_write(TSC_REG_CHANNEL_BLOCK, TSC_CHANNEL_BLOCK_ON, 1) == 0 &&
        Uart_write(TSC_REG_REST_MASK1, TSC_REST_MASK_VALUE, 1) == 0) {
        if (low != 0u && Uart_write(TSC_REG_KEY0, (uint8_t)(low + TSC_KEY_NIBBLE_BASE), 1))
            return 1;
        if (high != 0u && Uart_write(TSC_REG_KEY1, (uint8_t)(high + TSC_KEY_NIBBLE_BASE), 1))
            return 1;
    }
    if (Uart_read(TSC_REG_CHANNEL_BLOCK) != TSC_CHANNEL_BLOCK_READBACK)
        return 1;
    return 0;
}

/* A filter register's new value: its kept bits, plus each enable flag
 * times its bit (a flag above 1 carries into the next bits). */
static uint8_t tsc_filter_value(uint8_t read, uint8_t doubling, uint8_t filtering)
{
    return (uint8_t)((read & TSC_FILTER_KEPT) + doubling * TSC_FILTER_DOUBLING +
                     filtering * TSC_FILTER_FILTERING);
}

uint8_t TSC_DOUB_FILTER_CALIB_SET(void)
{
    uint8_t m0 = Uart_read(TSC_REG_M0_FILTER);
    uint8_t m1 = Uart_read(TSC_REG_M1_FILTER);

    if (Uart_write(TSC_REG_M0_FILTER,
                   tsc_filter_value(m0, TSC_INIT.TSC_M0_FRE_DOUBLING_EN,
                                    TSC_INIT.TSC_M0_FRE_FILTERING_EN),
                   1))
        return 1;
    if (Uart_write(TSC_REG_M1_FILTER,
                   tsc_filter_value(m1, TSC_INIT.TSC_M1_FRE_DOUBLING_EN,
                                    TSC_INIT.TSC_M1_FRE_FILTERING_EN),
                   1))
        return 1;
    return 0;
}

/* Writes each register of `regs` with its value, waiting for each
 * acknowledge; 1 at the first that fails. */
static uint8_t tsc_write_each(const uint8_t *regs, const uint8_t *values, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (Uart_write(regs[i], values[i], 1))
            return 1;
    return 0;
}

uint8_t TSC_SET_FRE_HOPPING(void)
{
    static const uint8_t regs[] = {TSC_REG_TKM0SOFCR_1M_3M, TSC_REG_TKM1SOFCR_1M_3M,
                                    TSC_REG_TKM0SOFCR_7M_11M, TSC_REG_TKM1SOFCR_7M_11M};
    const Tsc_Init_TypeDef *c = &TSC_INIT;
    const uint8_t values[sizeof regs] = {
        (uint8_t)(((uint32_t)c->TSC_TKM0SOFCR_3M << TSC_HOP_SECOND_SHIFT) | c->TSC_TKM0SOFCR_1M),
        (uint8_t)(((uint32_t)c->TSC_TKM1SOFCR_3M << TSC_HOP_SECOND_SHIFT) | c->TSC_TKM1SOFCR_1M),
        (uint8_t)(((uint32_t)c->TSC_TKM0SOFCR_11M << TSC_HOP_SECOND_SHIFT) | c->TSC_TKM0SOFCR_7M),
        (uint8_t)(((uint32_t)c->TSC_TKM1SOFCR_11M << TSC_HOP_SECOND_SHIFT) | c->TSC_TKM1SOFCR_7M),
    };
    return tsc_write_each(regs, values, sizeof regs);
}

uint8_t TSC_TIM_SLOT_SET(void)
{
    static const uint8_t regs[] = {TSC_REG_TKTS1CRR, TSC_REG_TKTS2CRR, TSC_REG_TKTS3CRR,
                                    TSC_REG_TKTS4CRR};
    const uint8_t values[sizeof regs] = {TSC_INIT.TSC_TKTS1CRR_SET, TSC_INIT.TSC_TKTS2CRR_SET,
                               TSC_INIT.TSC_TKTS3CRR_SET, TSC_INIT.TSC_TKTS4CRR_SET};
    return tsc_write_each(regs, values, sizeof regs);
}

uint8_t TSC_THRESHOLD_RANG_SET(void)
{
    return Uart_write(TSC_REG_TKTHRAR, TSC_INIT.TSC_TKTHRAR_SET, 1);
}

/* A 16-bit reference level into its register pair, high byte first. */
static uint8_t tsc_write_level(uint8_t high_reg, uint8_t low_reg, uint16_t level)
{
    if (Uart_write(high_reg, (uint8_t)(level >> 8), 1))
        return 1;
    return Uart_write(low_reg, (uint8_t)(level & 0xFFu), 1);
}

uint8_t TSC_SET_THE_VALUE(void)
{
    if (tsc_write_level(TSC_REG_THS_1M_H, TSC_REG_THS_1M_L, TSC_INIT.TSC_THS_1M))
        return 1;
    if (tsc_write_level(TSC_REG_THS_3M_H, TSC_REG_THS_3M_L, TSC_INIT.TSC_THS_3M))
        return 1;
    if (tsc_write_level(TSC_REG_THS_7M_H, TSC_REG_THS_7M_L, TSC_INIT.TSC_THS_7M))
        return 1;
    return tsc_write_level(TSC_REG_THS_11M_H, TSC_REG_THS_11M_L, TSC_INIT.TSC_THS_11M);
}

uint8_t TSC_SET_THE_EN(void)
{
    uint8_t scan;
    if (Uart_write(TSC_REG_THSCFGR, TSC_INIT.TSC_THSCFGR_SET, 1))
        return 1;
    if (Uart_write(TSC_REG_TKTHRAR, TSC_INIT.TSC_THS_SLEEP_1M_7M_8M_11M, 1))
        return 1;
    /* The enable goes onto the scan control's value, not onto the threshold
     * configuration just written. */
    scan = Uart_read(TSC_REG_SCAN);
    return Uart_write(TSC_REG_THSCFGR,
                      tsc_field_replaced(scan, TSC_THSCFGR_ENABLE, TSC_THSCFGR_ENABLE), 1);
}

uint8_t tsc_update(uint8_t reg, uint32_t field, uint32_t bits)
{
    uint8_t value = Uart_read(reg);
    return Uart_write(reg, tsc_field_replaced(value, field, bits), 1);
}

uint8_t TSC_DISABLE_SCAN(void)
{
    return tsc_update(TSC_REG_SCAN, TSC_SCAN_ON, TSC_SCAN_OFF);
}

uint8_t tsc_scan_off(void)
{
    if (Uart_write(TSC_REG_SCAN, TSC_SCAN_OFF, 1))
        return 1;
    return Uart_read(TSC_REG_SCAN) != TSC_SCAN_OFF;
}

/* Write of the calibration mode, as one step of the calibration set-up. */
static uint8_t tsc_calibration_mode(void)
{
    return Uart_write(TSC_REG_MODE, TSC_MODE_CALIBRATION, 1);
}

uint8_t TSC_CALIBRATE_SET(void)
{
    /* In this order; the first step that fails ends the set-up. */
    static uint8_t (*const steps[])(void) = {
        TSC_DOUB_FILTER_CALIB_SET, TSC_SET_FRE_HOPPING,  TSC_CHANNEL_SET,
        TSC_TIM_SLOT_SET,          TSC_THRESHOLD_RANG_SET, TSC_SET_THE_VALUE,
        TSC_DISABLE_SCAN,          tsc_calibration_mode, Uart_CALIBRATE_START,
    };
    for (uint32_t i = 0; i < sizeof steps / sizeof steps[0]; ++i)
        if (steps[i]())
            return 1;
    return 0;
}
