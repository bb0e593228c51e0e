// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up for the module's host tests: a fresh simulated board and
// module records, and readable views of the TSC request log.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include "NW6P040_tsc_config.h"
#include "tsc_device.h"
#include "tsc_module.h" // the module's steps, driven one by one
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

// One pin's field of a GPIO register of `width` bits a pin.
inline uint32_t pin_field(uint32_t reg, unsigned pin, unsigned width)
{
    return gpio_pin_value(sim_reg_peek(reg), pin, width);
}

inline uint32_t pin_mode(uint32_t port, unsigned pin)
{
    return pin_field(GPIO_MODER(port), pin, GPIO_MODE_BITS);
}

inline uint32_t pin_speed(uint32_t port, unsigned pin)
{
    return pin_field(GPIO_OSPEEDR(port), pin, GPIO_MODE_BITS);
}

inline uint32_t pin_pull(uint32_t port, unsigned pin)
{
    return pin_field(GPIO_PUPDR(port), pin, GPIO_MODE_BITS);
}

// The alternate function of a pin of 0 to 7 (AFRL) or of 8 to 15 (AFRH);
// each register is named, so that a test can tell which one was written.
inline uint32_t pin_function_low(uint32_t port, unsigned pin)
{
    return pin_field(GPIO_AFRL(port), pin, GPIO_AF_BITS);
}

inline uint32_t pin_function_high(uint32_t port, unsigned pin)
{
    return pin_field(GPIO_AFRH(port), pin - GPIO_AFRL_PINS, GPIO_AF_BITS);
}

inline bool contains(const std::vector<std::string> &v, const std::string &s)
{
    for (const auto &x : v)
        if (x == s)
            return true;
    return false;
}

} // namespace fw
