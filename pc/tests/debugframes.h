// SPDX-License-Identifier: GPL-3.0-or-later
// Debug frames for tests and benchmarks: AA 55, count N, N big-endian 16-bit
// values, then the low 8 bits of the sum of all preceding bytes.
#pragma once

#include <QByteArray>
#include <QVector>

namespace debugframes {

// Bytes from hex text with optional spaces: hex("AA 55 00 FF").
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A frame of count values, value i being valueAt(i); with goodSum false the
// checksum is one off.
template <typename ValueAt>
QByteArray generateFrame(int count, ValueAt valueAt, bool goodSum = true)
{
    QByteArray f;
    f.append(char(0xAA)).append(char(0x55)).append(char(count));
    for (int i = 0; i < count; ++i) {
        const int v = valueAt(i);
        f.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
    }
    uchar sum = 0;
    for (char c : f)
        sum = uchar(sum + uchar(c));
    f.append(char(goodSum ? sum : uchar(sum + 1)));
    return f;
}

// A frame holding the given values.
inline QByteArray makeFrame(const QVector<int> &values, bool goodSum = true)
{
    return generateFrame(values.size(), [&values](int i) { return values[i]; }, goodSum);
}

// count values from seed, step apart, each kept to 16 bits.
inline QByteArray rampFrame(int count, quint16 seed, int step)
{
    return generateFrame(count, [=](int i) { return int(quint16(seed + step * i)); });
}

} // namespace debugframes
