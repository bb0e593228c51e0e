// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FRAME_H
#define FRAME_H
// Decoding one frame and its capture line: what the live path and the
// capture reader both need, without the file format around it.

#include <QByteArray>
#include <QString>

namespace frame {

// The signed count byte of a frame (byte 2), 0 when the frame is shorter.
int channelCount(const QByteArray &frame);

// Value k (from 0) of a frame: bytes 3 + 2k and 4 + 2k, high byte first. A
// byte the frame does not hold reads 0, as the window plots a line that
// spells fewer bytes than its count byte names.
inline quint16 value(const QByteArray &frame, int k)
{
    const int size = frame.size();
    const int high = 3 + 2 * k;
    const uint h = high < size ? uchar(frame.at(high)) : 0u;
    const uint l = high + 1 < size ? uchar(frame.at(high + 1)) : 0u;
    return quint16((h << 8) | l);
}

} // namespace frame

#endif // FRAME_H
