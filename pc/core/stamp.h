// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A frame's time stamp as the window and the capture write it
// (kTimeStampFormat in hextext.h), and as the tuning figures take it: milliseconds
// with the days counted on, so a capture across midnight stays in order.

#include <QString>

namespace timestamp {

// Milliseconds, or -1 (Analyser::NoTime) when time is not such a stamp or
// names no real date and time (2024-02-30, 24:00, a 60th second).
qint64 stampMs(const QString &time);
// The same for the n characters at text, without making a string of them.
qint64 stampMs(const QChar *text, int n);
// The stamp back as text; "" for -1.
QString stampText(qint64 ms);

} // namespace timestamp
