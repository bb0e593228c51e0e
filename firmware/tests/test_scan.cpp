// SPDX-License-Identifier: GPL-3.0-or-later
// TSC set-up and scanning, debounce, sleep and stop, against the TSC model.
#include <gtest/gtest.h>

#include "fw_board.h"

using Lines = std::vector<std::string>;

namespace {

// Requests of one TSC_CHANNEL_SET() with the default channels 0x69: the low nibble 9 goes to
// register 28 as 0x39, the high nibble 6 to register 29 as 0x36. In these transcripts W and R are
// writes and reads by decimal register number, and a trailing dash marks a request that got no
// answer.
const Lines kChannelSet = {"W 21=0xFF", "W 5=0x18", "W 9=0xFF", "W 28=0x39", "W 29=0x36",
                           "R 5=0x38"};

// Joins transcript pieces in order, so the channel set-up, which start-up sends three times, is
// written down once.
Lines cat(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const Lines &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Received bytes reach memory when both the DMA channel and the UART's DMA request are enabled. A
// false result does not tell which of the two is off, so some tests also check the channel bit
// alone.
bool dma_running()
{
    return (sim_reg_peek(DMA_CHANNEL_CCR(DMA_CHANNEL5)) & DMA_CHANNEL_CCR_EN) &&
           (sim_reg_peek(UART_CR3(UART2)) & UART_CR3_DMAR);
}

} // namespace

// Leaves the UART2 link down, unlike the fixture of the link tests, because Tsc_Init() brings it
// up itself. Tests that call a lower-level step first have to open the link.
class Scan : public ::testing::Test {
protected:
    void SetUp() override { fw::fresh_board(); }
};

TEST_F(Scan, StartUpTranscriptWithTheDefaults)
{
    ASSERT_EQ(Tsc_Init(), 0);
    // Order matters as much as content: a rate change has to follow the write that causes it, or
    // the next request goes out at a rate the TSC does not listen to.
    const Lines expect = cat({
        // clock set-up: each rate change sent, UART2 follows, read back
        {"BAUD 9600", "W 16=0x80", "BAUD 125000", "R 16=0x80", "W 17=0x01", "BAUD 250000",
         "R 17=0x01", "W 1=0x3C", "BAUD 31250", "R 1=0x3C", "W 16=0x10", "BAUD 250000"},
        kChannelSet,
        // filters: the power-on 0x3F / 0x25 keep only bits 4 and 5
        {"R 26=0x3F", "R 27=0x25", "W 26=0x30", "W 27=0x20"},
        // calibration set-up
        {"R 26=0x30", "R 27=0x20", "W 26=0x30", "W 27=0x20", "W 30=0x77", "W 31=0x77",
         "W 32=0x77", "W 33=0x77"},
        kChannelSet,
        {"W 22=0xD5", "W 23=0xC8", "W 24=0xBC", "W 25=0x90", "W 20=0x20", "W 176=0x05",
         "W 175=0x78", "W 184=0x07", "W 183=0x08", "W 192=0x08", "W 191=0x98", "W 200=0x0E",
         "W 199=0x10", "R 19=0x00", "W 19=0x00", "W 18=0x05", "W 19=0x01"},
        // scan mode
        kChannelSet,
        {"R 18=0x05", "W 18=0x04", "R 19=0x00", "W 19=0x01"},
    });
    EXPECT_EQ(fw::log_lines(), expect);

    // One scan frame is 35 bytes: 4 channels * 4 frequencies * 2 bytes + 3. The channel is
    // circular, so the count reloads after each frame and needs no re-arming.
    EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)), 35u);
    EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CCR(DMA_CHANNEL5)),
              DMA_CHANNEL_CCR_EN | DMA_CHANNEL_CCR_TRANS_MODE | DMA_CHANNEL_CCR_MINC |
                  DMA_CHANNEL_CCR_CIRC);
    EXPECT_TRUE(dma_running());
    EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CPAR(DMA_CHANNEL5)), UART_RDR(UART2));
    EXPECT_EQ(sim_reg_peek(SYSCFG_CFGR4) & SYSCFG_CFGR4_DMA5_MAP, SYSCFG_CFGR4_DMA5_MAP_UART2_RX);
    // dma_addr keeps the buffer address and stays 0 until the DMA set-up has run, which other
    // tests use to see how far start-up got.
    EXPECT_EQ(dma_addr, (uintptr_t)tsc_data);
    EXPECT_EQ(sim_reg_peek(UART_BRR(UART2)), 192u);
    EXPECT_EQ(sim_reg_peek(UART_BRR(UART1)), 416u);
    EXPECT_EQ(sim_tsc_get_register(TSC_REG_KEY0), 0x39);
    EXPECT_EQ(sim_tsc_get_register(TSC_REG_KEY1), 0x36);
    for (int k = 0; k < (int)TSC_KEYS_MAX; ++k)
        EXPECT_EQ(CapDif[k], 30);
    // PA7 ends as the UART's pin again.
    EXPECT_EQ(fw::pin_mode(UART2_TX_PORT, UART2_TX_PIN), GPIO_MODE_AF);
}

TEST_F(Scan, StartUpClearsTheFrameBuffer)
{
    // The non-zero fill proves that start-up does the clearing; a buffer that happened to be zero
    // already would pass without it.
    for (auto &w : tsc_data)
        w = 0xBEEF;
    ASSERT_EQ(Tsc_Init(), 0);
    for (auto w : tsc_data)
        EXPECT_EQ(w, 0);
}

// The set-up run a second time redoes every register over the link, even
// from a scanning module whose DMA would take the replies, and the frame the
// old set-up completed is not handled from the cleared buffer.
TEST_F(Scan, StartUpAgainRedoesTheWholeSetUp)
{
    struct Case {
        const char *name;
        bool frame_pending; // a scan frame completed and not yet polled
        int sleep_wake;     // -1: scanning; else asleep with this wake-up
    };
    const Case cases[] = {
        {"while scanning", false, -1},
        {"with a frame pending", true, -1},
        {"asleep, woken by UART2", false, 0},
        {"asleep, woken by PB2", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fw::fresh_board();
        ASSERT_EQ(Tsc_Init(), 0);
        // The reference comes from the same board's first run, so it follows changes of the
        // defaults. The later comparison drops the same leading line.
        const Lines first = fw::log_lines(1); // without the first "BAUD 9600"
        if (c.sleep_wake >= 0) {
            // The wake-up choice has to be in place before the call, since going to sleep is what
            // configures either the UART interrupt or the pin interrupt.
            TSC_INIT.TSC_SLEEP_WAKE_MODE = (uint8_t)c.sleep_wake;
            ASSERT_EQ(TSC_Gotosleep(), 0);
        }
        std::vector<uint8_t> frame(35, 0);
        // 35 bytes complete exactly one default frame, so the DMA completion flag is set and left
        // unhandled when start-up runs again.
        if (c.frame_pending)
            sim_tsc_transmit(frame.data(), frame.size());
        // The reset through PA7 brings the registers the set-up reads back
        // to their power-on values (the model does not reset on the pin).
        sim_tsc_set_register(TSC_REG_SCAN, 0x00);
        sim_tsc_set_register(TSC_REG_M0_FILTER, SIM_TSC_POWER_ON_M0_FILTER);
        sim_tsc_set_register(TSC_REG_M1_FILTER, SIM_TSC_POWER_ON_M1_FILTER);
        // Empties the transcript and the debug bytes of the first run, so that what is compared
        // below belongs to the second.
        sim_log_clear();
        fw::uart1_bytes();

        EXPECT_EQ(Tsc_Init(), 0);
        EXPECT_EQ(fw::log_lines(1), first);
        EXPECT_TRUE(dma_running());
        // Sleeping with UART2 wake-up leaves the receive interrupt enabled. Start-up has to switch
        // it off, or the interrupt handler would compete with the DMA for the received bytes.
        EXPECT_FALSE(sim_reg_peek(UART_CR1(UART2)) & UART_CR1_RXNEIE);
        // A stale completion flag would make this call run the frame handler on the cleared buffer
        // and send a debug frame, which the two checks below rule out.
        EXPECT_EQ(TSC_Get_Result(), 0);
        EXPECT_EQ(sim_uart1_count(), 0u); // no frame handled yet
        EXPECT_EQ(transition, 0);

        // Frames of the new set-up arrive and are handled as before.
        sim_tsc_transmit(frame.data(), frame.size());
        TSC_Get_Result();
        // The debug frame is 3 + 4 keys * 4 frequencies * 2 bytes + 1 = 36 bytes, one more than
        // the 35-byte scan frame it reports.
        EXPECT_EQ(fw::uart1_bytes().size(), 36u);
    }
}

TEST_F(Scan, ResetPinIsDrivenLowBeforeTheUartTakesIt)
{
    const uint32_t all_high = (1u << GPIO_PINS) - 1u;
    // With every output bit high beforehand, the check shows both that PA7 is pulled low and that
    // the other pins of the port keep their level.
    sim_reg_write(GPIO_ODR(UART2_TX_PORT), all_high);
    TSC_RESET_GPIO();
    EXPECT_EQ(fw::pin_mode(UART2_TX_PORT, UART2_TX_PIN), GPIO_MODE_OUTPUT);
    EXPECT_EQ(sim_reg_peek(GPIO_ODR(UART2_TX_PORT)), all_high & ~(1u << UART2_TX_PIN)); // PA7 alone low
    EXPECT_TRUE(sim_reg_peek(RCC_IOPENR) & RCC_IOPENR_GPIOAEN);
}

TEST_F(Scan, SensitivityModeScansOneFrequency)
{
    TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN = 1;
    TSC_INIT.TSC_RELIABILITY_MODE_EN = 0;
    TSC_INIT.TSC_TKFS_SET = 2;
    ASSERT_EQ(Tsc_Init(), 0);
    // One frequency shortens the frame to 4 channels * 2 bytes + 3 = 11.
    EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)), 11u);
    EXPECT_EQ(sim_tsc_get_register(TSC_REG_MODE), (2 << TSC_MODE_FREQUENCY_SHIFT) | TSC_MODE_ONE_FREQUENCY);
}

TEST_F(Scan, FrameLengthFollowsTheChannelBitsAtStartUp)
{
    TSC_INIT.TSC_NUM = 2;
    // Three channel bits are set against a key count of two, and the expected 27 bytes follow the
    // bits. Resuming after sleep or stop takes the length from TSC_NUM instead, so the two
    // settings need to agree.
    TSC_INIT.TSC_CHANEL = 0x07;
    ASSERT_EQ(Tsc_Init(), 0);
    EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)), 3u * 8u + 3u);
}

TEST_F(Scan, SilentTscFailsTheClockSetUpAndLeavesTheDmaAlone)
{
    sim_fault_silent(1);
    EXPECT_EQ(Tsc_Init(), 1);
    // The unanswered first write does not end the set-up; UART2 still moves to the new rate, and
    // the read-back that gets no reply is what stops it.
    EXPECT_EQ(fw::log_lines(), (Lines{"BAUD 9600", "W 16=0x80 -", "BAUD 125000", "R 16 -"}));
    EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CCR(DMA_CHANNEL5)), 0u);
    EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)), 0u);
    EXPECT_FALSE(sim_reg_peek(UART_CR3(UART2)) & UART_CR3_DMAR);
    EXPECT_EQ(dma_addr, 0u);
    EXPECT_EQ(sim_reg_peek(UART_CR1(UART1)), 0u); // debug link not set up
}

TEST_F(Scan, FailedOrSilentCalibrationStillStartsScanning)
{
    // The calibration result does not become the result of Tsc_Init(). Both a failure reply and a
    // timeout lead on to scan mode, with the debug link set up as usual.
    for (int outcome : {SIM_CAL_FAILED, SIM_CAL_SILENT}) {
        SCOPED_TRACE(outcome);
        fw::fresh_board();
        sim_fault_calibration(outcome);
        EXPECT_EQ(Tsc_Init(), 0);
        EXPECT_TRUE(dma_running());
        EXPECT_EQ(sim_tsc_get_register(TSC_REG_SCAN), 1);
        EXPECT_TRUE(sim_reg_peek(UART_CR1(UART1)) & UART_CR1_UE);
    }
}

TEST_F(Scan, StepFailuresEndTheStartUp)
{
    struct Case {
        const char *name;
        uint8_t reg;    // register whose requests go unanswered
        int readback;   // or: wrong read-back for it (-1: none)
        // Whether the DMA address was already set when the step failed. The DMA is configured
        // after the filters and before the scan mode, so just the last row expects it.
        bool dma_set_up;
    };
    const Case cases[] = {
        {"channel set-up", TSC_REG_TKSITR, -1, false},
        {"channel read-back", TSC_REG_CHANNEL_BLOCK, TSC_CHANNEL_BLOCK_ON, false}, // ready bit missing
        {"filter write", TSC_REG_M0_FILTER, -1, false},
        {"mode write", TSC_REG_MODE, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fw::fresh_board();
        // A row either falsifies the read-back or leaves requests to the register unanswered; -1
        // selects the second.
        if (c.readback >= 0)
            sim_fault_readback(c.reg, (uint8_t)c.readback);
        else
            sim_fault_ignore_register(c.reg);
        EXPECT_EQ(Tsc_Init(), 1);
        EXPECT_FALSE(dma_running());
        EXPECT_EQ(dma_addr != 0, c.dma_set_up);
    }
}

TEST_F(Scan, BothOrNeitherModeFlagRefusesToScan)
{
    // Equal flags, both 0 or both 1, name no scan mode. The refusal comes late, after the DMA
    // set-up and a last channel set-up, so the buffer address is present while the transfer stays
    // off.
    for (int both : {0, 1}) {
        fw::fresh_board();
        TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN = (uint8_t)both;
        TSC_INIT.TSC_RELIABILITY_MODE_EN = (uint8_t)both;
        EXPECT_EQ(Tsc_Init(), 1);
        Lines log = fw::log_lines();
        EXPECT_EQ(log.back(), "R 5=0x38"); // the channel set-up ran, 18 and 19 untouched
        EXPECT_EQ(dma_addr, (uintptr_t)tsc_data);
        EXPECT_FALSE(dma_running());
    }
}

TEST_F(Scan, EveryClockBranch)
{
    // Steps shared by all branches: two rate changes, each confirmed by a read-back at the new
    // rate, before the requested clock is looked at. Even the unsupported 12 MHz sends them and
    // then returns 1.
    const Lines common = {"W 16=0x80", "BAUD 125000", "R 16=0x80", "W 17=0x01", "BAUD 250000",
                          "R 17=0x01"};
    struct Case {
        uint32_t clk;
        uint8_t rc;
        Lines tail;
    };
    // Among these branches the 2 MHz one alone reads the clock register back, and 16 MHz does not
    // write it at all. Each supported clock ends with a write to register 16 and UART2 at 250,000
    // baud.
    const Case cases[] = {
        {2000000, 0, {"W 1=0x3C", "BAUD 31250", "R 1=0x3C", "W 16=0x10", "BAUD 250000"}},
        {4000000, 0, {"W 1=0x2C", "BAUD 250000", "W 16=0x08", "BAUD 250000"}},
        {8000000, 0, {"W 1=0x1C", "BAUD 500000", "W 16=0x08", "BAUD 250000"}},
        {16000000, 0, {"W 16=0x08", "BAUD 250000"}},
        {12000000, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clk);
        fw::fresh_board();
        // TSC_SET_CLK_BRR_FOR() expects an open link at 9600 baud. Clearing the log afterwards
        // removes the line this call leaves, so the transcript starts with the first request.
        MX_USART2_UART_TX_Init(9600);
        sim_log_clear();
        EXPECT_EQ(TSC_SET_CLK_BRR_FOR(c.clk), c.rc);
        EXPECT_EQ(fw::log_lines(), cat({common, c.tail}));
        // Whatever the branch, the link ends at the working rate with no
        // leftover acknowledge in the receiver.
        if (c.rc == 0) {
            EXPECT_EQ(sim_reg_peek(UART_BRR(UART2)), 192u);
            EXPECT_EQ(sim_uart2_rx_pending(), 0u);
            // A complete channel set-up shows that the link still works; a stale acknowledge in
            // the receiver would shift the replies and fail it.
            EXPECT_EQ(TSC_CHANNEL_SET(), 0);
        }
    }
}

TEST_F(Scan, ClockReadBacksMustMatch)
{
    for (uint8_t reg : {TSC_REG_BAUD, TSC_REG_BAUD_STEP, TSC_REG_CLOCK}) {
        SCOPED_TRACE(reg);
        fw::fresh_board();
        MX_USART2_UART_TX_Init(9600);
        // Zero differs from the expected 0x80, 0x01 and 0x3C. The clock register can be tested
        // this way because the default clock takes the 2 MHz branch, which reads it back.
        sim_fault_readback(reg, 0x00);
        EXPECT_EQ(TSC_SET_CLK_BRR(), 1);
    }
}

TEST_F(Scan, ChannelNibbles)
{
    struct Case {
        uint8_t channels;
        Lines expect;
    };
    // A non-empty nibble is written as 0x30 | nibble, so 0xF becomes 0x3F. An empty nibble leaves
    // out its write entirely, and 0x00 sends neither.
    const Case cases[] = {
        {0x69, kChannelSet},
        {0x0F, {"W 21=0xFF", "W 5=0x18", "W 9=0xFF", "W 28=0x3F", "R 5=0x38"}},
        {0xF0, {"W 21=0xFF", "W 5=0x18", "W 9=0xFF", "W 29=0x3F", "R 5=0x38"}},
        {0x00, {"W 21=0xFF", "W 5=0x18", "W 9=0xFF", "R 5=0x38"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        fw::fresh_board();
        fw::link_up();
        TSC_INIT.TSC_CHANEL = c.channels;
        EXPECT_EQ(TSC_CHANNEL_SET(), 0);
        EXPECT_EQ(fw::log_lines(), c.expect);
    }
}

TEST_F(Scan, ChannelBlockWriteFailingGoesStraightToTheReadBack)
{
    fw::link_up();
    // This is register 9. Without its acknowledge both key registers are skipped, but the
    // read-back of register 5 still matches and decides the result. An unanswered write to a key
    // register, tested next, returns 1 instead.
    sim_fault_ignore_register(TSC_REG_REST_MASK1);
    EXPECT_EQ(TSC_CHANNEL_SET(), 0);
    EXPECT_EQ(fw::log_lines(), (Lines{"W 21=0xFF", "W 5=0x18", "W 9=0xFF -", "R 5=0x38"}));

    fw::fresh_board();
    fw::link_up();
    sim_fault_ignore_register(TSC_REG_KEY1);
    EXPECT_EQ(TSC_CHANNEL_SET(), 1);
}

TEST_F(Scan, RegisterWritersTruncateAndKeepBits)
{
    fw::link_up();
    // The new value is a sum, not an OR: the kept bits of the old register plus each setting times
    // its weight, cut to a byte. For the second filter that is 0x10 + 64 = 0x50.
    TSC_INIT.TSC_M0_FRE_DOUBLING_EN = 1;
    TSC_INIT.TSC_M1_FRE_FILTERING_EN = 1;
    TSC_INIT.TSC_M0_FRE_FILTERING_EN = 3; // 3 * 64 overflows the byte
    sim_tsc_set_register(TSC_REG_M0_FILTER, 0xFF);
    sim_tsc_set_register(TSC_REG_M1_FILTER, 0x10);
    EXPECT_EQ(TSC_DOUB_FILTER_CALIB_SET(), 0);
    EXPECT_EQ(sim_tsc_get_register(TSC_REG_M0_FILTER),
              (TSC_FILTER_KEPT + TSC_FILTER_DOUBLING + 3 * TSC_FILTER_FILTERING) & 0xFF);
    EXPECT_EQ(sim_tsc_get_register(TSC_REG_M1_FILTER), 0x10 + TSC_FILTER_FILTERING);

    // Two 4-bit settings share a register, the lower frequency in the low nibble: 1 and 2 give
    // 0x21, 0xA and 0xB give 0xBA.
    TSC_INIT.TSC_TKM0SOFCR_1M = 1;
    TSC_INIT.TSC_TKM0SOFCR_3M = 2;
    TSC_INIT.TSC_TKM1SOFCR_7M = 0xA;
    TSC_INIT.TSC_TKM1SOFCR_11M = 0xB;
    EXPECT_EQ(TSC_SET_FRE_HOPPING(), 0);
    EXPECT_EQ(sim_tsc_get_register(TSC_REG_TKM0SOFCR_1M_3M), 0x21);
    EXPECT_EQ(sim_tsc_get_register(TSC_REG_TKM1SOFCR_7M_11M), 0xBA);

    // Starting from 0xFF shows that disabling the scan clears one bit and writes the others back
    // as read.
    sim_tsc_set_register(TSC_REG_SCAN, 0xFF);
    EXPECT_EQ(TSC_DISABLE_SCAN(), 0);
    EXPECT_EQ(sim_tsc_get_register(TSC_REG_SCAN), 0xFF & ~TSC_SCAN_ON);

    sim_log_clear();
    sim_tsc_set_register(TSC_REG_SCAN, 0x13);
    TSC_INIT.TSC_THSCFGR_SET = 0x44;
    EXPECT_EQ(TSC_SET_THE_EN(), 0);
    // The last value is built from the read just before it: 0x13 | 0x06 = 0x17. The sleep
    // transcript has the same step with 0x00, giving 0x06.
    EXPECT_EQ(fw::log_lines(), (Lines{"W 38=0x44", "W 20=0xFF", "R 19=0x13", "W 38=0x17"}));
}

// ---- debounce ----

struct DebounceCase {
    const char *name;
    uint8_t jitter;
    // Result already reported before the first call, so that releases and keys held from earlier
    // can be tested.
    uint8_t start_result;
    std::vector<uint32_t> triggers; // Cap_Finger_Trigger_state before each call
    std::vector<uint8_t> results;
};

class Debounce : public ::testing::TestWithParam<DebounceCase> {};

TEST_P(Debounce, CallsInARow)
{
    const DebounceCase &c = GetParam();
    fw::fresh_board();
    TSC_INIT.TSC_REMOVE_JITTER_TIMS = c.jitter;
    TouchResult = c.start_result;
    // Fatal, because the loop indexes both lists by the length of the first.
    ASSERT_EQ(c.triggers.size(), c.results.size());
    for (size_t i = 0; i < c.triggers.size(); ++i) {
        // Set by hand in place of the frame handler, which does not run here since no scan frame
        // arrives. This isolates the counting done by TSC_Get_Result().
        Cap_Finger_Trigger_state = c.triggers[i];
        EXPECT_EQ(TSC_Get_Result(), c.results[i]) << "call " << i;
        EXPECT_EQ(TouchResult, c.results[i]);
        // No frame: no handler ran, nothing went out on the debug link.
        EXPECT_EQ(Cap_Finger_Trigger_state, c.triggers[i]);
    }
    EXPECT_EQ(sim_uart1_count(), 0u);
}

// With a jitter count of 3 a new key shows on the third call in a row, and one call without it
// restarts the count; a release shows at once. In the row starting from result 1, key 0 is shown
// already while key 1 counts: two calls give 0, the third gives key 1 alone (2), the fourth both
// (3). Counts of 0 and 1 both report on the first call.
INSTANTIATE_TEST_SUITE_P(
    Table, Debounce,
    ::testing::Values(
        DebounceCase{"third_call", 3, 0, {4, 4, 4, 4}, {0, 0, 4, 4}},
        DebounceCase{"interrupted_count_restarts", 3, 0, {4, 4, 0, 4, 4, 4}, {0, 0, 0, 0, 0, 4}},
        DebounceCase{"release_on_first_call", 3, 4, {0}, {0}},
        DebounceCase{"jitter_one", 1, 0, {2, 0, 2}, {2, 0, 2}},
        DebounceCase{"jitter_zero", 0, 0, {8}, {8}},
        DebounceCase{"counting_key_hides_the_shown_one", 3, 1, {3, 3, 3, 3}, {0, 0, 2, 3}},
        DebounceCase{"bits_beyond_the_keys_cleared", 3, 0xF1, {0}, {0}},
        DebounceCase{"keys_above_the_count_ignored", 1, 0, {0x10}, {0}}),
    [](const ::testing::TestParamInfo<DebounceCase> &i) { return std::string(i.param.name); });

TEST(DebounceFrames, FrameFlagRunsHandlerAndDebugFrameOnce)
{
    fw::fresh_board();
    ASSERT_EQ(Tsc_Init(), 0);
    // Discards debug bytes left from start-up, so the size check below covers one frame.
    fw::uart1_bytes();
    std::vector<uint8_t> frame(35, 0);
    sim_tsc_transmit(frame.data(), frame.size());
    // The 35th byte sets the completion flag. If it were not set, the checks below would fail for
    // a reason unrelated to the handler.
    ASSERT_TRUE(sim_reg_peek(DMA_ISR) & DMA_ISR_TCIF5);
    TSC_Get_Result();
    EXPECT_FALSE(sim_reg_peek(DMA_ISR) & DMA_ISR_TCIF5);
    EXPECT_EQ(fw::uart1_bytes().size(), 36u);
    // The first call cleared the flag, so this one finds no new frame and sends nothing.
    TSC_Get_Result();
    EXPECT_EQ(sim_uart1_count(), 0u);
}

TEST(DebounceFrames, NoDebugFrameWhenDebugModeIsOff)
{
    fw::fresh_board();
    TSC_INIT.TSC_DEBUG_MODE_EN = 0;
    ASSERT_EQ(Tsc_Init(), 0);
    EXPECT_EQ(sim_reg_peek(UART_CR1(UART1)), 0u);
    std::vector<uint8_t> frame(35, 0);
    sim_tsc_transmit(frame.data(), frame.size());
    TSC_Get_Result();
    EXPECT_EQ(sim_uart1_count(), 0u);
    // The frame is still handled and its flag cleared; switching debug mode off leaves out the
    // UART1 set-up and the report.
    EXPECT_FALSE(sim_reg_peek(DMA_ISR) & DMA_ISR_TCIF5);
}

// ---- sleep and stop ----

class LowPower : public ::testing::Test {
protected:
    // Each test begins with a scanning module and an empty transcript. A failed ASSERT in SetUp
    // makes gtest skip the test body, so no test runs on a half-started module.
    void SetUp() override
    {
        fw::fresh_board();
        ASSERT_EQ(Tsc_Init(), 0);
        sim_log_clear();
    }
};

TEST_F(LowPower, SleepWithPinWakeUp)
{
    EXPECT_EQ(TSC_Gotosleep(), 0);
    EXPECT_EQ(sim_tsc_state(), SIM_TSC_SLEEPING);
    EXPECT_FALSE(dma_running());
    EXPECT_FALSE(sim_reg_peek(DMA_CHANNEL_CCR(DMA_CHANNEL5)) & DMA_CHANNEL_CCR_EN);
    // The rest settings are each read back before the sleep command, which comes last because the
    // TSC does not answer it, as the dash shows. Nothing sent after that write could be confirmed.
    EXPECT_EQ(fw::log_lines(),
              (Lines{"W 19=0x00", "W 18=0x84", "W 38=0x00", "W 20=0xFF", "R 19=0x00", "W 38=0x06",
                     "W 5=0x18", "R 5=0x38", "W 7=0x03", "R 7=0x03", "W 8=0xFF", "R 8=0xFF",
                     "W 9=0xFF", "R 9=0xFF", "W 19=0x07", "W 0=0x01 -"}));
    EXPECT_EQ(fw::pin_mode(UART2_RX_PORT, UART2_RX_PIN), GPIO_MODE_INPUT);
    EXPECT_EQ(fw::pin_function_low(UART2_RX_PORT, UART2_RX_PIN), GPIO_AF_NONE);
    EXPECT_TRUE(sim_reg_peek(EXTI_RTSR) & EXTI_RTSR_RT2);
    EXPECT_EQ(sim_reg_peek(EXTI_EXTICR1) & EXTI_EXTICR1_EXTI2, EXTI_EXTICR1_EXTI2_PB);
    EXPECT_TRUE(sim_reg_peek(EXTI_IMR) & EXTI_IMR_IM2);
    EXPECT_TRUE(sim_reg_peek(NVIC_ISER) & (1u << EXTI2_3_IRQn));
    EXPECT_FALSE(sim_reg_peek(UART_CR1(UART2)) & UART_CR1_RXNEIE);

    // Reconfiguring the pin must not itself leave an interrupt pending, or the controller would
    // wake at once.
    EXPECT_FALSE(sim_irq_pending(EXTI2_3_IRQn));
    sim_tsc_wake();
    EXPECT_TRUE(sim_irq_pending(EXTI2_3_IRQn));
    EXPECT_EQ(sim_uart2_rx_pending(), 0u); // the pin was no UART pin

    sim_log_clear();
    EXPECT_EQ(TSC_ENABLE_SCAN(), 0);
    // Register 19 was written 0x07 before sleep and has to read 0x06 here; that is how the resume
    // recognises a TSC that has slept. Mode and channels are then set again before the scan
    // starts.
    EXPECT_EQ(fw::log_lines(), cat({{"R 1=0x3C", "R 19=0x06", "W 18=0x04", "R 18=0x04",
                                     "W 19=0x00", "R 19=0x00"},
                                    kChannelSet,
                                    {"W 19=0x01"}}));
    EXPECT_TRUE(dma_running());
    EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)), 35u);
    EXPECT_EQ(fw::pin_mode(UART2_RX_PORT, UART2_RX_PIN), GPIO_MODE_AF);
    EXPECT_EQ(fw::pin_function_low(UART2_RX_PORT, UART2_RX_PIN), UART2_RX_AF);
    EXPECT_EQ(fw::pin_function_low(UART2_TX_PORT, UART2_TX_PIN), UART2_TX_AF);
    // Resuming undoes the pin interrupt completely: edge, port selection and mask. Left active, it
    // would fire on the serial data arriving at the same pin.
    EXPECT_FALSE(sim_reg_peek(EXTI_RTSR) & EXTI_RTSR_RT2);
    EXPECT_EQ(sim_reg_peek(EXTI_EXTICR1) & EXTI_EXTICR1_EXTI2, EXTI_EXTICR1_EXTI2_PA);
    EXPECT_FALSE(sim_reg_peek(EXTI_IMR) & EXTI_IMR_IM2);
}

TEST_F(LowPower, SleepWithUartWakeUp)
{
    TSC_INIT.TSC_SLEEP_WAKE_MODE = 0;
    EXPECT_EQ(TSC_Gotosleep(), 0);
    EXPECT_EQ(fw::pin_mode(UART2_RX_PORT, UART2_RX_PIN), GPIO_MODE_AF);
    // With wake mode 0 the receive pin stays with the UART, and the receive interrupt does the
    // waking instead of EXTI.
    EXPECT_TRUE(sim_reg_peek(UART_CR1(UART2)) & UART_CR1_RXNEIE);
    EXPECT_FALSE(sim_reg_peek(EXTI_IMR) & EXTI_IMR_IM2);
    EXPECT_FALSE(sim_reg_peek(NVIC_ISER) & (1u << EXTI2_3_IRQn));

    sim_tsc_wake();
    ASSERT_TRUE(sim_irq_pending(UART2_IRQn));
    // Reading the received byte is what drops the interrupt request; otherwise it would stay
    // pending.
    UART2_IRQHandler();
    EXPECT_FALSE(sim_irq_pending(UART2_IRQn));

    EXPECT_EQ(TSC_ENABLE_SCAN(), 0);
    EXPECT_FALSE(sim_reg_peek(UART_CR1(UART2)) & UART_CR1_RXNEIE);
    EXPECT_TRUE(dma_running());
}

TEST_F(LowPower, SensitivityModeSleepAndResumeSizes)
{
    TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN = 1;
    TSC_INIT.TSC_RELIABILITY_MODE_EN = 0;
    // Three keys with the channel bits unchanged: the resumed length is 3 * 2 + 3 = 9, which shows
    // that TSC_NUM sets it.
    TSC_INIT.TSC_NUM = 3;
    EXPECT_EQ(TSC_Gotosleep(), 0);
    EXPECT_EQ(sim_tsc_get_register(TSC_REG_MODE), TSC_MODE_SLEEP | TSC_MODE_ONE_FREQUENCY);
    sim_tsc_wake();
    EXPECT_EQ(TSC_ENABLE_SCAN(), 0);
    EXPECT_EQ(sim_tsc_get_register(TSC_REG_MODE), 2);
    EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)), 3u * 2u + 3u);

    EXPECT_EQ(TSC_Gotostop(), 0);
    EXPECT_EQ(TSC_Wakeupstop(), 0);
    EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)), 9u);
    // Switching modes while the module runs changes the transfer length at the next wake-up: 3 * 8
    // + 3 = 27.
    TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN = 0;
    TSC_INIT.TSC_RELIABILITY_MODE_EN = 1;
    EXPECT_EQ(TSC_Gotostop(), 0);
    EXPECT_EQ(TSC_Wakeupstop(), 0);
    EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)), 27u);
}

TEST_F(LowPower, ResumeNeedsTheSleepReadBack)
{
    EXPECT_EQ(TSC_Gotosleep(), 0);
    // Returns the value written before sleep, as if the TSC had not slept. The resume must refuse
    // and leave the DMA off.
    sim_fault_readback(TSC_REG_SCAN, TSC_SCAN_BEFORE_SLEEP);
    EXPECT_EQ(TSC_ENABLE_SCAN(), 1);
    EXPECT_FALSE(dma_running());
    EXPECT_FALSE(sim_reg_peek(DMA_CHANNEL_CCR(DMA_CHANNEL5)) & DMA_CHANNEL_CCR_EN);
}

TEST_F(LowPower, FailingReadBacksStopTheSequenceWithTheDmaOff)
{
    struct Case {
        bool sleep;
        uint8_t reg;
        uint8_t wrong;
        const char *last; // last log line
    };
    // Each row falsifies one read-back, and the last log line shows that nothing was sent after
    // it. Stop has one check more than sleep at its start, that of the scan register.
    const Case cases[] = {
        {true, TSC_REG_CHANNEL_BLOCK, 0x18, "R 5=0x18"},
        {true, TSC_REG_REST_MODE, 0, "R 7=0x00"},
        {true, TSC_REG_REST_MASK0, 0, "R 8=0x00"},
        {true, TSC_REG_REST_MASK1, 0, "R 9=0x00"},
        {false, TSC_REG_SCAN, 1, "R 19=0x01"},
        {false, TSC_REG_CHANNEL_BLOCK, 0, "R 5=0x00"},
        {false, TSC_REG_REST_MODE, 0, "R 7=0x00"},
        {false, TSC_REG_REST_MASK0, 0, "R 8=0x00"},
        {false, TSC_REG_REST_MASK1, 0, "R 9=0x00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sleep ? "sleep " : "stop ") + c.last);
        fw::fresh_board();
        ASSERT_EQ(Tsc_Init(), 0);
        sim_log_clear();
        sim_fault_readback(c.reg, c.wrong);
        EXPECT_EQ(c.sleep ? TSC_Gotosleep() : TSC_Gotostop(), 1);
        EXPECT_FALSE(dma_running());
        EXPECT_EQ(fw::log_lines().back(), c.last);
        // The sleep or stop command is the final write of the sequence, so a failed check leaves
        // the TSC running, though with its scan already switched off.
        EXPECT_EQ(sim_tsc_state(), SIM_TSC_RUNNING);
    }
}

TEST_F(LowPower, StopAndWakeUp)
{
    EXPECT_EQ(TSC_Gotostop(), 0);
    EXPECT_EQ(sim_tsc_state(), SIM_TSC_STOPPED);
    EXPECT_FALSE(dma_running());
    EXPECT_EQ(fw::log_lines(),
              (Lines{"W 19=0x00", "R 19=0x00", "W 5=0x18", "R 5=0x38", "W 7=0x03", "R 7=0x03",
                     "W 8=0xFF", "R 8=0xFF", "W 9=0xFF", "R 9=0xFF", "W 0=0x02 -"}));

    struct Case {
        uint8_t before;
        uint8_t after;
    };
    // Waking sets bit 3 of the clock register and keeps the rest: 0xF0 | 0x08 = 0xF8, while 0x3C
    // already has the bit and stays as it is.
    for (Case c : {Case{0x3C, 0x3C}, Case{0xF0, 0xF8}, Case{0x00, 0x08}, Case{0xF7, 0xFF}}) {
        SCOPED_TRACE(c.before);
        // The first pass uses the stop made above. Later passes start from a running TSC, because
        // the previous one woke it, and must stop it again.
        if (sim_tsc_state() != SIM_TSC_STOPPED)
            ASSERT_EQ(TSC_Gotostop(), 0);
        sim_tsc_set_register(TSC_REG_CLOCK, c.before);
        sim_log_clear();
        EXPECT_EQ(TSC_Wakeupstop(), 0);
        EXPECT_EQ(sim_tsc_get_register(TSC_REG_CLOCK), c.after);
        char r1[16];
        std::snprintf(r1, sizeof r1, "R 1=0x%02X", c.before);
        char w1[16];
        std::snprintf(w1, sizeof w1, "W 1=0x%02X", c.after);
        // The first read gets no answer from the stopped TSC and serves to wake it; the second
        // returns the value that is changed and written back. Treating the unanswered read as an
        // error would break the wake-up.
        EXPECT_EQ(fw::log_lines(), (Lines{"BAUD 250000", "R 1 -", r1, w1, "W 19=0x01"}));
        EXPECT_TRUE(dma_running());
        EXPECT_EQ(sim_reg_peek(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)), 35u);
        EXPECT_EQ(sim_tsc_state(), SIM_TSC_RUNNING);
    }
}
