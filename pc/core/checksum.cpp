// SPDX-License-Identifier: GPL-3.0-or-later
#include "checksum.h"

#include <QDebug>

unsigned char checkSumOf(const char *bytes, int count)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += b[i];
    return static_cast<unsigned char>(sum & 0xFFu);
}

bool verifyCheckSum(const QByteArray &frame, int length)
{
    // Guard against a caller passing a length the frame does not hold: the
    // reader only ever passes the cut frame's own size, but reading past the
    // end would be undefined.
    if (length < 1 || length > frame.size())
        return false;

    const unsigned calc = checkSumOf(frame.constData(), length - 1);
    const unsigned data = static_cast<unsigned char>(frame.at(length - 1));
    if (calc == data)
        return true;

    qDebug("cksum error: data_cksum=0x%02X, calc_cksum=0x%02X", data, calc);
    return false;
}
