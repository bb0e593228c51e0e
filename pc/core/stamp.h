#pragma once
// A frame's time stamp as the window and the capture write it
// (kTimeStampFormat in hextext.h), and as the tuning figures take it: milliseconds
// with the days counted on, so a capture across midnight stays in order.

#include <QString>

namespace timestamp {

// Milliseconds, or -1 (Analyser::NoTime) when time is not such a stamp.
qint64 stampMs(const QString &time);
// The stamp back as text; "" for -1.
QString stampText(qint64 ms);

} // namespace timestamp
