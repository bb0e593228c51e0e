// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HEXTEXT_H
#define HEXTEXT_H

#include <QByteArray>
#include <QString>

// A frame's bytes as upper-case hexadecimal pairs separated by single
// spaces, for example "AA 55 01 00 7F 7F"; empty for an empty array.
QString toHexText(const QByteArray &bytes);

// The text a received frame is kept as: its bytes as toHexText gives them
// and, with timeStamp, " | " and the local date and time of now to the
// millisecond.
QString frameText(const QByteArray &frame, bool timeStamp);

// The current local date and time in the given QDateTime format.
QString currentTimeText(const QString &format);

// Elapsed milliseconds as a time of day "hh:mm:ss" counted from midnight UTC,
// wrapping after 24 hours.
QString elapsedClockText(quint32 elapsedMs);

#endif // HEXTEXT_H
