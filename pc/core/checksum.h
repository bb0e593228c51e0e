// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checksum of a debug frame: the last byte is the low 8 bits of the sum of
// all bytes before it.

#include <QByteArray>

// The low 8 bits of the sum of count bytes.
unsigned char checkSumOf(const char *bytes, int count);

// True when byte length - 1 of frame equals the sum of bytes 0 .. length - 2
// modulo 256. A mismatch is reported on Qt's debug output. A length that does
// not fit the frame (below 1 or beyond its end) never passes.
bool verifyCheckSum(const QByteArray &frame, int length);
