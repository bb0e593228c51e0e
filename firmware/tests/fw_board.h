// Shared set-up for the module's host tests: a fresh simulated board and
// module records, and readable views of the TSC request log.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include "NW6P040_tsc_config.h"
#include "tsc_regs.h"
#include "tsc_sim.h"
#include "tsc_sim_power_on.h"
}

namespace fw {

// Every module record back to zero, the board to power-on, TSC_INIT to the
// defaults.
inline void fresh_board()
{
    sim_power_on();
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
