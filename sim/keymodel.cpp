// SPDX-License-Identifier: GPL-3.0-or-later
#include "keymodel.h"

#include <algorithm>
#include <cmath>

namespace touchsim {

// Produces the raw values of the simulated keys and packs them into scan frames. Each value starts
// at a rest level derived from the module's reference levels, then gets noise, touch depth and
// faults in turn. scanFrame() drives this through value(), which asks pressDepth() how far the
// touches lower the key. The noise generator, the fault state and the sequence number carry over
// from call to call, so the same seed repeats a run only if the calls come in the same order.
KeyModel::KeyModel(const KeyModelConfig &config)
    : m_config(config), m_rng(config.seed), m_faults(config.faults, config.seed)
{
}

// Overlapping touches on one key do not add up: the deepest wins, so 60 and 40 together give 60.
// Starting from 0 also means that a touch can never raise a value.
int KeyModel::pressDepth(int key, double t) const
{
    const double st = scriptTime(t, m_config.loopPeriod);
    double deepest = 0;
    for (const Touch &touch : m_config.touches) {
        if (touch.key != key)
            continue;
        // A negative depth in the script stands for the configured default; 0 is a real depth and
        // is kept.
        const int depth = touch.depth >= 0 ? touch.depth : m_config.depth;
        // The shortfall comes off before the ramp scales the result: depth 40 with a shortfall of
        // 15 gives 25 at full press.
        const double reached = depth - shortfallAt(touch, st);
        deepest = std::max(deepest, reached * pressAt(touch, st, m_config.ramp));
    }
    return int(std::lround(deepest));
}

uint16_t KeyModel::value(int key, int freq, double t)
{
    // With the default spread and rest offset, key 3 at a reference of 1400 rests at 1400 - 5 - 2
    // * 3 = 1389, and a full touch of 60 takes it to 1329.
    int v = m_config.reference[freq] - m_config.restOffset - m_config.keySpread * key;
    // With noise at 0 nothing is drawn, so m_rng does not advance.
    if (m_config.noise > 0) {
        std::uniform_int_distribution<int> jitter(-m_config.noise, m_config.noise);
        v += jitter(m_rng);
    }
    v -= pressDepth(key, t);
    if (m_faults.hits(key))
        v += m_faults.offset(t) + m_faults.burstNoise();
    // Clamping has to come before the cast, or a sum of -1 would wrap to 65535 and look like a
    // very high level.
    return uint16_t(std::clamp(v, 0, 0xFFFF));
}

std::vector<uint8_t> KeyModel::scanFrame(double t)
{
    const ScanFrameLayout layout = this->layout();
    // Must precede the value() calls below, which read the fault state for this frame.
    m_faults.beginFrame(t);
    std::vector<uint8_t> frame(size_t(layout.bytes()));
    // The sequence number is a uint8_t, so it wraps from 255 to 0.
    layout.putHeader(frame.data(), m_sequence++);
    // Block after block, key after key: the order the noise is drawn in.
    for (int b = 0; b < layout.blocks(); ++b) {
        // In one-frequency mode b is only ever 0, so the configured frequency picks the reference
        // level while the values still go into block 0.
        const int freq = m_config.fourFrequencies ? b : m_config.frequency;
        for (int k = 0; k < layout.keys(); ++k)
            layout.putValue(frame.data(), k, b, value(k, freq, t));
    }
    return frame;
}

} // namespace touchsim
