// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys and the TSC's scanning, as the module sees them: one scan frame
// per call, in the layout the TSC streams into the frame buffer.

#include "faults.h"
#include "host/scanframe.h"
#include "touchscript.h"

#include <cstdint>
#include <random>
#include <vector>

namespace touchsim {

struct KeyModelConfig
{
    int keys = 4;                 // 1 .. 8
    bool fourFrequencies = true;  // reliability mode: 1M, 3M, 7M, 11M blocks
    int frequency = 0;            // one-frequency mode: 0 1M, 1 3M, 2 7M, 3 11M
    // Reference levels of the module, 1M, 3M, 7M, 11M.
    int reference[4] = {1400, 1800, 2200, 3600};
    int restOffset = 5;           // rest level below each reference
    int keySpread = 2;            // each further key rests this much lower
    int noise = 4;                // values jitter by up to +/- this
    int depth = 60;               // how far a full touch lowers the values
    double ramp = 0.04;           // seconds a finger takes to land or lift
    double loopPeriod = 0;        // > 0: the touch script repeats
    uint32_t seed = 1;
    std::vector<Touch> touches;
    FaultConfig faults;           // none by default
};

class KeyModel
{
public:
    explicit KeyModel(const KeyModelConfig &config);

    // Frequency blocks in a frame: 4 or 1.
    int blocks() const { return m_config.fourFrequencies ? 4 : 1; }
    ScanFrameLayout layout() const { return ScanFrameLayout(m_config.keys, blocks()); }
    // Bytes of one scan frame.
    int frameBytes() const { return layout().bytes(); }

    // Raw value of `key` at frequency `freq` (0 1M .. 3 11M) at time t,
    // noise and faults included. Every call draws fresh noise; a burst
    // covers the values of the scan frames it falls on.
    uint16_t value(int key, int freq, double t);

    // Depth a key is pressed by at time t (0 when released).
    int pressDepth(int key, double t) const;

    // The next scan frame, taken at time t (laid out as scanframe.h says,
    // with a running sequence number).
    std::vector<uint8_t> scanFrame(double t);

    const KeyModelConfig &config() const { return m_config; }

private:
    KeyModelConfig m_config;
    std::mt19937 m_rng;
    Faults m_faults;
    uint8_t m_sequence = 0;
};

} // namespace touchsim
