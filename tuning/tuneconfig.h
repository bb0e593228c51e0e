// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The touch module's configuration as tuning takes it, and the module itself
// replaying frames: every frame turned back into the scan frame the TSC
// would have sent, pushed by DMA into the simulated board and handled by one
// TSC_Get_Result, from the power-on state of its records.

#include "common/result.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tuning {

struct TuneConfig {
    bool reliability = true;  // four frequencies a frame, else one
    int keys = 4;             // TSC_NUM
    int references[4] = {};   // TSC_THS_1M, _3M, _7M, _11M
    int differences[8] = {};  // TOUCH0_DIF .. TOUCH7_DIF
    int frequency = 0;        // TSC_TKFS_SET
    int debounce = 3;         // TSC_REMOVE_JITTER_TIMS

    // What the module's configuration macros give.
    static TuneConfig moduleDefaults();

    // Values a debug frame carries: four a key (1, 3, 7, 11 MHz, key after
    // key) or one a key.
    int valuesPerFrame() const { return reliability ? 4 * keys : keys; }
    int channelKey(int channel) const { return reliability ? channel / 4 : channel; }
    // Scan frequency of a capture channel: 0 1M, 1 3M, 2 7M, 3 11M.
    int channelFrequency(int channel) const { return reliability ? channel % 4 : frequency; }
    // The channels whose value the decision compares with reference minus
    // difference to find a press: 1M and 7M (direct detection), or the
    // scanned frequency.
    std::vector<int> decisionChannels(int key) const;
    // Reference minus the key's difference (as the module keeps it, 8 bits).
    int triggerLevel(int channel) const;
};

// Frequency names: "1M", "3M", "7M", "11M".
QString frequencyName(int frequency);

// "the frame holds 12 values; reliability mode with 4 keys needs 16".
QString frameFitReason(const TuneConfig &config, int count);

// The module on the simulated board. One per process at a time: the module
// keeps its state in file-level records.
class Replayer
{
public:
    // Starts the board from power-on with config; fails with a reason when
    // the module does not start.
    Result<QString> start(const TuneConfig &config);
    // One frame (valuesPerFrame values in debug-frame order) through the
    // module; returns TouchResult after it.
    uint8_t step(const uint16_t *values);
    // The same in two halves: the scan frame of the next step built from
    // the values, then handed to the module.
    const std::vector<uint8_t> &buildFrame(const uint16_t *values);
    uint8_t stepBuilt();
    // The decision's trigger word (Cap_Finger_Trigger_state) of the last
    // step: the keys it kept, before the debounce.
    uint8_t triggered() const { return m_triggered; }
    // The scan frame the last step handed the module.
    const std::vector<uint8_t> &scanFrame() const { return m_frame; }

private:
    TuneConfig m_config;
    std::vector<uint8_t> m_frame;
    uint8_t m_sequence = 0;
    uint8_t m_triggered = 0;
};

// Per key: presses (a bit that comes on) and frames held (bit on).
struct PressCount {
    qint64 presses[8] = {};
    qint64 held[8] = {};
    void add(uint8_t before, uint8_t after)
    {
        for (int k = 0; k < 8; ++k) {
            const bool on = after & (1u << k);
            held[k] += on;
            presses[k] += on && !(before & (1u << k));
        }
    }
};

} // namespace tuning
