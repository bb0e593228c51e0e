// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Board time: when each scan frame completes and when its debug frame has
// left UART1. Pure arithmetic; the program sleeps to these times unless it
// runs as fast as it can.

#include <cstddef>
#include <cstdint>

namespace touchsim {

// Bit times per byte on the debug line as the PC receives it: start bit,
// eight data bits, stop bit.
constexpr int kBitsPerByte = 10;

class Pacer
{
public:
    Pacer(double frameRate, uint32_t baud);

    // Completion time of the next scan frame: one frame period after the
    // previous one, but not before UART1 is free again, since the module
    // sends each debug frame byte by byte before it polls for the next scan
    // (the first frame completes at 0).
    double nextFrame();

    // A debug frame of `bytes` bytes starts at `t`; returns when its last
    // byte has left UART1.
    double send(double t, size_t bytes);

    // Seconds UART1 needs for `bytes` bytes.
    double lineTime(size_t bytes) const;

    long frames() const { return m_frames; }

private:
    double m_period;
    double m_baud;
    double m_last = 0;
    double m_uartFree = 0;
    long m_frames = 0;
};

} // namespace touchsim
