// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The touch module running on the simulated board: set up once like the
// firmware does, then one scan frame in, one poll of the module, and the
// bytes UART1 sent out.

#include <cstdint>
#include <cstddef>
#include <vector>

namespace touchsim {

struct BoardConfig
{
    int keys = 4;
    bool reliability = true;
    int debounce = 3;
    uint32_t baud = 115200;
    // Left at -1: the module's own value from its configuration macros.
    int references[4] = {-1, -1, -1, -1}; // TSC_THS_1M .. TSC_THS_11M
    int differences[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // TOUCH0_DIF ..
    int frequency = -1;                   // TSC_TKFS_SET
    // The debug frame after every scan; off where only the decision counts.
    bool debugLink = true;
};

struct ScanResult
{
    std::vector<uint8_t> uart;     // bytes UART1 sent for this scan
    std::vector<uint16_t> values;  // the raw caches in debug-frame order
    uint8_t touchResult = 0;       // what TSC_Get_Result returned
    uint32_t triggered = 0;        // Cap_Finger_Trigger_state after the scan
};

class Board
{
public:
    // Power-on board, TSC_INIT filled by TSC_LIB_Parameter and then set to
    // the chosen keys, mode, debounce count and baud rate, Tsc_Init run.
    // Returns Tsc_Init's status (0 success). The module keeps its state in
    // file-level records: one board per process, started afresh each time.
    static int start(const BoardConfig &config);

    // Reference levels of the module, 1M, 3M, 7M, 11M.
    static void references(int out[4]);

    // The TSC streams `frame` into the frame buffer; the firmware's main
    // loop then polls TSC_Get_Result `polls` times (the first poll finds the
    // completed frame, runs the decision and sends the debug frame; every
    // poll debounces).
    static ScanResult scan(const std::vector<uint8_t> &frame, int polls = 1);
    // The same for one poll, keeping only what the decision gave (the
    // debug link must be off): TouchResult, and the trigger word in
    // *triggered. For replays that run the module over a whole capture.
    static uint8_t decide(const uint8_t *frame, std::size_t bytes, uint32_t *triggered);

    // Bytes the module expects per scan frame (the DMA pass length).
    static int frameBytes();
};

} // namespace touchsim
