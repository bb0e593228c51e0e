// SPDX-License-Identifier: GPL-3.0-or-later
#include "board.h"

extern "C" {
#include "NW6P040_tsc_config.h"
#include "tsc_regs.h"
#include "tsc_sim.h"
#include "tsc_sim_power_on.h"
}

namespace touchsim {

// Order matters: sim_power_on fills TSC_INIT with the module's defaults, the overrides replace
// some of them, and only then does Tsc_Init run on the result.
int Board::start(const BoardConfig &config)
{
    // The board and every record of the module back to power-on, so a
    // board can be started again in the same process.
    sim_power_on();
    // The firmware would set these by its configuration macros; the
    // simulator takes them from its command line instead. The channel mask
    // gets one bit per key, since it sizes the scan frame.
    TSC_INIT.TSC_NUM = uint8_t(config.keys);
    // One low bit per key: 4 keys give (1 << 4) - 1 = 0x0F, 8 keys give 0xFF.
    TSC_INIT.TSC_CHANEL = uint8_t((1u << config.keys) - 1u);
    TSC_INIT.TSC_REMOVE_JITTER_TIMS = uint8_t(config.debounce);
    TSC_INIT.TSC_RELIABILITY_MODE_EN = config.reliability ? 1 : 0;
    TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN = config.reliability ? 0 : 1;
    TSC_INIT.TSC_DEBUG_MODE_EN = config.debugLink ? 1 : 0;
    TSC_INIT.TSC_DBG_BRR = config.baud;
    uint16_t *const ths[4] = {&TSC_INIT.TSC_THS_1M, &TSC_INIT.TSC_THS_3M, &TSC_INIT.TSC_THS_7M, &TSC_INIT.TSC_THS_11M};
    // A negative entry keeps the default already in TSC_INIT; 0 is a real override. The cast keeps
    // only the low 16 bits.
    for (int f = 0; f < 4; ++f)
        if (config.references[f] >= 0)
            *ths[f] = uint16_t(config.references[f]);
    uint16_t *const dif[8] = {&TSC_INIT.TOUCH0_DIF, &TSC_INIT.TOUCH1_DIF, &TSC_INIT.TOUCH2_DIF, &TSC_INIT.TOUCH3_DIF,
                              &TSC_INIT.TOUCH4_DIF, &TSC_INIT.TOUCH5_DIF, &TSC_INIT.TOUCH6_DIF, &TSC_INIT.TOUCH7_DIF};
    for (int k = 0; k < 8; ++k)
        if (config.differences[k] >= 0)
            *dif[k] = uint16_t(config.differences[k]);
    if (config.frequency >= 0)
        TSC_INIT.TSC_TKFS_SET = uint8_t(config.frequency);
    // The simulator's log works out a baud rate from this clock at the moment BRR is written, so
    // the clock has to be in place before Tsc_Init.
    sim_set_uart_clock(TSC_INIT.SYS_CLK);
    const int status = Tsc_Init();
    // Drops whatever UART1 sent during start-up, so the first scan returns only its own bytes.
    sim_uart1_clear();
    return status;
}

void Board::references(int out[4])
{
    out[0] = TSC_INIT.TSC_THS_1M;
    out[1] = TSC_INIT.TSC_THS_3M;
    out[2] = TSC_INIT.TSC_THS_7M;
    out[3] = TSC_INIT.TSC_THS_11M;
}

// Reads back the count held in the DMA channel's register, so it means something only after start.
int Board::frameBytes()
{
    return int(sim_reg_peek(DMA_CHANNEL_CNDTR(DMA_CHANNEL5)));
}

// UART1's queue is not drained here: bytes sent during this call would turn up in the uart field
// of the next scan.
uint8_t Board::decide(const uint8_t *frame, size_t bytes, uint32_t *triggered)
{
    sim_tsc_transmit(frame, bytes);
    const uint8_t result = TSC_Get_Result();
    *triggered = Cap_Finger_Trigger_state;
    return result;
}

ScanResult Board::scan(const std::vector<uint8_t> &frame, int polls)
{
    ScanResult r;
    sim_tsc_transmit(frame.data(), frame.size());
    // Each poll overwrites the result, so the last one is kept; with polls at 0 it stays 0.
    for (int i = 0; i < polls; ++i)
        r.touchResult = TSC_Get_Result();
    r.triggered = Cap_Finger_Trigger_state;
    // Sized from the count first, then taken, which empties the queue for the next scan.
    r.uart.resize(sim_uart1_count());
    if (!r.uart.empty())
        sim_uart1_take(r.uart.data(), r.uart.size());

    const int n = TSC_INIT.TSC_NUM;
    r.values.reserve(size_t(4 * n));
    // Four values per key, grouped by key: the 7M value of key 1 lands at index 4 * 1 + 2 = 6.
    if (TSC_INIT.TSC_RELIABILITY_MODE_EN == 1) {
        for (int k = 0; k < n; ++k) {
            r.values.push_back(Cap_Raw_Cache_1M[k]);
            r.values.push_back(Cap_Raw_Cache_3M[k]);
            r.values.push_back(Cap_Raw_Cache_7M[k]);
            r.values.push_back(Cap_Raw_Cache_11M[k]);
        }
    } else {
        // One value per key from the selected frequency's cache; any setting other than 0, 1 or 2
        // falls to 11M.
        const uint16_t *cache = TSC_INIT.TSC_TKFS_SET == 0   ? Cap_Raw_Cache_1M
                                : TSC_INIT.TSC_TKFS_SET == 1 ? Cap_Raw_Cache_3M
                                : TSC_INIT.TSC_TKFS_SET == 2 ? Cap_Raw_Cache_7M
                                                             : Cap_Raw_Cache_11M;
        for (int k = 0; k < n; ++k)
            r.values.push_back(cache[k]);
    }
    return r;
}

} // namespace touchsim
