/*
 * Touch-sensing module nw6p040_tsc_config: TSC set-up over UART2, scan
 * frames by DMA, debounced touch result, low-power modes and the debug link.
 */
#include "NW6P040_tsc_config.h"
#include "tsc_device.h"
#include "tsc_regs.h"
#include "tsc_step.h"

/* ---- helpers ---------------------------------------------------------- */

static uint8_t tsc_sensitivity_mode(void)
{
    return TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN == 1u ? 1u : 0u;
}

/* Bytes of one scan frame of `keys` keys: one or four frequency blocks. */
static uint32_t tsc_frame_bytes(uint8_t keys, uint8_t one_frequency)
{
    return TSC_SCAN_FRAME_BYTES((uint32_t)keys, one_frequency ? 1u : 4u);
}

/* A 2-bit (mode, speed, pull) or 4-bit (alternate function) field of one
 * pin, read-modify-write. */
static void gpio_pin_field(uint32_t reg, uint32_t pin, uint32_t width, uint32_t value)
{
    tsc_reg_field(reg, GPIO_PIN_MASK(pin, width), value << (pin * width));
}

static void gpio_mode(uint32_t port, uint32_t pin, uint32_t mode)
{
    gpio_pin_field(GPIO_MODER(port), pin, GPIO_MODE_BITS, mode);
}

static void gpio_pull_up(uint32_t port, uint32_t pin)
{
    gpio_pin_field(GPIO_PUPDR(port), pin, GPIO_MODE_BITS, GPIO_PULL_UP);
}

/* The 4-bit alternate-function field of a pin, in AFRL or AFRH. */
static void gpio_function(uint32_t port, uint32_t pin, uint32_t function)
{
    if (pin < GPIO_AFRL_PINS)
        gpio_pin_field(GPIO_AFRL(port), pin, GPIO_AF_BITS, function);
    else
        gpio_pin_field(GPIO_AFRH(port), pin - GPIO_AFRL_PINS, GPIO_AF_BITS, function);
}

static void gpio_alternate(uint32_t port, uint32_t pin, uint32_t function)
{
    gpio_mode(port, pin, GPIO_MODE_AF);
    gpio_pin_field(GPIO_OSPEEDR(port), pin, GPIO_MODE_BITS, GPIO_SPEED_HIGHEST);
    gpio_function(port, pin, function);
}

/* A TSC register value read back with the bits of `field` replaced: they
 * are cleared and `bits` is added, the result kept to 8 bits. */
static uint8_t tsc_field_replaced(uint8_t value, uint32_t field, uint32_t bits)
{
    return (uint8_t)((value & ~field) + bits);
}

/* BRR for a baud rate; a rate of 0 would divide by zero. */
static uint32_t uart_brr_for(uint32_t baud)
{
    return baud != 0u ? TSC_INIT.SYS_CLK / baud : 0u;
}

static void uart_send_byte(uint32_t uart, uint8_t byte)
{
    tsc_reg_write(UART_TDR(uart), byte);
    while (!USART_IsActiveFlag_TXE(uart)) {
    }
}

static void uart_send(uint32_t uart, const uint8_t *bytes, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        uart_send_byte(uart, bytes[i]);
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

/* ---- UART links ------------------------------------------------------- */

/* Receive buffer of a wait for a TSC reply (10 bytes for calibration). */
static uint8_t uart_rx_buf[2u * TSC_MSG_BYTES];

static const uint8_t uart_ack[TSC_MSG_BYTES] = TSC_REPLY_ACK;
static const uint8_t uart_cal_done[TSC_MSG_BYTES] = TSC_REPLY_CAL_DONE;
static const uint8_t uart_cal_failed[TSC_MSG_BYTES] = TSC_REPLY_CAL_FAILED;

static uint8_t bytes_equal(const uint8_t *a, const uint8_t *b, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return 0;
    return 1;
}

/* One poll of UART2: store a waiting byte at the next position of the
 * buffer (dropped once `size` bytes are stored). Returns the count stored. */
static uint32_t uart_poll_store(uint32_t stored, uint32_t size)
{
    if (USART_IsActiveFlag_RXNE(UART2)) {
        uint8_t byte = (uint8_t)tsc_reg_read(UART_RDR(UART2));
        if (stored < size)
            uart_rx_buf[stored++] = byte;
    }
    return stored;
}

/* Sends a request; the first reply bytes of the wait that follows go to a
 * cleared buffer. */
static void uart_request(const uint8_t *request, uint32_t n)
{
    for (uint32_t i = 0; i < TSC_MSG_BYTES; ++i)
        uart_rx_buf[i] = 0;
    uart_send(UART2, request, n);
}

void NVIC_EnableIRQ(uint32_t IRQn)
{
    tsc_reg_write(NVIC_ISER, 1UL << (IRQn % 32u));
}

uint8_t USART_IsActiveFlag_TXE(uint32_t USARTx)
{
    return tsc_reg_test(UART_ISR(USARTx), UART_ISR_TXE);
}

uint8_t USART_IsActiveFlag_RXNE(uint32_t USARTx)
{
    return tsc_reg_test(UART_ISR(USARTx), UART_ISR_RXNE);
}

void MX_USART2_UART_TX_Init(uint32_t BRR)
{
    tsc_reg_clear(UART_CR1(UART2), UART_CR1_UE);
    tsc_reg_set(RCC_APBENR1, RCC_APBENR1_UART2EN);
    tsc_reg_set(RCC_IOPENR, RCC_IOPENR_GPIOAEN | RCC_IOPENR_GPIOBEN);

    NVIC_EnableIRQ(UART2_IRQn);

    gpio_alternate(UART2_TX_PORT, UART2_TX_PIN, UART2_TX_AF);
    gpio_pull_up(UART2_TX_PORT, UART2_TX_PIN);
    gpio_alternate(UART2_RX_PORT, UART2_RX_PIN, UART2_RX_AF);

    /* 8 data bits with even parity. */
    tsc_reg_set(UART_CR1(UART2), UART_CR1_RE | UART_CR1_TE | UART_CR1_PCE | UART_CR1_M0);
    tsc_reg_write(UART_BRR(UART2), uart_brr_for(BRR));
    tsc_reg_set(UART_CR3(UART2), UART_CR3_OVRDIS);
    tsc_reg_set(UART_CR1(UART2), UART_CR1_UE);
}

void MX_USART1_DEBUG_Init(void)
{
    /* TSC_DEBUG_GPIO_SET: port index, pin and alternate function, a byte
     * each from bit 16 down. */
    static const uint32_t ports[] = {GPIOA, GPIOB, GPIOC, GPIOF};
    uint32_t set = TSC_INIT.TSC_DEBUG_GPIO_SET;
    uint32_t port = (set >> 16) & 0xFFu;
    uint32_t pin = (set >> 8) & 0xFFu;
    uint32_t function = set & 0xFFu;

    tsc_reg_clear(UART_CR1(UART1), UART_CR1_UE);
    tsc_reg_set(RCC_APBENR2, RCC_APBENR2_UART1EN);
    tsc_reg_set(RCC_IOPENR, RCC_IOPENR_GPIOAEN | RCC_IOPENR_GPIOBEN | RCC_IOPENR_GPIOCEN |
                                RCC_IOPENR_GPIOFEN);

    /* A port or pin that does not exist leaves every pin alone. */
    if (port < sizeof ports / sizeof ports[0] && pin < GPIO_PINS) {
        gpio_alternate(ports[port], pin, function);
        gpio_pull_up(ports[port], pin);
    }

    /* 8 data bits, no parity, one stop bit: the character the PC's serial
     * port is opened for. */
    tsc_reg_clear(UART_CR1(UART1), UART_CR1_M0 | UART_CR1_PCE);
    tsc_reg_set(UART_CR1(UART1), UART_CR1_TE);
    tsc_reg_write(UART_BRR(UART1), uart_brr_for(TSC_INIT.TSC_DBG_BRR));
    tsc_reg_set(UART_CR3(UART1), UART_CR3_OVRDIS);
    tsc_reg_set(UART_CR1(UART1), UART_CR1_UE);
}

uint8_t Uart_write(uint8_t addr, uint8_t data, uint8_t check)
{
    const uint8_t request[TSC_MSG_BYTES] = {TSC_REQUEST_SYNC0, TSC_REQUEST_SYNC1, addr,
                                            TSC_OP_WRITE, data};
    uint32_t stored = 0;
    uint32_t polls = 0;

    uart_request(request, TSC_MSG_BYTES);
    if (check == 0u)
        return 0;

    for (;;) {
        uint8_t matched;
        stored = uart_poll_store(stored, TSC_MSG_BYTES);
        matched = stored == TSC_MSG_BYTES && bytes_equal(uart_rx_buf, uart_ack, TSC_MSG_BYTES);
        if (++polls > TSC_UART_POLL_LIMIT)
            return 1;
        if (matched)
            return 0;
    }
}

uint8_t Uart_read(uint8_t addr)
{
    const uint8_t request[TSC_MSG_BYTES] = {TSC_REQUEST_SYNC0, TSC_REQUEST_SYNC1, addr,
                                            TSC_OP_READ, 0x00};
    const uint8_t head[TSC_MSG_VALUE] = {TSC_REPLY_SYNC0, TSC_REPLY_SYNC1, addr, TSC_OP_READ};
    uint32_t stored = 0;
    uint32_t polls = 0;

    uart_request(request, TSC_MSG_BYTES);

    for (;;) {
        stored = uart_poll_store(stored, TSC_MSG_BYTES);
        if (stored == TSC_MSG_BYTES && bytes_equal(uart_rx_buf, head, TSC_MSG_VALUE))
            break;
        if (++polls > TSC_UART_POLL_LIMIT)
            break;
    }
    return uart_rx_buf[TSC_MSG_VALUE];
}

uint8_t Uart_CALIBRATE_START(void)
{
    /* Scan on in calibration mode: the acknowledge, then the outcome. */
    const uint8_t request[TSC_MSG_BYTES] = {TSC_REQUEST_SYNC0, TSC_REQUEST_SYNC1, TSC_REG_SCAN,
                                            TSC_OP_WRITE, TSC_SCAN_ON};
    const uint32_t both = 2u * TSC_MSG_BYTES;
    uint32_t stored = 0;
    uint32_t polls = 0;

    uart_request(request, TSC_MSG_BYTES);

    for (;;) {
        stored = uart_poll_store(stored, both);
        if (stored == both && bytes_equal(uart_rx_buf, uart_ack, TSC_MSG_BYTES) &&
            bytes_equal(uart_rx_buf + TSC_MSG_BYTES, uart_cal_done, TSC_MSG_BYTES))
            return 0;
        if (++polls > TSC_UART_POLL_LIMIT)
            return 1;
        if (stored == both && bytes_equal(uart_rx_buf + TSC_MSG_BYTES, uart_cal_failed, TSC_MSG_BYTES))
            return 1;
    }
}

void UART2_IRQHandler(void)
{
    /* The byte only wakes the core; it is dropped. */
    if (USART_IsActiveFlag_RXNE(UART2))
        (void)tsc_reg_read(UART_RDR(UART2));
}

uint8_t Debug_Crc_Check(void)
{
    uint8_t frame[TSC_DEBUG_FRAME_MAX];
    return frame[tsc_debug_frame(frame) - 1u];
}

void Debug_Uart_Send(void)
{
    uint8_t frame[TSC_DEBUG_FRAME_MAX];
    uart_send(UART1, frame, tsc_debug_frame(frame));
}

/* ---- TSC set-up and scanning ------------------------------------------ */

void tsc_delay(uint32_t cnt)
{
    for (uint32_t i = 0; i < cnt; ++i)
        for (volatile uint32_t j = 0; j < 1000u; ++j) {
        }
}

static void tsc_pause(void)
{
    tsc_delay(100);
}

void TSC_RESET_GPIO(void)
{
    tsc_reg_set(RCC_IOPENR, RCC_IOPENR_GPIOAEN);
    /* Drive low first, so PA7 never pulses high when it becomes an output. */
    tsc_reg_clear(GPIO_ODR(UART2_TX_PORT), 1UL << UART2_TX_PIN);
    gpio_mode(UART2_TX_PORT, UART2_TX_PIN, GPIO_MODE_OUTPUT);
    tsc_delay(100);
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

    if (tsc_rate_step(TSC_REG_BAUD, TSC_BAUD_FIRST, 125000U, 1))
        return 1;
    if (tsc_rate_step(TSC_REG_BAUD_STEP, TSC_BAUD_STEP_VALUE, 250000U, 1))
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
    static const uint8_t regs[4] = {TSC_REG_TKM0SOFCR_1M_3M, TSC_REG_TKM1SOFCR_1M_3M,
                                    TSC_REG_TKM0SOFCR_7M_11M, TSC_REG_TKM1SOFCR_7M_11M};
    const Tsc_Init_TypeDef *c = &TSC_INIT;
    const uint8_t values[4] = {
        (uint8_t)(((uint32_t)c->TSC_TKM0SOFCR_3M << TSC_HOP_SECOND_SHIFT) | c->TSC_TKM0SOFCR_1M),
        (uint8_t)(((uint32_t)c->TSC_TKM1SOFCR_3M << TSC_HOP_SECOND_SHIFT) | c->TSC_TKM1SOFCR_1M),
        (uint8_t)(((uint32_t)c->TSC_TKM0SOFCR_11M << TSC_HOP_SECOND_SHIFT) | c->TSC_TKM0SOFCR_7M),
        (uint8_t)(((uint32_t)c->TSC_TKM1SOFCR_11M << TSC_HOP_SECOND_SHIFT) | c->TSC_TKM1SOFCR_7M),
    };
    return tsc_write_each(regs, values, 4u);
}

uint8_t TSC_TIM_SLOT_SET(void)
{
    static const uint8_t regs[4] = {TSC_REG_TKTS1CRR, TSC_REG_TKTS2CRR, TSC_REG_TKTS3CRR,
                                    TSC_REG_TKTS4CRR};
    const uint8_t values[4] = {TSC_INIT.TSC_TKTS1CRR_SET, TSC_INIT.TSC_TKTS2CRR_SET,
                               TSC_INIT.TSC_TKTS3CRR_SET, TSC_INIT.TSC_TKTS4CRR_SET};
    return tsc_write_each(regs, values, 4u);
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

/* Read `reg`, then write it with the bits of `field` replaced by `bits`. */
static uint8_t tsc_update(uint8_t reg, uint32_t field, uint32_t bits)
{
    uint8_t value = Uart_read(reg);
    return Uart_write(reg, tsc_field_replaced(value, field, bits), 1);
}

uint8_t TSC_DISABLE_SCAN(void)
{
    return tsc_update(TSC_REG_SCAN, TSC_SCAN_ON, TSC_SCAN_OFF);
}

/* Scanning off, confirmed by the read-back. */
static uint8_t tsc_scan_off(void)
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
    MX_USART2_UART_TX_Init(9600U);
    tsc_delay(100);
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
    uint8_t one_frequency = tsc_sensitivity_mode();
    uint8_t m = one_frequency ? TSC_MODE_ONE_FREQUENCY : TSC_MODE_FOUR_FREQUENCIES;
    uint32_t ccr;

    tsc_delay(100);
    tsc_reg_set(RCC_AHBENR, RCC_AHBENR_DMAEN);
    tsc_reg_set(RCC_APBENR2, RCC_APBENR2_SYSCFGEN);
    tsc_reg_set(RCC_APBENR1, RCC_APBENR1_UART2EN);

    if (TSC_INIT.TSC_SLEEP_WAKE_MODE != 0u) {
        gpio_alternate(UART2_RX_PORT, UART2_RX_PIN, UART2_RX_AF);
        gpio_alternate(UART2_TX_PORT, UART2_TX_PIN, UART2_TX_AF);
        gpio_pull_up(UART2_TX_PORT, UART2_TX_PIN);
        tsc_reg_clear(EXTI_RTSR, EXTI_RTSR_RT2);
        tsc_reg_field(EXTI_EXTICR1, EXTI_EXTICR1_EXTI2, EXTI_EXTICR1_EXTI2_PA);
        tsc_reg_clear(EXTI_IMR, EXTI_IMR_IM2);
    } else {
        tsc_reg_clear(UART_CR1(UART2), UART_CR1_RXNEIE);
    }

    tsc_reg_write(DMA_CHANNEL_CNDTR(DMA_CHANNEL5), tsc_frame_bytes(tsc_key_count(), one_frequency));
    (void)Uart_read(TSC_REG_CLOCK);
    ccr = tsc_reg_read(DMA_CHANNEL_CCR(DMA_CHANNEL5)) | DMA_CHANNEL_CCR_EN;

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

/* ---- sleep, stop and wake-up ------------------------------------------ */

/* Channel block off and the read-backs the TSC gives in its rest state. */
static uint8_t tsc_rest_registers(void)
{
    static const uint8_t regs[4][3] = {
        {TSC_REG_CHANNEL_BLOCK, TSC_CHANNEL_BLOCK_ON, TSC_CHANNEL_BLOCK_READBACK},
        {TSC_REG_REST_MODE, TSC_REST_MODE_VALUE, TSC_REST_MODE_VALUE},
        {TSC_REG_REST_MASK0, TSC_REST_MASK_VALUE, TSC_REST_MASK_VALUE},
        {TSC_REG_REST_MASK1, TSC_REST_MASK_VALUE, TSC_REST_MASK_VALUE}};
    for (uint32_t i = 0; i < 4u; ++i) {
        if (Uart_write(regs[i][0], regs[i][1], 1))
            return 1;
        if (Uart_read(regs[i][0]) != regs[i][2])
            return 1;
    }
    return 0;
}

static void tsc_dma_off(void)
{
    tsc_reg_clear(UART_CR3(UART2), UART_CR3_DMAR);
    tsc_reg_clear(DMA_CHANNEL_CCR(DMA_CHANNEL5), DMA_CHANNEL_CCR_EN);
}

uint8_t TSC_Gotosleep(void)
{
    (void)Uart_write(TSC_REG_SCAN, TSC_SCAN_OFF, 0);
    tsc_delay(500);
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
    tsc_delay(500);

    if (TSC_INIT.TSC_SLEEP_WAKE_MODE != 0u) {
        NVIC_EnableIRQ(EXTI2_3_IRQn);
        gpio_mode(UART2_RX_PORT, UART2_RX_PIN, GPIO_MODE_INPUT);
        gpio_function(UART2_RX_PORT, UART2_RX_PIN, GPIO_AF_NONE);
        tsc_reg_set(EXTI_RTSR, EXTI_RTSR_RT2);
        tsc_reg_field(EXTI_EXTICR1, EXTI_EXTICR1_EXTI2, EXTI_EXTICR1_EXTI2_PB);
        tsc_reg_set(EXTI_IMR, EXTI_IMR_IM2);
    } else {
        tsc_reg_set(UART_CR1(UART2), UART_CR1_RXNEIE);
    }
    tsc_delay(500);
    return 0;
}

uint8_t TSC_Gotostop(void)
{
    tsc_dma_off();
    tsc_delay(500);
    if (tsc_scan_off())
        return 1;
    if (tsc_rest_registers())
        return 1;
    (void)Uart_write(TSC_REG_POWER, TSC_POWER_STOP, 0);
    tsc_delay(500);
    return 0;
}

uint8_t TSC_Wakeupstop(void)
{
    uint32_t ccr;

    tsc_delay(500);
    tsc_reg_set(RCC_AHBENR, RCC_AHBENR_DMAEN);
    tsc_reg_set(RCC_APBENR2, RCC_APBENR2_SYSCFGEN);
    MX_USART2_UART_TX_Init(TSC_BRR);
    tsc_dma_off();

    /* The halted TSC wakes on this request and does not answer it. */
    (void)Uart_read(TSC_REG_CLOCK);

    tsc_reg_write(DMA_CHANNEL_CNDTR(DMA_CHANNEL5),
                  tsc_frame_bytes(tsc_key_count(), tsc_sensitivity_mode()));
    ccr = tsc_reg_read(DMA_CHANNEL_CCR(DMA_CHANNEL5)) | DMA_CHANNEL_CCR_EN;

    if (tsc_update(TSC_REG_CLOCK, TSC_CLOCK_WOKEN, TSC_CLOCK_WOKEN))
        return 1;
    return tsc_scan_with_dma(ccr);
}
