#include "checksum.h"

#include <QDebug>

bool verifyCheckSum(const QByteArray &frame, int length)
{
    // Guard against a caller passing a length the frame does not hold: the
    // reader only ever passes the cut frame's own size, but reading past the
    // end would be undefined.
    if (length < 1 || length > frame.size())
        return false;

    const auto *bytes = reinterpret_cast<const unsigned char *>(frame.constData());
    unsigned sum = 0;
    for (int i = 0; i < length - 1; ++i)
        sum += bytes[i];
    const unsigned calc = sum & 0xFFu;
    const unsigned data = bytes[length - 1];
    if (calc == data)
        return true;

    qDebug("cksum error: data_cksum=0x%02X, calc_cksum=0x%02X", data, calc);
    return false;
}
