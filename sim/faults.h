// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What real boards add to the values besides white noise: a rest level that
// drifts, periodic interference, and short bursts of large noise.

#include <cstdint>
#include <random>

namespace touchsim {

struct FaultConfig
{
    double drift = 0;               // counts a minute all values move (< 0: down)
    int interference = 0;           // amplitude in counts of a sine on all values
    double interferencePeriod = 1;  // its period in seconds
    double burstRate = 0;           // bursts a second on average, at random times
    int burstSize = 0;              // values jitter by up to +/- this in a burst
    int burstFrames = 3;            // scan frames a burst lasts
    uint8_t keys = 0xFF;            // bit k set: key k has these faults
};

// The faults of one board over time. Bursts draw from generators of their
// own, so a board's white noise is the same with or without them, and their
// times do not depend on their size or on how many values a frame holds.
class Faults
{
public:
    Faults(const FaultConfig &config, uint32_t seed);

    // A scan frame is taken at time t; frames come in time order. Starts a
    // burst when one is due.
    void beginFrame(double t);

    // Whether `key` has the faults.
    bool hits(int key) const { return (m_config.keys >> key) & 1u; }

    // Drift and interference at time t, in counts, rounded.
    int offset(double t) const;

    // Whether the current scan frame lies in a burst.
    bool inBurst() const { return m_burstFramesLeft > 0; }

    // Extra noise for one value of the current frame: 0 outside bursts.
    int burstNoise();

private:
    double nextBurstGap();

    FaultConfig m_config;
    bool m_steady; // neither drift nor interference
    std::mt19937 m_burstTimes;
    std::mt19937 m_burstNoise;
    double m_nextBurst;
    int m_burstFramesLeft = 0;
};

} // namespace touchsim
