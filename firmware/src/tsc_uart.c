// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * The module's two serial links. UART2 to the TSC: its set-up and the
 * 5-byte register protocol (write, read, calibration start), polled in the
 * caller's context, and the interrupt handler that drops a wake-up byte.
 * UART1 to the PC: its set-up and the debug frame of each scan.
 */
#include "tsc_device.h"
#include "tsc_module.h"
#include "tsc_regs.h"
#include "tsc_step.h"

/* TSC_DEBUG_GPIO_SET: port index, pin and alternate function, a byte each
 * from bit 16 down. */
#define DEBUG_GPIO_PORT_SHIFT 16u
#define DEBUG_GPIO_PIN_SHIFT 8u
#define DEBUG_GPIO_FIELD 0xFFu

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
static void uart_request(uint8_t addr, uint8_t op, uint8_t value)
{
    const uint8_t request[TSC_MSG_BYTES] = {TSC_REQUEST_SYNC0, TSC_REQUEST_SYNC1, addr, op, value};
    for (uint32_t i = 0; i < TSC_MSG_BYTES; ++i)
        uart_rx_buf[i] = 0;
    uart_send(UART2, request, TSC_MSG_BYTES);
}

void NVIC_EnableIRQ(uint32_t IRQn)
{
    tsc_reg_write(NVIC_ISER, 1UL << (IRQn % NVIC_ISER_BITS));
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

    tsc_pin_alternate(UART2_TX_PORT, UART2_TX_PIN, UART2_TX_AF);
    tsc_pin_pull_up(UART2_TX_PORT, UART2_TX_PIN);
    tsc_pin_alternate(UART2_RX_PORT, UART2_RX_PIN, UART2_RX_AF);

    /* 8 data bits with even parity. */
    tsc_reg_set(UART_CR1(UART2), UART_CR1_RE | UART_CR1_TE | UART_CR1_PCE | UART_CR1_M0);
    tsc_reg_write(UART_BRR(UART2), uart_brr_for(BRR));
    tsc_reg_set(UART_CR3(UART2), UART_CR3_OVRDIS);
    tsc_reg_set(UART_CR1(UART2), UART_CR1_UE);
}

void MX_USART1_DEBUG_Init(void)
{
    static const uint32_t ports[] = {GPIOA, GPIOB, GPIOC, GPIOF};
    uint32_t set = TSC_INIT.TSC_DEBUG_GPIO_SET;
    uint32_t port = (set >> DEBUG_GPIO_PORT_SHIFT) & DEBUG_GPIO_FIELD;
    uint32_t pin = (set >> DEBUG_GPIO_PIN_SHIFT) & DEBUG_GPIO_FIELD;
    uint32_t function = set & DEBUG_GPIO_FIELD;

    tsc_reg_clear(UART_CR1(UART1), UART_CR1_UE);
    tsc_reg_set(RCC_APBENR2, RCC_APBENR2_UART1EN);
    tsc_reg_set(RCC_IOPENR, RCC_IOPENR_GPIOAEN | RCC_IOPENR_GPIOBEN | RCC_IOPENR_GPIOCEN |
                                RCC_IOPENR_GPIOFEN);

    /* A port or pin that does not exist leaves every pin alone. */
    if (port < sizeof ports / sizeof ports[0] && pin < GPIO_PINS) {
        tsc_pin_alternate(ports[port], pin, function);
        tsc_pin_pull_up(ports[port], pin);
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
    uint32_t stored = 0;
    uint32_t polls = 0;

    uart_request(addr, TSC_OP_WRITE, data);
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
    const uint8_t head[TSC_MSG_VALUE] = {TSC_REPLY_SYNC0, TSC_REPLY_SYNC1, addr, TSC_OP_READ};
    uint32_t stored = 0;
    uint32_t polls = 0;

    uart_request(addr, TSC_OP_READ, TSC_READ_FILL);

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
    const uint32_t both = 2u * TSC_MSG_BYTES;
    uint32_t stored = 0;
    uint32_t polls = 0;

    uart_request(TSC_REG_SCAN, TSC_OP_WRITE, TSC_SCAN_ON);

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
