/*
 * Simulated board and TSC model for running the touch module on a PC.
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

#include "tsc_device.h"
#include "tsc_regs.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace {

struct Board {
    std::map<uint32_t, uint32_t> regs;
    uint32_t uart_clock = 48000000u;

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
    uint8_t tsc[256] = {};
    int tsc_state = SIM_TSC_RUNNING;
    std::vector<uint8_t> tsc_rx;

    /* faults */
    bool silent = false;
    std::set<uint8_t> ignored;
    std::map<uint8_t, uint8_t> readback;
    std::map<uint8_t, uint8_t> other_reg;
    bool stray_pending = false;
    uint8_t stray_byte = 0;
    std::vector<uint8_t> next_reply;
    bool next_reply_pending = false;
    int calibration = SIM_CAL_DONE;
    bool delay_armed = false;          /* the next reply is to be held */
    unsigned long delay_reads = 0;
    bool delay_holding = false;        /* a reply is held */
    unsigned long release_at = 0;      /* value of uart2_isr_reads */
    std::vector<uint8_t> held;

    std::vector<sim_log_entry> log;
};

Board b;

uint32_t reg(uint32_t addr)
{
    auto it = b.regs.find(addr);
    return it == b.regs.end() ? 0u : it->second;
}

void tsc_reset_table()
{
    std::memset(b.tsc, 0, sizeof b.tsc);
    b.tsc[TSC_REG_CLOCK] = SIM_TSC_POWER_ON_CLOCK;
    b.tsc[TSC_REG_M0_FILTER] = SIM_TSC_POWER_ON_M0_FILTER;
    b.tsc[TSC_REG_M1_FILTER] = SIM_TSC_POWER_ON_M1_FILTER;
}

struct PowerOn {
    PowerOn() { tsc_reset_table(); }
} power_on;

uint32_t uart2_brr() { return reg(UART_BRR(UART2)); }

void log_entry(int kind, uint8_t r, uint8_t value, int answered)
{
    sim_log_entry e;
    e.kind = kind;
    e.reg = r;
    e.value = value;
    e.answered = answered;
    e.brr = uart2_brr();
    e.baud = e.brr ? (b.uart_clock + e.brr / 2u) / e.brr : 0u;
    b.log.push_back(e);
}

bool dma_takes_uart2()
{
    return (reg(UART_CR3(UART2)) & UART_CR3_DMAR) &&
           (reg(DMA_CHANNEL_CCR(DMA_CHANNEL5)) & DMA_CHANNEL_CCR_EN) &&
           (reg(SYSCFG_CFGR4) & SYSCFG_CFGR4_DMA5_MAP) == SYSCFG_CFGR4_DMA5_MAP_UART2_RX;
}

/* Whether PB2 routes the TSC's line to UART2's receiver, and it takes it. */
bool uart2_receives()
{
    uint32_t mode = gpio_pin_value(reg(GPIO_MODER(UART2_RX_PORT)), UART2_RX_PIN, GPIO_MODE_BITS);
    uint32_t function = gpio_pin_value(reg(GPIO_AFRL(UART2_RX_PORT)), UART2_RX_PIN, GPIO_AF_BITS);
    if (mode != GPIO_MODE_AF || function != UART2_RX_AF)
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
    /* A finished non-circular channel takes nothing. */
    for (size_t i = 0; i < n && b.dma_remaining != 0; ++i) {
        b.cmar_ptr[b.dma_pos] = bytes[i];
        if (ccr & DMA_CHANNEL_CCR_MINC)
            ++b.dma_pos;
        if (--b.dma_remaining == 0) {
            ++b.dma_passes;
            b.regs[DMA_ISR] = reg(DMA_ISR) | DMA_ISR_TCIF5;
            if (ccr & DMA_CHANNEL_CCR_CIRC) {
                b.dma_remaining = reg(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)) & DMA_CHANNEL_CNDTR_NDT;
                b.dma_pos = 0;
            }
        }
    }
}

/* One byte on the TSC's transmit line, arriving at PB2. */
void line_byte(uint8_t byte)
{
    if (uart2_receives()) {
        if (dma_takes_uart2())
            dma_bytes(&byte, 1);
        else
            b.uart2_rx.push_back(byte);
    } else if (gpio_pin_value(reg(GPIO_MODER(UART2_RX_PORT)), UART2_RX_PIN, GPIO_MODE_BITS) == GPIO_MODE_INPUT) {
        /* Every character ends with a rising edge (its stop bit). */
        if ((reg(EXTI_RTSR) & EXTI_RTSR_RT2) &&
            (reg(EXTI_EXTICR1) & EXTI_EXTICR1_EXTI2) == EXTI_EXTICR1_EXTI2_PB)
            b.regs[EXTI_RPR] = reg(EXTI_RPR) | EXTI_RPR_RPIF2;
    }
}

void deliver(const uint8_t *bytes, size_t n);

void tsc_reply(const uint8_t *bytes, size_t n)
{
    std::vector<uint8_t> out;
    if (b.stray_pending) {
        b.stray_pending = false;
        out.push_back(b.stray_byte);
    }
    if (b.next_reply_pending) {
        b.next_reply_pending = false;
        out.insert(out.end(), b.next_reply.begin(), b.next_reply.end());
    } else {
        out.insert(out.end(), bytes, bytes + n);
    }
    if (b.delay_armed) {
        b.delay_armed = false;
        b.delay_holding = true;
        b.release_at = b.uart2_isr_reads + b.delay_reads;
        b.held = out;
        return;
    }
    deliver(out.data(), out.size());
}

void deliver(const uint8_t *bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        line_byte(bytes[i]);
}

const uint8_t kAck[TSC_MSG_BYTES] = TSC_REPLY_ACK;
const uint8_t kCalDone[TSC_MSG_BYTES] = TSC_REPLY_CAL_DONE;
const uint8_t kCalFailed[TSC_MSG_BYTES] = TSC_REPLY_CAL_FAILED;

uint8_t tsc_read_value(uint8_t r)
{
    if (r == TSC_REG_CHANNEL_BLOCK)
        return (uint8_t)(b.tsc[r] | TSC_CHANNEL_BLOCK_READY);
    return b.tsc[r];
}

void tsc_request(const uint8_t *m)
{
    uint8_t r = m[TSC_MSG_REG];
    bool is_write = m[TSC_MSG_OP] == TSC_OP_WRITE;
    bool is_read = m[TSC_MSG_OP] == TSC_OP_READ;
    if (!is_write && !is_read) {
        log_entry(SIM_LOG_OTHER, r, m[TSC_MSG_VALUE], 0);
        return;
    }
    if (b.tsc_state == SIM_TSC_STOPPED) {
        /* The halted TSC only wakes up on this request. */
        b.tsc_state = SIM_TSC_RUNNING;
        log_entry(is_write ? SIM_LOG_WRITE : SIM_LOG_READ, r, is_write ? m[TSC_MSG_VALUE] : 0, 0);
        return;
    }
    if (b.silent || b.ignored.count(r)) {
        log_entry(is_write ? SIM_LOG_WRITE : SIM_LOG_READ, r, is_write ? m[TSC_MSG_VALUE] : 0, 0);
        return;
    }
    if (is_read) {
        uint8_t value = tsc_read_value(r);
        auto rb = b.readback.find(r);
        if (rb != b.readback.end())
            value = rb->second;
        uint8_t answered_reg = r;
        auto other = b.other_reg.find(r);
        if (other != b.other_reg.end())
            answered_reg = other->second;
        log_entry(SIM_LOG_READ, r, value, 1);
        const uint8_t reply[TSC_MSG_BYTES] = {TSC_REPLY_SYNC0, TSC_REPLY_SYNC1, answered_reg,
                                              TSC_OP_READ, value};
        tsc_reply(reply, TSC_MSG_BYTES);
        return;
    }
    uint8_t v = m[TSC_MSG_VALUE];
    if (r == TSC_REG_POWER) {
        b.tsc[r] = v;
        log_entry(SIM_LOG_WRITE, r, v, 0);
        if (v == TSC_POWER_SLEEP) {
            b.tsc_state = SIM_TSC_SLEEPING;
            b.tsc[TSC_REG_SCAN] &= (uint8_t)~TSC_SCAN_ON;
        } else if (v == TSC_POWER_STOP) {
            b.tsc_state = SIM_TSC_STOPPED;
        }
        return;
    }
    if (r == TSC_REG_SCAN && (v & TSC_SCAN_ON) && b.tsc[TSC_REG_MODE] == TSC_MODE_CALIBRATION) {
        b.tsc[r] = (uint8_t)(v & ~TSC_SCAN_ON); /* calibration ends by itself */
        int outcome = b.calibration;
        log_entry(SIM_LOG_WRITE, r, v, outcome != SIM_CAL_SILENT);
        if (outcome == SIM_CAL_SILENT)
            return;
        uint8_t reply[2 * TSC_MSG_BYTES];
        std::memcpy(reply, kAck, TSC_MSG_BYTES);
        size_t n = TSC_MSG_BYTES;
        if (outcome == SIM_CAL_DONE || outcome == SIM_CAL_FAILED) {
            std::memcpy(reply + TSC_MSG_BYTES, outcome == SIM_CAL_DONE ? kCalDone : kCalFailed,
                        TSC_MSG_BYTES);
            n = 2 * TSC_MSG_BYTES;
        }
        tsc_reply(reply, n);
        return;
    }
    b.tsc[r] = v;
    log_entry(SIM_LOG_WRITE, r, v, 1);
    tsc_reply(kAck, TSC_MSG_BYTES);
}

/* One byte from UART2's transmitter reaches the TSC. */
void tsc_byte(uint8_t byte)
{
    std::vector<uint8_t> &rx = b.tsc_rx;
    rx.push_back(byte);
    /* Resynchronise on the two-byte start of a request. */
    while (!rx.empty() && rx[0] != TSC_REQUEST_SYNC0)
        rx.erase(rx.begin());
    if (rx.size() >= 2 && rx[1] != TSC_REQUEST_SYNC1) {
        rx.erase(rx.begin());
        while (!rx.empty() && rx[0] != TSC_REQUEST_SYNC0)
            rx.erase(rx.begin());
    }
    if (rx.size() == TSC_MSG_BYTES) {
        uint8_t m[TSC_MSG_BYTES];
        std::memcpy(m, rx.data(), TSC_MSG_BYTES);
        rx.clear();
        tsc_request(m);
    }
}

void write_uart(uint32_t base, uint32_t offset, uint32_t value)
{
    uint32_t addr = base + offset;
    switch (offset) {
    case UART_ISR(0): /* read-only */
        return;
    case UART_RDR(0): /* read-only */
        return;
    case UART_TDR(0): {
        uint32_t cr1 = reg(UART_CR1(base));
        if (!(cr1 & UART_CR1_UE) || !(cr1 & UART_CR1_TE))
            return;
        if (base == UART1) {
            b.uart1_tx.push_back((uint8_t)value);
        } else {
            b.uart2_tx.push_back((uint8_t)value);
            tsc_byte((uint8_t)value);
        }
        return;
    }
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
        if (base == UART2 && consume) {
            ++b.uart2_isr_reads;
            if (b.delay_holding && b.uart2_isr_reads >= b.release_at) {
                b.delay_holding = false;
                std::vector<uint8_t> held;
                held.swap(b.held);
                deliver(held.data(), held.size());
            }
        }
        if (base == UART2 && !b.uart2_rx.empty())
            isr |= UART_ISR_RXNE;
        return isr;
    }
    case UART_RDR(0): {
        if (base != UART2 || b.uart2_rx.empty())
            return base == UART2 ? reg(UART_RDR(UART2)) : 0u;
        uint8_t byte = b.uart2_rx.front();
        if (consume) {
            b.uart2_rx.pop_front();
            b.regs[UART_RDR(UART2)] = byte;
        }
        return byte;
    }
    default:
        return reg(base + offset);
    }
}

void write_dma_channel(uint32_t offset, uint32_t value)
{
    uint32_t addr = DMA_CHANNEL5 + offset;
    uint32_t old = reg(addr);
    b.regs[addr] = value;
    if (offset == DMA_CHANNEL_CCR(0) && (value & DMA_CHANNEL_CCR_EN) && !(old & DMA_CHANNEL_CCR_EN)) {
        b.dma_remaining = reg(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)) & DMA_CHANNEL_CNDTR_NDT;
        b.dma_pos = 0;
    } else if (offset == DMA_CHANNEL_CNDTR(0) && !(reg(DMA_CHANNEL_CCR(DMA_CHANNEL5)) & DMA_CHANNEL_CCR_EN)) {
        b.dma_remaining = value & DMA_CHANNEL_CNDTR_NDT;
    }
}

uint32_t read_any(uint32_t addr, bool consume)
{
    if (addr >= UART1 && addr < UART1 + UART_SIZE)
        return read_uart(UART1, addr - UART1, consume);
    if (addr >= UART2 && addr < UART2 + UART_SIZE)
        return read_uart(UART2, addr - UART2, consume);
    if (addr == DMA_CHANNEL_CNDTR(DMA_CHANNEL5) &&
        (reg(DMA_CHANNEL_CCR(DMA_CHANNEL5)) & DMA_CHANNEL_CCR_EN))
        return b.dma_remaining;
    return reg(addr);
}

} // namespace

extern "C" {

uint32_t sim_reg_read(uint32_t addr) { return read_any(addr, true); }

uint32_t sim_reg_peek(uint32_t addr) { return read_any(addr, false); }

void sim_reg_write(uint32_t addr, uint32_t value)
{
    if (addr >= UART1 && addr < UART1 + UART_SIZE) {
        write_uart(UART1, addr - UART1, value);
    } else if (addr >= UART2 && addr < UART2 + UART_SIZE) {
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
    if (addr == DMA_CHANNEL_CMAR(DMA_CHANNEL5))
        b.cmar_ptr = (volatile uint8_t *)const_cast<volatile void *>(p);
}

void sim_reset(void)
{
    b = Board();
    tsc_reset_table();
}

void sim_set_uart_clock(uint32_t hz) { b.uart_clock = hz; }

size_t sim_uart1_count(void) { return b.uart1_tx.size(); }

// Moves up to max of the oldest transmitted bytes out to buf.
static size_t take_sent(std::vector<uint8_t> &sent, uint8_t *buf, size_t max)
{
    size_t n = sent.size() < max ? sent.size() : max;
    if (n) {
        std::memcpy(buf, sent.data(), n);
        sent.erase(sent.begin(), sent.begin() + (long)n);
    }
    return n;
}

size_t sim_uart1_take(uint8_t *buf, size_t max) { return take_sent(b.uart1_tx, buf, max); }

void sim_uart1_clear(void) { b.uart1_tx.clear(); }

int sim_tsc_state(void) { return b.tsc_state; }

uint8_t sim_tsc_get_register(uint8_t r) { return tsc_read_value(r); }

void sim_tsc_set_register(uint8_t r, uint8_t value) { b.tsc[r] = value; }

void sim_tsc_transmit(const uint8_t *bytes, size_t n)
{
    /* A scan frame by DMA, the bulk of a replay, without looking up the
     * line's route for every byte. */
    if (uart2_receives() && dma_takes_uart2()) {
        dma_bytes(bytes, n);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        line_byte(bytes[i]);
}

void sim_tsc_wake(void)
{
    if (b.tsc_state == SIM_TSC_SLEEPING) {
        b.tsc_state = SIM_TSC_RUNNING;
        b.tsc[TSC_REG_SCAN] &= (uint8_t)~TSC_SCAN_ON;
    }
    line_byte(0x00);
}

size_t sim_uart2_rx_pending(void) { return b.uart2_rx.size(); }

unsigned sim_dma_passes(void) { return b.dma_passes; }

int sim_irq_pending(unsigned irqn)
{
    if (!(reg(NVIC_ISER) & (1u << (irqn % 32u))))
        return 0;
    if (irqn == UART2_IRQn)
        return (reg(UART_CR1(UART2)) & UART_CR1_RXNEIE) && !b.uart2_rx.empty();
    if (irqn == EXTI2_3_IRQn)
        return (reg(EXTI_RPR) & EXTI_RPR_RPIF2) && (reg(EXTI_IMR) & EXTI_IMR_IM2);
    return 0;
}

void sim_fault_clear(void)
{
    b.silent = false;
    b.ignored.clear();
    b.readback.clear();
    b.other_reg.clear();
    b.stray_pending = false;
    b.next_reply_pending = false;
    b.next_reply.clear();
    b.calibration = SIM_CAL_DONE;
    b.delay_armed = false;
}

void sim_fault_silent(int on) { b.silent = on != 0; }
void sim_fault_ignore_register(uint8_t r) { b.ignored.insert(r); }
void sim_fault_readback(uint8_t r, uint8_t value) { b.readback[r] = value; }
void sim_fault_other_register(uint8_t r, uint8_t other) { b.other_reg[r] = other; }

void sim_fault_stray_byte(uint8_t byte)
{
    b.stray_pending = true;
    b.stray_byte = byte;
}

void sim_fault_next_reply(const uint8_t *bytes, size_t n)
{
    if (n > 16)
        n = 16;
    b.next_reply.assign(bytes, bytes + n);
    b.next_reply_pending = true;
}

void sim_fault_calibration(int outcome) { b.calibration = outcome; }

void sim_fault_reply_delay(unsigned long isr_reads)
{
    b.delay_armed = true;
    b.delay_reads = isr_reads;
}

size_t sim_uart2_tx_take(uint8_t *buf, size_t max) { return take_sent(b.uart2_tx, buf, max); }

unsigned long sim_uart2_isr_reads(void) { return b.uart2_isr_reads; }

size_t sim_log_count(void) { return b.log.size(); }

sim_log_entry sim_log_at(size_t i)
{
    if (i >= b.log.size()) {
        sim_log_entry e;
        std::memset(&e, 0, sizeof e);
        return e;
    }
    return b.log[i];
}

void sim_log_clear(void) { b.log.clear(); }

size_t sim_log_format(size_t i, char *buf, size_t size)
{
    if (size == 0)
        return 0;
    sim_log_entry e = sim_log_at(i);
    int n;
    switch (e.kind) {
    case SIM_LOG_WRITE:
        n = std::snprintf(buf, size, "W %u=0x%02X%s", e.reg, e.value, e.answered ? "" : " -");
        break;
    case SIM_LOG_READ:
        if (e.answered)
            n = std::snprintf(buf, size, "R %u=0x%02X", e.reg, e.value);
        else
            n = std::snprintf(buf, size, "R %u -", e.reg);
        break;
    case SIM_LOG_BAUD:
        n = std::snprintf(buf, size, "BAUD %u", (unsigned)e.baud);
        break;
    default:
        n = std::snprintf(buf, size, "? %u", e.reg);
    }
    if (n < 0)
        return 0;
    return (size_t)n < size ? (size_t)n : size - 1;
}

} // extern "C"
