// SPDX-License-Identifier: GPL-3.0-or-later
#include "pacer.h"

#include <algorithm>

namespace touchsim {

// Keeps board time as plain arithmetic in seconds, without reading a clock. Callers alternate
// nextFrame() and send(): send() moves the time the line becomes free, and nextFrame() holds the
// next frame back until then. A frame rate of 0 or less leaves the line as the only limit, and a
// baud rate of 0 is replaced by 1 so that lineTime() never divides by zero.
Pacer::Pacer(double frameRate, uint32_t baud)
    : m_period(frameRate > 0 ? 1.0 / frameRate : 0), m_baud(baud > 0 ? double(baud) : 1.0)
{
}

double Pacer::nextFrame()
{
    // At 50 frames a second and 9600 baud, 100 bytes sent at 0 occupy the line until about 0.104
    // s, so the second frame completes then and not at 0.02 s.
    const double t = m_frames == 0 ? 0.0 : std::max(m_last + m_period, m_uartFree);
    // The delayed time becomes the new base, so frames held up by the line are not caught up later
    // in a burst.
    m_last = t;
    ++m_frames;
    return t;
}

double Pacer::send(double t, size_t bytes)
{
    // Bytes handed over while the line is still busy queue behind the earlier ones.
    m_uartFree = std::max(t, m_uartFree) + lineTime(bytes);
    return m_uartFree;
}

double Pacer::lineTime(size_t bytes) const
{
    return double(bytes) * kBitsPerByte / m_baud;
}

} // namespace touchsim
