// SPDX-License-Identifier: GPL-3.0-or-later
// UART links: the TSC register protocol against the TSC model, the UART
// set-ups, and the debug frame on UART1.
#include <gtest/gtest.h>

#include "fw_board.h"

using Bytes = std::vector<uint8_t>;

// Setup brings the board back to its start state and then the UART2 link up, in that order. It
// runs once per test, so tests that loop over cases repeat both calls themselves to keep one
// case's faults and receive state out of the next.
class Links : public ::testing::Test {
protected:
    void SetUp() override
    {
        fw::fresh_board();
        fw::link_up();
    }
};

TEST_F(Links, WriteSendsRequestAndTakesAcknowledge)
{
    // With a third argument of 1 the write waits for the acknowledge and returns 0 when it
    // matches. The request is 0x5A 0xA5, register, 0x33, value. The empty receiver afterwards
    // shows that the wait also consumed the reply.
    EXPECT_EQ(Uart_write(TSC_REG_TKSITR, 0xFF, 1), 0);
    EXPECT_EQ(fw::uart2_sent(), (Bytes{0x5A, 0xA5, 0x15, 0x33, 0xFF}));
    EXPECT_EQ(sim_tsc_get_register(TSC_REG_TKSITR), 0xFF);
    EXPECT_EQ(sim_uart2_rx_pending(), 0u);
}

TEST_F(Links, WriteWithoutCheckReturnsAtOnceEvenWhenNothingAnswers)
{
    // The model stays silent, yet the unchecked write returns 0: without the check, 0 tells that
    // the bytes went out, not that the TSC took them.
    sim_fault_silent(1);
    unsigned long before = sim_uart2_isr_reads();
    EXPECT_EQ(Uart_write(TSC_REG_BAUD_STEP, 1, 0), 0);
    EXPECT_EQ(fw::uart2_sent(), (Bytes{0x5A, 0xA5, 0x11, 0x33, 0x01}));
    // Only the five TXE polls of the sending.
    EXPECT_EQ(sim_uart2_isr_reads() - before, 5u);
}

TEST_F(Links, ReadSendsRequestAndReturnsValue)
{
    // This register does not read back as written: 0x18 goes in and 0x38 comes out, the extra 0x20
    // being the ready bit that the channel set-up checks for.
    sim_tsc_set_register(TSC_REG_CHANNEL_BLOCK, TSC_CHANNEL_BLOCK_ON);
    EXPECT_EQ(Uart_read(TSC_REG_CHANNEL_BLOCK), TSC_CHANNEL_BLOCK_READBACK);
    // A read request has the same five-byte shape as a write, with 0xCC in place of 0x33 and a
    // zero where the value would stand.
    EXPECT_EQ(fw::uart2_sent(), (Bytes{0x5A, 0xA5, 0x05, 0xCC, 0x00}));
}

// A wait that never matches stores the first five bytes, drops the rest and
// gives up after the poll limit: 5 TXE polls, then 1,000,001 polls.
TEST_F(Links, UnmatchedRepliesEndAtThePollLimit)
{
    struct Case {
        const char *name;
        Bytes reply;
        bool is_read;
        // Return value of the call: for a write 1 means no valid acknowledge, for a read it is
        // whatever sits in the fifth stored byte.
        uint8_t expect;
    };
    // The read results follow from the fifth byte. 0xAA 0x55 0x06 0xCC 0x77 gives 0x77 although it
    // names another register; a leading stray byte shifts the reply by one, so 0xCC lands there;
    // three bytes leave it at 0x00. A caller therefore cannot tell a timed-out read from a good
    // one by the value alone.
    const Case cases[] = {
        {"read answered for another register",
         {0xAA, 0x55, 0x06, 0xCC, 0x77, 0xAA, 0x55, 0x05, 0xCC, 0x38}, true, 0x77},
        {"stray byte before the read reply", {0x00, 0xAA, 0x55, 0x05, 0xCC, 0x38}, true, 0xCC},
        {"short read reply", {0xAA, 0x55, 0x05}, true, 0x00},
        {"stray byte before the acknowledge", {0x01, 0xAA, 0x55, 0x77, 0xCC, 0x33}, false, 1},
        {"wrong acknowledge", {0xAA, 0x55, 0x77, 0xCC, 0x34}, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fw::fresh_board();
        fw::link_up();
        sim_fault_next_reply(c.reply.data(), c.reply.size());
        unsigned long before = sim_uart2_isr_reads();
        uint8_t got =
            c.is_read ? Uart_read(TSC_REG_CHANNEL_BLOCK) : Uart_write(TSC_REG_TKSITR, 0xFF, 1);
        EXPECT_EQ(got, c.expect);
        // The exact count pins the limit: 5 + 1,000,001 = 1,000,006 ISR reads. An early return on
        // a bad reply, or a changed limit, fails here.
        EXPECT_EQ(sim_uart2_isr_reads() - before, 5u + 1000001u);
        // Holds even for the ten-byte reply, since the wait goes on reading after its five places
        // are full. Leftover bytes would otherwise shift the reply to the next request.
        EXPECT_EQ(sim_uart2_rx_pending(), 0u);
    }
}

TEST_F(Links, NamedFaultsOfTheModel)
{
    const uint8_t block = TSC_REG_CHANNEL_BLOCK;
    sim_tsc_set_register(block, TSC_CHANNEL_BLOCK_ON);
    // The reply names a different register but carries the value of the one asked for, so the
    // result looks like that of a good read and differs just in the time taken.
    sim_fault_other_register(block, TSC_REG_REST_MASK1);
    EXPECT_EQ(Uart_read(block), TSC_CHANNEL_BLOCK_READBACK); // fifth byte, after the limit
    sim_fault_clear();
    sim_fault_stray_byte(0x42);
    EXPECT_EQ(Uart_read(block), 0xCC);
    // The stray byte was spent on the one reply before, so no clear is needed here; had it
    // persisted, this read would return 0xCC again instead of 0x11.
    sim_fault_readback(block, 0x11);
    EXPECT_EQ(Uart_read(block), 0x11);
    sim_fault_clear();
    sim_fault_silent(1);
    // A silent TSC makes a read return 0x00, which is also a possible register value. The checked
    // write below reports the same silence as 1.
    EXPECT_EQ(Uart_read(block), 0x00);
    EXPECT_EQ(Uart_write(block, TSC_CHANNEL_BLOCK_ON, 1), 1);
}

// An acknowledge completed on the last allowed poll counts; one poll later
// it does not. The held reply appears on ISR read d after the request: the
// first of those is the TXE poll of the last byte, so poll d-1 stores the
// first byte and poll d+3 completes the acknowledge.
TEST_F(Links, AcknowledgeOnTheLastAllowedPoll)
{
    // With d = 999,997 the fifth byte is stored on poll d+3 = 1,000,000, the last that counts. One
    // more ISR read of delay moves it to poll 1,000,001, where the wait has already given up.
    sim_fault_reply_delay(999997);
    EXPECT_EQ(Uart_write(TSC_REG_TKSITR, 0xFF, 1), 0);
    fw::fresh_board();
    fw::link_up();
    sim_fault_reply_delay(999998);
    EXPECT_EQ(Uart_write(TSC_REG_TKSITR, 0xFF, 1), 1);
}

TEST_F(Links, Calibration)
{
    struct Case {
        const char *name;
        int outcome;
        Bytes reply; // replaces the model's reply when not empty
        uint8_t expect;
        bool at_limit;
    };
    // The last two rows differ in the second frame. After five bytes that are no acknowledge, a
    // failure frame still ends the wait at once, while a done frame is not accepted and the wait
    // runs to its limit.
    const Case cases[] = {
        {"done", SIM_CAL_DONE, {}, 0, false},
        {"failed", SIM_CAL_FAILED, {}, 1, false},
        {"silent", SIM_CAL_SILENT, {}, 1, true},
        {"acknowledge only", SIM_CAL_ACK_ONLY, {}, 1, true},
        {"any five bytes, then failed", SIM_CAL_DONE,
         {1, 2, 3, 4, 5, 0xAA, 0x55, 0xFE, 0xA2, 0xC9}, 1, false},
        {"any five bytes, then done", SIM_CAL_DONE,
         {1, 2, 3, 4, 5, 0xAA, 0x55, 0x66, 0x55, 0xC6}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fw::fresh_board();
        fw::link_up();
        // The mode goes straight into the model instead of over the link, so the sent bytes
        // checked below are those of the calibration start alone.
        sim_tsc_set_register(TSC_REG_MODE, TSC_MODE_CALIBRATION);
        sim_fault_calibration(c.outcome);
        if (!c.reply.empty())
            sim_fault_next_reply(c.reply.data(), c.reply.size());
        unsigned long before = sim_uart2_isr_reads();
        EXPECT_EQ(Uart_CALIBRATE_START(), c.expect);
        // The start request is a plain write of 1 to register 0x13 (19), the scan register, which
        // calibration and scanning share; the mode register decides which of the two begins.
        EXPECT_EQ(fw::uart2_sent(), (Bytes{0x5A, 0xA5, 0x13, 0x33, 0x01}));
        // Takes off the five TXE polls of sending the request, leaving the polls spent waiting for
        // both the acknowledge and the outcome.
        unsigned long polls = sim_uart2_isr_reads() - before - 5u;
        // At the limit the count is exact. For an early end a loose bound is enough, because the
        // number of polls then depends on how fast the model replies.
        if (c.at_limit)
            EXPECT_EQ(polls, 1000001u);
        else
            EXPECT_LT(polls, 100u);
    }
}

TEST_F(Links, InterruptHandlerDrainsOneByte)
{
    // Two bytes arrive unrequested and each handler call takes one. The third call finds the
    // receiver empty and must simply return.
    const uint8_t b[2] = {0x12, 0x34};
    sim_tsc_transmit(b, 2);
    UART2_IRQHandler();
    EXPECT_EQ(sim_uart2_rx_pending(), 1u);
    UART2_IRQHandler();
    UART2_IRQHandler();
    EXPECT_EQ(sim_uart2_rx_pending(), 0u);
}

TEST(UartSetup, Uart2FormatPinsAndRates)
{
    const struct {
        uint32_t baud;
        uint32_t brr;
    } rates[] = {{9600, 5000}, {125000, 384}, {250000, 192}, {31250, 1536}, {500000, 96}};
    // Every pair multiplies to 48,000,000, the clock the divisors are derived from: 48,000,000 /
    // 9600 = 5000 and 48,000,000 / 31,250 = 1536. A new rate needs a divisor worked out the same
    // way.
    for (auto r : rates) {
        fw::fresh_board();
        MX_USART2_UART_TX_Init(r.baud);
        EXPECT_EQ(sim_reg_peek(UART_BRR(UART2)), r.brr) << r.baud;
    }
    uint32_t cr1 = sim_reg_peek(UART_CR1(UART2));
    // M0 selects a nine-bit word and PCE uses the ninth bit for parity, which leaves eight data
    // bits. The registers are those of the last rate in the loop, 500,000 baud.
    uint32_t want = UART_CR1_UE | UART_CR1_RE | UART_CR1_TE | UART_CR1_PCE | UART_CR1_M0;
    EXPECT_EQ(cr1 & want, want);
    EXPECT_TRUE(sim_reg_peek(UART_CR3(UART2)) & UART_CR3_OVRDIS);
    EXPECT_TRUE(sim_reg_peek(NVIC_ISER) & (1u << UART2_IRQn));
    EXPECT_TRUE(sim_reg_peek(RCC_APBENR1) & RCC_APBENR1_UART2EN);
    // PA7: AF 9, highest speed, pull-up; PB2: AF 2, highest speed.
    EXPECT_EQ(fw::pin_mode(UART2_TX_PORT, UART2_TX_PIN), GPIO_MODE_AF);
    EXPECT_EQ(fw::pin_function_low(UART2_TX_PORT, UART2_TX_PIN), UART2_TX_AF);
    EXPECT_EQ(fw::pin_speed(UART2_TX_PORT, UART2_TX_PIN), GPIO_SPEED_HIGHEST);
    EXPECT_EQ(fw::pin_pull(UART2_TX_PORT, UART2_TX_PIN), GPIO_PULL_UP);
    EXPECT_EQ(fw::pin_mode(UART2_RX_PORT, UART2_RX_PIN), GPIO_MODE_AF);
    EXPECT_EQ(fw::pin_function_low(UART2_RX_PORT, UART2_RX_PIN), UART2_RX_AF);
    EXPECT_EQ(fw::pin_speed(UART2_RX_PORT, UART2_RX_PIN), GPIO_SPEED_HIGHEST);
}

TEST(UartSetup, DebugPinDecodesToTheRightAlternateFunctionRegister)
{
    struct Case {
        uint32_t set;
        uint32_t port;
        unsigned pin;
        bool high;
        uint32_t function;
    };
    // The setting packs port, pin and alternate function into one byte each: 0x010803 is port 1
    // (GPIOB), pin 8, function 3. Port codes 0, 1, 2 and 3 mean A, B, C and F, so 3 is not GPIOD.
    const Case cases[] = {
        {0x010803, GPIOB, 8, true, 3},  {0x000701, GPIOA, 7, false, 1},
        {0x020004, GPIOC, 0, false, 4}, {0x030F05, GPIOF, 15, true, 5},
        {0x000A07, GPIOA, 10, true, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        fw::fresh_board();
        TSC_INIT.TSC_DEBUG_GPIO_SET = c.set;
        MX_USART1_DEBUG_Init();
        EXPECT_EQ(fw::pin_mode(c.port, c.pin), GPIO_MODE_AF);
        EXPECT_EQ(fw::pin_speed(c.port, c.pin), GPIO_SPEED_HIGHEST);
        EXPECT_EQ(fw::pin_pull(c.port, c.pin), GPIO_PULL_UP);
        // Pins 8 to 15 have their function in AFRH and pins 0 to 7 in AFRL. The register of the
        // other half must stay zero, or an unrelated pin would be switched.
        if (c.high) {
            EXPECT_EQ(fw::pin_function_high(c.port, c.pin), c.function);
            EXPECT_EQ(sim_reg_peek(GPIO_AFRL(c.port)), 0u);
        } else {
            EXPECT_EQ(fw::pin_function_low(c.port, c.pin), c.function);
            EXPECT_EQ(sim_reg_peek(GPIO_AFRH(c.port)), 0u);
        }
    }
}

TEST(UartSetup, DebugUartIsEightDataBitsNoParity)
{
    fw::fresh_board();
    MX_USART1_DEBUG_Init();
    uint32_t cr1 = sim_reg_peek(UART_CR1(UART1));
    EXPECT_TRUE(cr1 & UART_CR1_UE);
    EXPECT_TRUE(cr1 & UART_CR1_TE);
    EXPECT_FALSE(cr1 & UART_CR1_M0);
    EXPECT_FALSE(cr1 & UART_CR1_PCE);
    EXPECT_EQ(sim_reg_peek(UART_BRR(UART1)), 416u);
    EXPECT_TRUE(sim_reg_peek(UART_CR3(UART1)) & UART_CR3_OVRDIS);
    EXPECT_TRUE(sim_reg_peek(RCC_APBENR2) & RCC_APBENR2_UART1EN);
    // The clocks of all four ports are expected on, whichever port the configured pin belongs to.
    uint32_t ports = RCC_IOPENR_GPIOAEN | RCC_IOPENR_GPIOBEN | RCC_IOPENR_GPIOCEN | RCC_IOPENR_GPIOFEN;
    EXPECT_EQ(sim_reg_peek(RCC_IOPENR) & ports, ports);
}

TEST(UartSetup, UnknownDebugPortTouchesNoPin)
{
    fw::fresh_board();
    // Port byte 4 stands for no port. The pin set-up is skipped, but UART1 itself is still
    // enabled.
    TSC_INIT.TSC_DEBUG_GPIO_SET = 0x040803;
    MX_USART1_DEBUG_Init();
    for (uint32_t port : {GPIOA, GPIOB, GPIOC, GPIOF}) {
        EXPECT_EQ(sim_reg_peek(GPIO_MODER(port)), 0u);
        EXPECT_EQ(sim_reg_peek(GPIO_AFRH(port)), 0u);
    }
    EXPECT_TRUE(sim_reg_peek(UART_CR1(UART1)) & UART_CR1_UE);
}

TEST(Records, TouchDifferencesKeepTheirLowByte)
{
    fw::fresh_board();
    MX_TSC_DATA_Init();
    for (int k = 0; k < (int)TSC_KEYS_MAX; ++k)
        EXPECT_EQ(CapDif[k], 30) << k;
    // The differences are 16 bits wide in the settings and 8 bits in CapDif: 300 - 256 = 44, and
    // 256 becomes 0. Changes take effect when MX_TSC_DATA_Init() runs again, hence the second
    // call.
    TSC_INIT.TOUCH3_DIF = 300;
    TSC_INIT.TOUCH7_DIF = 0xFFFF;
    TSC_INIT.TOUCH0_DIF = 256;
    MX_TSC_DATA_Init();
    EXPECT_EQ(CapDif[3], 44);
    EXPECT_EQ(CapDif[7], 0xFF);
    EXPECT_EQ(CapDif[0], 0);
    EXPECT_EQ(CapDif[1], 30);
}

// ---- debug frame ----

struct FrameCase {
    const char *name;
    uint8_t keys;
    uint8_t reliability;
    // Picks the cache in the one-frequency layout: 0, 1 and 2 select 1M, 3M and 7M, and other
    // values such as 3 or 9 select 11M. The four-frequency layout ignores it.
    uint8_t tkfs;
    Bytes expect;
};

class DebugFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DebugFrame, BytesAndChecksum)
{
    const FrameCase &c = GetParam();
    fw::fresh_board();
    TSC_INIT.TSC_NUM = c.keys;
    TSC_INIT.TSC_RELIABILITY_MODE_EN = c.reliability;
    // Exactly one of the two mode flags may be set, so the second is derived from the first.
    TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN = c.reliability ? 0 : 1;
    TSC_INIT.TSC_TKFS_SET = c.tkfs;
    // Distinct values per key and cache, so a wrong pick shows.
    const uint16_t one[2] = {0x1234, 0x00FF};
    // The high byte names the frequency and the low byte the key, so 0x0701 can come from nowhere
    // but key 1 at 7M.
    for (int k = 0; k < (int)TSC_KEYS_MAX; ++k) {
        Cap_Raw_Cache_1M[k] = (uint16_t)(0x0100 + k);
        Cap_Raw_Cache_3M[k] = (uint16_t)(0x0300 + k);
        Cap_Raw_Cache_7M[k] = (uint16_t)(0x0700 + k);
        Cap_Raw_Cache_11M[k] = (uint16_t)(0x0B00 + k);
    }
    // The worked examples are recognised by their name, so renaming such a row in the table also
    // drops its cache values.
    if (std::string(c.name) == "worked one-frequency example") {
        Cap_Raw_Cache_1M[0] = one[0];
        Cap_Raw_Cache_1M[1] = one[1];
    }
    if (std::string(c.name) == "worked four-frequency example") {
        Cap_Raw_Cache_1M[0] = 0x0100;
        Cap_Raw_Cache_3M[0] = 0x0200;
        Cap_Raw_Cache_7M[0] = 0x0300;
        Cap_Raw_Cache_11M[0] = 0x0400;
    }
    MX_USART1_DEBUG_Init();
    Debug_Uart_Send();
    Bytes sent = fw::uart1_bytes();
    EXPECT_EQ(sent, c.expect);
    // Must be fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Debug_Crc_Check(), sent.back());
    // The sum is worked out here independently of Debug_Crc_Check(). For the first example 0xAA +
    // 0x55 + 0x02 + 0x12 + 0x34 + 0x00 + 0xFF = 0x246, so the last byte is 0x46.
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < sent.size(); ++i)
        sum += sent[i];
    EXPECT_EQ(sum & 0xFFu, sent.back());
}

// Takes its argument by value and appends the low byte of the sum, sync bytes included, so table
// rows need to spell out just the payload.
static Bytes with_sum(Bytes b)
{
    unsigned s = 0;
    for (uint8_t x : b)
        s += x;
    b.push_back((uint8_t)s);
    return b;
}

// The third byte counts 16-bit values, not keys: two keys at four frequencies give 8. Values go
// out high byte first, and the four frequencies of one key stay together before the next key
// starts.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DebugFrame,
    ::testing::Values(
        FrameCase{"worked one-frequency example", 2, 0, 0,
                  {0xAA, 0x55, 0x02, 0x12, 0x34, 0x00, 0xFF, 0x46}},
        FrameCase{"worked four-frequency example", 1, 1, 0,
                  {0xAA, 0x55, 0x04, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x0D}},
        FrameCase{"one frequency at 3M", 2, 0, 1, with_sum({0xAA, 0x55, 2, 3, 0, 3, 1})},
        FrameCase{"one frequency at 7M", 2, 0, 2, with_sum({0xAA, 0x55, 2, 7, 0, 7, 1})},
        FrameCase{"one frequency at 11M", 2, 0, 3, with_sum({0xAA, 0x55, 2, 11, 0, 11, 1})},
        FrameCase{"other frequency value takes 11M", 1, 0, 9, with_sum({0xAA, 0x55, 1, 11, 0})},
        FrameCase{"four frequencies, two keys", 2, 1, 3,
                  with_sum({0xAA, 0x55, 8, 1, 0, 3, 0, 7, 0, 11, 0, 1, 1, 3, 1, 7, 1, 11, 1})},
        FrameCase{"no keys", 0, 1, 0, {0xAA, 0x55, 0x00, 0xFF}}),
    [](const ::testing::TestParamInfo<FrameCase> &i) {
        // gtest accepts letters, digits and underscores in parameter names, so spaces, commas and
        // hyphens are replaced. The names must remain distinct after that.
        std::string s = i.param.name;
        for (char &ch : s)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return s;
    });

TEST(DebugFrame, EightKeysFourFrequenciesIsTheLongestFrame)
{
    fw::fresh_board();
    TSC_INIT.TSC_NUM = 8;
    for (int k = 0; k < (int)TSC_KEYS_MAX; ++k)
        Cap_Raw_Cache_11M[k] = 0xAA55; // sync bytes inside values go out unchanged
    MX_USART1_DEBUG_Init();
    Debug_Uart_Send();
    Bytes sent = fw::uart1_bytes();
    // 3 header bytes + 8 keys * 4 frequencies * 2 bytes + 1 checksum = 68. The check is fatal
    // because fixed positions are indexed next.
    ASSERT_EQ(sent.size(), 68u);
    EXPECT_EQ(sent[2], 32);
    // The first key's values start at byte 3, two bytes per frequency, so its 11M value occupies
    // bytes 9 and 10.
    EXPECT_EQ(sent[9], 0xAA);
    EXPECT_EQ(sent[10], 0x55);
    EXPECT_EQ(Debug_Crc_Check(), sent.back());
}
