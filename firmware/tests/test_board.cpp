// SPDX-License-Identifier: GPL-3.0-or-later
// The module on the simulated board from start to touch: defaults, scan
// frames of four keys through the DMA, debounced result and debug frames.
#include <gtest/gtest.h>

#include "fw_board.h"

namespace {

struct Key {
    uint16_t a1, a3, a7, a11;
};

// A scan frame as the TSC sends it: 3 leading bytes, then the 1M, 3M, 7M
// and 11M blocks, low byte first.
std::vector<uint8_t> scan_frame(const std::vector<Key> &keys)
{
    std::vector<uint8_t> f = {0x5C, 0x01, 0x02};
    for (int block = 0; block < 4; ++block)
        for (const Key &k : keys) {
            uint16_t v = block == 0 ? k.a1 : block == 1 ? k.a3 : block == 2 ? k.a7 : k.a11;
            f.push_back((uint8_t)(v & 0xFF));
            f.push_back((uint8_t)(v >> 8));
        }
    return f;
}

std::vector<uint8_t> debug_frame(const std::vector<Key> &keys)
{
    std::vector<uint8_t> d = {0xAA, 0x55, (uint8_t)(keys.size() * 4)};
    for (const Key &k : keys)
        for (uint16_t v : {k.a1, k.a3, k.a7, k.a11}) {
            d.push_back((uint8_t)(v >> 8));
            d.push_back((uint8_t)(v & 0xFF));
        }
    unsigned s = 0;
    for (uint8_t x : d)
        s += x;
    d.push_back((uint8_t)s);
    return d;
}

} // namespace

TEST(Board, TouchOnKeyTwoAppearsOnTheThirdCall)
{
    fw::fresh_board();
    ASSERT_EQ(Tsc_Init(), 0);
    fw::uart1_bytes();

    // Key 2 pressed: 1M and 7M one touch difference below their levels;
    // the others at their reference levels, with a little noise so every
    // frame carries distinct values.
    std::vector<std::vector<Key>> frames;
    for (uint16_t i = 0; i < 3; ++i)
        frames.push_back({{(uint16_t)(1400 + i), 1800, 2200, (uint16_t)(3600 - i)},
                          {1401, (uint16_t)(1799 - i), 2201, 3599},
                          {(uint16_t)(1370 - i), 1800, (uint16_t)(2170 - i), 3600},
                          {1400, 1800, (uint16_t)(2200 + i), 3601}});

    const uint8_t expect[3] = {0, 0, 4};
    for (size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> f = scan_frame(frames[n]);
        ASSERT_EQ(f.size(), 35u);
        sim_tsc_transmit(f.data(), f.size());
        EXPECT_EQ(TSC_Get_Result(), expect[n]);
        EXPECT_EQ(TouchResult, expect[n]);
        EXPECT_EQ(Cap_Finger_Trigger_state, 4u);
        EXPECT_EQ(fw::uart1_bytes(), debug_frame(frames[n]));
    }
    EXPECT_EQ(sim_dma_passes(), 3u);

    // A call without a new frame sends nothing and keeps the touch.
    EXPECT_EQ(TSC_Get_Result(), 4);
    EXPECT_EQ(sim_uart1_count(), 0u);

    // Released: the next frame clears it at once.
    std::vector<Key> calm(4, Key{1400, 1800, 2200, 3600});
    std::vector<uint8_t> f = scan_frame(calm);
    sim_tsc_transmit(f.data(), f.size());
    EXPECT_EQ(TSC_Get_Result(), 0);
    EXPECT_EQ(fw::uart1_bytes(), debug_frame(calm));
}

TEST(Board, FrameSplitAcrossPollsIsHandledOnceComplete)
{
    fw::fresh_board();
    ASSERT_EQ(Tsc_Init(), 0);
    fw::uart1_bytes();
    std::vector<Key> keys(4, Key{1400, 1800, 2200, 3600});
    keys[1] = Key{0x12AA, 0x0755, 0x08AA, 0x0E55};
    std::vector<uint8_t> f = scan_frame(keys);
    sim_tsc_transmit(f.data(), 20);
    EXPECT_EQ(TSC_Get_Result(), 0);
    EXPECT_EQ(sim_uart1_count(), 0u);
    sim_tsc_transmit(f.data() + 20, f.size() - 20);
    TSC_Get_Result();
    EXPECT_EQ(fw::uart1_bytes(), debug_frame(keys));
}

TEST(Board, TouchSurvivesSleep)
{
    fw::fresh_board();
    TSC_INIT.TSC_REMOVE_JITTER_TIMS = 1;
    ASSERT_EQ(Tsc_Init(), 0);
    std::vector<Key> keys(4, Key{1400, 1800, 2200, 3600});
    keys[2] = Key{1370, 1800, 2170, 3600};
    std::vector<uint8_t> f = scan_frame(keys);
    sim_tsc_transmit(f.data(), f.size());
    EXPECT_EQ(TSC_Get_Result(), 4);
    ASSERT_EQ(TSC_Gotosleep(), 0);
    sim_tsc_wake();
    ASSERT_EQ(TSC_ENABLE_SCAN(), 0);
    EXPECT_EQ(TouchResult, 4);
    fw::uart1_bytes();
    // Scanning again: the DMA starts a fresh frame at the buffer's start.
    sim_tsc_transmit(f.data(), f.size());
    EXPECT_EQ(TSC_Get_Result(), 4);
    EXPECT_EQ(fw::uart1_bytes(), debug_frame(keys));
}
