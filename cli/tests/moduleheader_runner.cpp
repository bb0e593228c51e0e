// SPDX-License-Identifier: GPL-3.0-or-later
// The touch module as a firmware build with pasted configuration lines has
// it: tst_header compiles this with those lines in front of every source
// of the module and its simulated board. Replays the capture on standard
// input from power-on, TSC_INIT filled by the macros alone, and prints
// "frame,touch_result" rows as palvitra-cli replay does.

#include "NW6P040_tsc_config.h"
#include "tsc_sim.h"
#include "tsc_sim_power_on.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main()
{
    sim_power_on();
    sim_set_uart_clock(TSC_INIT.SYS_CLK);
    if (Tsc_Init() != 0)
        return 1;
    const int keys = TSC_INIT.TSC_NUM;
    const int blocks = TSC_INIT.TSC_RELIABILITY_MODE_EN == 1 ? 4 : 1;
    std::vector<uint8_t> scan(size_t(3 + 2 * keys * blocks));
    std::vector<uint8_t> link(4096);
    std::printf("frame,touch_result\n");
    char line[8192];
    long frame = 0;
    while (std::fgets(line, sizeof line, stdin)) {
        std::vector<int> bytes;
        for (char *t = std::strtok(line, " \r\n"); t && *t != '|'; t = std::strtok(nullptr, " \r\n"))
            bytes.push_back(int(std::strtol(t, nullptr, 16)));
        if (bytes.size() != size_t(4 + 2 * keys * blocks))
            return 2;
        // The TSC's scan frame: values low byte first, one block per
        // frequency; the debug frame has them key after key.
        scan[0] = uint8_t(frame);
        scan[1] = uint8_t(keys);
        scan[2] = uint8_t(blocks);
        for (int k = 0; k < keys; ++k)
            for (int b = 0; b < blocks; ++b) {
                const int v = k * blocks + b;
                const size_t at = size_t(3 + 2 * (b * keys + k));
                scan[at] = uint8_t(bytes[size_t(4 + 2 * v)]);
                scan[at + 1] = uint8_t(bytes[size_t(3 + 2 * v)]);
            }
        sim_tsc_transmit(scan.data(), scan.size());
        const unsigned result = TSC_Get_Result();
        while (sim_uart1_take(link.data(), link.size()) > 0) {
        }
        std::printf("%ld,%u\n", ++frame, result);
    }
    return 0;
}
