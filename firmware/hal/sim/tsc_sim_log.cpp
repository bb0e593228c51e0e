// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * The simulated board's request log: every request the TSC model received
 * and every rate UART2 was set to, in order, with the rate in force.
 */
#include "sim_board.h"

#include "tsc_regs.h"

#include <cstdio>
#include <cstring>

namespace simboard {

void log_entry(int kind, uint8_t r, uint8_t value, int answered)
{
    sim_log_entry e;
    e.kind = kind;
    e.reg = r;
    e.value = value;
    e.answered = answered;
    e.brr = reg(UART_BRR(UART2));
    // Adding half the divisor rounds to nearest: 48000000 with BRR 417 gives 115108 where plain
    // division gives 115107. A BRR of 0 is kept away from the division.
    e.baud = e.brr ? (b.uart_clock + e.brr / 2u) / e.brr : 0u;
    b.log.push_back(e);
}

} // namespace simboard

using namespace simboard;

extern "C" {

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
    // Past the end this is the zeroed entry, whose kind equals SIM_LOG_WRITE, so it prints as "W
    // 0=0x00 -".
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
    // snprintf returns the length the whole text needs, so a cut one is reported as size - 1: "W
    // 21=0xFF" needs 9 characters, and a buffer of 8 holds 7 of them.
    return (size_t)n < size ? (size_t)n : size - 1;
}

} // extern "C"
