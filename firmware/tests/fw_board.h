// Shared set-up for the module's host tests: a fresh simulated board and
// module records, and readable views of the TSC request log.
#pragma once

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include "NW6P040_tsc_config.h"
#include "tsc_regs.h"
#include "tsc_sim.h"
}

namespace fw {

// Every module record back to zero, the board to power-on, TSC_INIT to the
// defaults.
inline void fresh_board()
{
    sim_reset();
    std::memset(tsc_data, 0, sizeof tsc_data);
    dma_addr = 0;
    std::memset(Cap_Raw_Cache_1M, 0, sizeof Cap_Raw_Cache_1M);
    std::memset(Cap_Raw_Cache_3M, 0, sizeof Cap_Raw_Cache_3M);
    std::memset(Cap_Raw_Cache_7M, 0, sizeof Cap_Raw_Cache_7M);
    std::memset(Cap_Raw_Cache_11M, 0, sizeof Cap_Raw_Cache_11M);
    std::memset(CapDif, 0, sizeof CapDif);
    Cap_Finger_Trigger_state = 0;
    TouchResult = 0;
    std::memset(Debounce_counter, 0, sizeof Debounce_counter);
    transition = transition_3M = transition_11M = transition_7M_11M = 0;
    value_7M_temp = recover_counter = 0;
    Cap_Finger_Trigger_state_1M = Cap_Finger_Trigger_state_7M = 0;
    std::memset(&TSC_INIT, 0, sizeof TSC_INIT);
    TSC_LIB_Parameter();
}

inline std::vector<std::string> log_lines(size_t from = 0)
{
    std::vector<std::string> out;
    char buf[64];
    for (size_t i = from; i < sim_log_count(); ++i) {
        sim_log_format(i, buf, sizeof buf);
        out.emplace_back(buf);
    }
    return out;
}

inline std::vector<uint8_t> uart1_bytes()
{
    std::vector<uint8_t> out(sim_uart1_count());
    if (!out.empty())
        sim_uart1_take(out.data(), out.size());
    return out;
}

inline std::vector<uint8_t> uart2_sent()
{
    std::vector<uint8_t> out(4096);
    out.resize(sim_uart2_tx_take(out.data(), out.size()));
    return out;
}

// UART2 at the working rate, as after the clock set-up.
inline void link_up()
{
    MX_USART2_UART_TX_Init(TSC_BRR);
    sim_log_clear();
    uart2_sent();
}

inline uint32_t pin_field(uint32_t reg, unsigned pin, unsigned width)
{
    return (sim_reg_peek(reg) >> (pin * width)) & ((1u << width) - 1u);
}

inline bool contains(const std::vector<std::string> &v, const std::string &s)
{
    for (const auto &x : v)
        if (x == s)
            return true;
    return false;
}

} // namespace fw
