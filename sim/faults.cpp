// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults.h"

#include <cmath>

namespace touchsim {

namespace {

// Keep the bursts' generators apart from the white noise's, which is seeded
// with the seed itself.
constexpr uint32_t kBurstTimes = 0x5EEDB0B5u;
constexpr uint32_t kBurstNoise = 0x0B5E55EDu;

const double kPi = 3.14159265358979323846;

} // namespace

Faults::Faults(const FaultConfig &config, uint32_t seed)
    : m_config(config),
      m_steady(config.drift == 0 && config.interference == 0),
      m_burstTimes(seed ^ kBurstTimes),
      m_burstNoise(seed ^ kBurstNoise),
      m_nextBurst(0)
{
    m_nextBurst = nextBurstGap();
}

// Bursts come as a Poisson process: exponential gaps, drawn by hand so that
// a seed gives the same burst times with every standard library.
double Faults::nextBurstGap()
{
    if (m_config.burstRate <= 0)
        return INFINITY;
    const double u = (double(m_burstTimes()) + 0.5) / 4294967296.0;
    return -std::log(u) / m_config.burstRate;
}

void Faults::beginFrame(double t)
{
    if (m_burstFramesLeft > 0)
        --m_burstFramesLeft;
    // Bursts due by now start with this frame; those that fall inside one
    // merge with it.
    bool due = false;
    while (m_nextBurst <= t) {
        due = true;
        m_nextBurst += nextBurstGap();
    }
    if (due)
        m_burstFramesLeft = m_config.burstFrames;
}

int Faults::offset(double t) const
{
    if (m_steady)
        return 0;
    double counts = m_config.drift * t / 60.0;
    if (m_config.interference != 0)
        counts += m_config.interference * std::sin(2 * kPi * t / m_config.interferencePeriod);
    return int(std::lround(counts));
}

int Faults::burstNoise()
{
    if (!inBurst() || m_config.burstSize <= 0)
        return 0;
    std::uniform_int_distribution<int> jitter(-m_config.burstSize, m_config.burstSize);
    return jitter(m_burstNoise);
}

} // namespace touchsim
