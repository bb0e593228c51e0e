/*
 * Touch-sensing module nw6p040_tsc_config: TSC set-up over UART2, scan
 * frames by DMA, debounced touch result, low-power modes and the debug link.
 */
#include "NW6P040_tsc_config.h"
#include "tsc_regs.h"
#include "tsc_step.h"

/* ---- helpers ---------------------------------------------------------- */

/* Keys the records can hold: a larger TSC_NUM must not run past them. */
static uint8_t tsc_keys(void)
{
    return TSC_INIT.TSC_NUM > TSC_KEYS_MAX ? (uint8_t)TSC_KEYS_MAX : TSC_INIT.TSC_NUM;
}

static uint8_t tsc_sensitivity_mode(void)
{
    return TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN == 1u ? 1u : 0u;
}

/* Bytes of one scan frame of `keys` keys: one or four frequency blocks. */
static uint32_t tsc_frame_bytes(uint8_t keys, uint8_t one_frequency)
{
    return one_frequency ? (uint32_t)keys * 2u + 3u : (uint32_t)keys * 8u + 3u;
}

/* A 2-bit (mode, speed, pull) or 4-bit (alternate function) field of one
 * pin, read-modify-write. */
static void gpio_pin_field(uint32_t reg, uint32_t pin, uint32_t width, uint32_t value)
{
    uint32_t shift = pin * width;
    uint32_t mask = ((1UL << width) - 1UL) << shift;
    tsc_reg_field(reg, mask, value << shift);
}

static void gpio_alternate(uint32_t port, uint32_t pin, uint32_t function)
{
    gpio_pin_field(GPIO_MODER(port), pin, 2u, GPIO_MODE_AF);
    gpio_pin_field(GPIO_OSPEEDR(port), pin, 2u, GPIO_SPEED_HIGHEST);
    if (pin < 8u)
        gpio_pin_field(GPIO_AFRL(port), pin, 4u, function);
    else
        gpio_pin_field(GPIO_AFRH(port), pin - 8u, 4u, function);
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
static uint8_t uart_rx_buf[10];

static const uint8_t uart_ack[5] = {0xAA, 0x55, 0x77, 0xCC, 0x33};
static const uint8_t uart_cal_done[5] = {0xAA, 0x55, 0x66, 0x55, 0xC6};
static const uint8_t uart_cal_failed[5] = {0xAA, 0x55, 0xFE, 0xA2, 0xC9};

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

    gpio_alternate(GPIOA, 7u, 9u);
    gpio_pin_field(GPIO_PUPDR(GPIOA), 7u, 2u, GPIO_PULL_UP);
    gpio_alternate(GPIOB, 2u, 2u);

    /* 8 data bits with even parity. */
    tsc_reg_set(UART_CR1(UART2), UART_CR1_RE | UART_CR1_TE | UART_CR1_PCE | UART_CR1_M0);
    tsc_reg_write(UART_BRR(UART2), uart_brr_for(BRR));
    tsc_reg_set(UART_CR3(UART2), UART_CR3_OVRDIS);
    tsc_reg_set(UART_CR1(UART2), UART_CR1_UE);
}

void MX_USART1_DEBUG_Init(void)
{
    static const uint32_t ports[4] = {GPIOA, GPIOB, GPIOC, GPIOF};
    uint32_t set = TSC_INIT.TSC_DEBUG_GPIO_SET;
    uint32_t port = (set >> 16) & 0xFFu;
    uint32_t pin = (set >> 8) & 0xFFu;
    uint32_t function = set & 0xFFu;

    tsc_reg_clear(UART_CR1(UART1), UART_CR1_UE);
    tsc_reg_set(RCC_APBENR2, RCC_APBENR2_UART1EN);
    tsc_reg_set(RCC_IOPENR, RCC_IOPENR_GPIOAEN | RCC_IOPENR_GPIOBEN | RCC_IOPENR_GPIOCEN |
                                RCC_IOPENR_GPIOFEN);

    /* A port or pin that does not exist leaves every pin alone. */
    if (port < 4u && pin < 16u) {
        gpio_alternate(ports[port], pin, function & 0x0Fu);
        gpio_pin_field(GPIO_PUPDR(ports[port]), pin, 2u, GPIO_PULL_UP);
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
    const uint8_t request[5] = {0x5A, 0xA5, addr, 0x33, data};
    uint32_t stored = 0;
    uint32_t polls = 0;

    for (uint32_t i = 0; i < 5u; ++i)
        uart_rx_buf[i] = 0;
    uart_send(UART2, request, 5u);
    if (check == 0u)
        return 0;

    for (;;) {
        uint8_t matched;
        stored = uart_poll_store(stored, 5u);
        matched = stored == 5u && bytes_equal(uart_rx_buf, uart_ack, 5u);
        if (++polls > TSC_UART_POLL_LIMIT)
            return 1;
        if (matched)
            return 0;
    }
}

uint8_t Uart_read(uint8_t addr)
{
    const uint8_t request[5] = {0x5A, 0xA5, addr, 0xCC, 0x00};
    const uint8_t head[4] = {0xAA, 0x55, addr, 0xCC};
    uint32_t stored = 0;
    uint32_t polls = 0;

    for (uint32_t i = 0; i < 5u; ++i)
        uart_rx_buf[i] = 0;
    uart_send(UART2, request, 5u);

    for (;;) {
        stored = uart_poll_store(stored, 5u);
        if (stored == 5u && bytes_equal(uart_rx_buf, head, 4u))
            break;
        if (++polls > TSC_UART_POLL_LIMIT)
            break;
    }
    return uart_rx_buf[4];
}

uint8_t Uart_CALIBRATE_START(void)
{
    /* Write 19 = 1 in calibration mode: the acknowledge, then the outcome. */
    const uint8_t request[5] = {0x5A, 0xA5, 0x13, 0x33, 0x01};
    uint32_t stored = 0;
    uint32_t polls = 0;

    for (uint32_t i = 0; i < 5u; ++i)
        uart_rx_buf[i] = 0;
    uart_send(UART2, request, 5u);

    for (;;) {
        stored = uart_poll_store(stored, 10u);
        if (stored == 10u && bytes_equal(uart_rx_buf, uart_ack, 5u) &&
            bytes_equal(uart_rx_buf + 5, uart_cal_done, 5u))
            return 0;
        if (++polls > TSC_UART_POLL_LIMIT)
            return 1;
        if (stored == 10u && bytes_equal(uart_rx_buf + 5, uart_cal_failed, 5u))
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
    tsc_reg_clear(GPIO_ODR(GPIOA), 1UL << 7);
    gpio_pin_field(GPIO_MODER(GPIOA), 7u, 2u, GPIO_MODE_OUTPUT);
    tsc_delay(100);
}

uint8_t TSC_SET_CLK_BRR_FOR(uint32_t tsc_clk)
{
    /* A change of the TSC's rate is answered at the new rate, so it is sent
     * without waiting and read back once UART2 has followed. */
    (void)Uart_write(16, 0x80, 0);
    tsc_pause();
    MX_USART2_UART_TX_Init(125000U);
    tsc_pause();
    if (Uart_read(16) != 0x80)
        return 1;

    (void)Uart_write(17, 1, 0);
    tsc_pause();
    MX_USART2_UART_TX_Init(250000U);
    tsc_pause();
    if (Uart_read(17) != 1)
        return 1;

    switch (tsc_clk) {
    case 2000000U:
        (void)Uart_write(1, 0x3C, 0);
        tsc_pause();
        MX_USART2_UART_TX_Init(31250U);
        tsc_pause();
        if (Uart_read(1) != 0x3C)
            return 1;
        (void)Uart_write(16, 0x10, 0);
        break;
    case 4000000U:
        (void)Uart_write(1, 0x2C, 0);
        tsc_pause();
        MX_USART2_UART_TX_Init(250000U);
        tsc_pause();
        (void)Uart_write(16, 8, 0);
        break;
    case 8000000U:
        (void)Uart_write(1, 0x1C, 0);
        tsc_pause();
        MX_USART2_UART_TX_Init(500000U);
        tsc_pause();
        (void)Uart_write(16, 8, 0);
        break;
    case 16000000U:
        (void)Uart_write(16, 8, 0);
        tsc_pause();
        break;
    default:
        return 1;
    }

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
    uint8_t channels = TSC_INIT.TSC_CHANEL;
    uint8_t key0 = (uint8_t)((channels & 0x0Fu) + 0x30u);
    uint8_t key1 = (uint8_t)((channels >> 4) + 0x30u);

    if (Uart_write(21, TSC_INIT.TSC_TKSITR_SET, 1))
        return 1;
    /* Without the channel block the nibbles are not sent; the read-back of
     * register 5 then tells. */
    if (Uart_write(5, 0x18, 1) == 0 && Uart_write(9, 0xFF, 1) == 0) {
        if ((channels & 0x0Fu) != 0u && Uart_write(28, key0, 1))
            return 1;
        if ((channels >> 4) != 0u && Uart_write(29, key1, 1))
            return 1;
    }
    if (Uart_read(5) != 0x38)
        return 1;
    return 0;
}

uint8_t TSC_DOUB_FILTER_CALIB_SET(void)
{
    uint8_t r26 = Uart_read(26);
    uint8_t r27 = Uart_read(27);
    uint32_t v26 = (r26 & 0x30u) + TSC_INIT.TSC_M0_FRE_DOUBLING_EN * 128u +
                   TSC_INIT.TSC_M0_FRE_FILTERING_EN * 64u;
    uint32_t v27 = (r27 & 0x30u) + TSC_INIT.TSC_M1_FRE_DOUBLING_EN * 128u +
                   TSC_INIT.TSC_M1_FRE_FILTERING_EN * 64u;

    if (Uart_write(26, (uint8_t)v26, 1))
        return 1;
    if (Uart_write(27, (uint8_t)v27, 1))
        return 1;
    return 0;
}

uint8_t TSC_SET_FRE_HOPPING(void)
{
    const Tsc_Init_TypeDef *c = &TSC_INIT;
    if (Uart_write(30, (uint8_t)((c->TSC_TKM0SOFCR_3M * 16u) | c->TSC_TKM0SOFCR_1M), 1))
        return 1;
    if (Uart_write(31, (uint8_t)((c->TSC_TKM1SOFCR_3M * 16u) | c->TSC_TKM1SOFCR_1M), 1))
        return 1;
    if (Uart_write(32, (uint8_t)((c->TSC_TKM0SOFCR_11M * 16u) | c->TSC_TKM0SOFCR_7M), 1))
        return 1;
    if (Uart_write(33, (uint8_t)((c->TSC_TKM1SOFCR_11M * 16u) | c->TSC_TKM1SOFCR_7M), 1))
        return 1;
    return 0;
}

uint8_t TSC_TIM_SLOT_SET(void)
{
    if (Uart_write(22, TSC_INIT.TSC_TKTS1CRR_SET, 1))
        return 1;
    if (Uart_write(23, TSC_INIT.TSC_TKTS2CRR_SET, 1))
        return 1;
    if (Uart_write(24, TSC_INIT.TSC_TKTS3CRR_SET, 1))
        return 1;
    if (Uart_write(25, TSC_INIT.TSC_TKTS4CRR_SET, 1))
        return 1;
    return 0;
}

uint8_t TSC_THRESHOLD_RANG_SET(void)
{
    return Uart_write(20, TSC_INIT.TSC_TKTHRAR_SET, 1);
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
    if (tsc_write_level(176, 175, TSC_INIT.TSC_THS_1M))
        return 1;
    if (tsc_write_level(184, 183, TSC_INIT.TSC_THS_3M))
        return 1;
    if (tsc_write_level(192, 191, TSC_INIT.TSC_THS_7M))
        return 1;
    return tsc_write_level(200, 199, TSC_INIT.TSC_THS_11M);
}

uint8_t TSC_SET_THE_EN(void)
{
    uint8_t r19;
    if (Uart_write(38, TSC_INIT.TSC_THSCFGR_SET, 1))
        return 1;
    if (Uart_write(20, TSC_INIT.TSC_THS_SLEEP_1M_7M_8M_11M, 1))
        return 1;
    r19 = Uart_read(19);
    return Uart_write(38, (uint8_t)((r19 & 0xF9u) + 6u), 1);
}

uint8_t TSC_DISABLE_SCAN(void)
{
    uint8_t r19 = Uart_read(19);
    return Uart_write(19, (uint8_t)(r19 & 0xFEu), 1);
}

uint8_t TSC_CALIBRATE_SET(void)
{
    if (TSC_DOUB_FILTER_CALIB_SET())
        return 1;
    if (TSC_SET_FRE_HOPPING())
        return 1;
    if (TSC_CHANNEL_SET())
        return 1;
    if (TSC_TIM_SLOT_SET())
        return 1;
    if (TSC_THRESHOLD_RANG_SET())
        return 1;
    if (TSC_SET_THE_VALUE())
        return 1;
    if (TSC_DISABLE_SCAN())
        return 1;
    if (Uart_write(18, 5, 1))
        return 1;
    return Uart_CALIBRATE_START();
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
    uint8_t r18;
    uint8_t r19;
    uint32_t n;

    for (uint32_t i = 0; i < TSC_DATA_WORDS; ++i)
        tsc_data[i] = 0;
    n = count_bits(TSC_INIT.TSC_CHANEL);

    if (TSC_CHANNEL_SET())
        return 1;
    TSC_DMA_INIT();

    if (TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN == 1u && TSC_INIT.TSC_RELIABILITY_MODE_EN == 0u)
        mode = 2;
    else if (TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN == 0u && TSC_INIT.TSC_RELIABILITY_MODE_EN == 1u)
        mode = 4;
    else
        return 1;

    r18 = Uart_read(18);
    if (Uart_write(18, (uint8_t)(((r18 & 0xF0u) + TSC_INIT.TSC_TKFS_SET * 8u + mode) & 0xFFu), 1))
        return 1;

    tsc_reg_write(DMA_CHANNEL_CCR(DMA_CHANNEL5),
                  DMA_CHANNEL_CCR_TRANS_MODE | DMA_CHANNEL_CCR_MINC | DMA_CHANNEL_CCR_CIRC);
    tsc_reg_write(DMA_CHANNEL_CNDTR(DMA_CHANNEL5), mode == 2u ? n * 2u + 3u : n * 8u + 3u);

    r19 = Uart_read(19);
    if (Uart_write(19, (uint8_t)((r19 & 0xF8u) + 1u), 1))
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

uint8_t TSC_ENABLE_SCAN(void)
{
    uint8_t one_frequency = tsc_sensitivity_mode();
    uint8_t m = one_frequency ? 2u : 4u;
    uint32_t ccr;

    tsc_delay(100);
    tsc_reg_set(RCC_AHBENR, RCC_AHBENR_DMAEN);
    tsc_reg_set(RCC_APBENR2, RCC_APBENR2_SYSCFGEN);
    tsc_reg_set(RCC_APBENR1, RCC_APBENR1_UART2EN);

    if (TSC_INIT.TSC_SLEEP_WAKE_MODE != 0u) {
        gpio_alternate(GPIOB, 2u, 2u);
        gpio_alternate(GPIOA, 7u, 9u);
        gpio_pin_field(GPIO_PUPDR(GPIOA), 7u, 2u, GPIO_PULL_UP);
        tsc_reg_clear(EXTI_RTSR, EXTI_RTSR_RT2);
        tsc_reg_field(EXTI_EXTICR1, EXTI_EXTICR1_EXTI2, 0u);
        tsc_reg_clear(EXTI_IMR, EXTI_IMR_IM2);
    } else {
        tsc_reg_clear(UART_CR1(UART2), UART_CR1_RXNEIE);
    }

    tsc_reg_write(DMA_CHANNEL_CNDTR(DMA_CHANNEL5), tsc_frame_bytes(tsc_keys(), one_frequency));
    (void)Uart_read(1);
    ccr = tsc_reg_read(DMA_CHANNEL_CCR(DMA_CHANNEL5)) | DMA_CHANNEL_CCR_EN;

    if (Uart_read(19) != 6)
        return 1;
    if (Uart_write(18, m, 1))
        return 1;
    if (Uart_read(18) != m)
        return 1;
    if (Uart_write(19, 0, 1))
        return 1;
    if (Uart_read(19) != 0)
        return 1;
    if (TSC_CHANNEL_SET())
        return 1;
    if (Uart_write(19, 1, 1))
        return 1;

    tsc_reg_set(UART_CR3(UART2), UART_CR3_DMAR);
    tsc_reg_write(DMA_CHANNEL_CCR(DMA_CHANNEL5), ccr);
    return 0;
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
        {5, 0x18, 0x38}, {7, 3, 3}, {8, 0xFF, 0xFF}, {9, 0xFF, 0xFF}};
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
    (void)Uart_write(19, 0, 0);
    tsc_delay(500);
    tsc_dma_off();

    if (Uart_write(18, tsc_sensitivity_mode() ? 0x82 : 0x84, 1))
        return 1;
    (void)TSC_SET_THE_EN();
    if (tsc_rest_registers())
        return 1;
    if (Uart_write(19, 7, 1))
        return 1;
    (void)Uart_write(0, 1, 0);
    tsc_delay(500);

    if (TSC_INIT.TSC_SLEEP_WAKE_MODE != 0u) {
        NVIC_EnableIRQ(EXTI2_3_IRQn);
        gpio_pin_field(GPIO_MODER(GPIOB), 2u, 2u, GPIO_MODE_INPUT);
        gpio_pin_field(GPIO_AFRL(GPIOB), 2u, 4u, 0u);
        tsc_reg_set(EXTI_RTSR, EXTI_RTSR_RT2);
        tsc_reg_field(EXTI_EXTICR1, EXTI_EXTICR1_EXTI2, 1UL << 16);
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
    if (Uart_write(19, 0, 1))
        return 1;
    if (Uart_read(19) != 0)
        return 1;
    if (tsc_rest_registers())
        return 1;
    (void)Uart_write(0, 2, 0);
    tsc_delay(500);
    return 0;
}

uint8_t TSC_Wakeupstop(void)
{
    uint32_t ccr;
    uint8_t r1;

    tsc_delay(500);
    tsc_reg_set(RCC_AHBENR, RCC_AHBENR_DMAEN);
    tsc_reg_set(RCC_APBENR2, RCC_APBENR2_SYSCFGEN);
    MX_USART2_UART_TX_Init(TSC_BRR);
    tsc_dma_off();

    /* The halted TSC wakes on this request and does not answer it. */
    (void)Uart_read(1);

    tsc_reg_write(DMA_CHANNEL_CNDTR(DMA_CHANNEL5),
                  tsc_frame_bytes(tsc_keys(), tsc_sensitivity_mode()));
    ccr = tsc_reg_read(DMA_CHANNEL_CCR(DMA_CHANNEL5)) | DMA_CHANNEL_CCR_EN;

    r1 = Uart_read(1);
    if (Uart_write(1, (uint8_t)((r1 & 0xF7u) + 8u), 1))
        return 1;
    if (Uart_write(19, 1, 1))
        return 1;

    tsc_reg_set(UART_CR3(UART2), UART_CR3_DMAR);
    tsc_reg_write(DMA_CHANNEL_CCR(DMA_CHANNEL5), ccr);
    return 0;
}
