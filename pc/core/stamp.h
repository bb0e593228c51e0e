// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A frame's time stamp: its text as the window and the capture write it,
// where it stands in a frame line, and its value as the tuning figures take
// it: milliseconds with the days counted on, so a capture across midnight
// stays in order. Every reader and writer of stamps takes its shape from here.

#include <QChar>
#include <QString>

namespace timestamp {

// The time stamp of a frame line, after " | ": local date and time to the
// millisecond, in QDateTime's format.
inline constexpr char kTimeStampFormat[] = "yyyy-MM-dd hh:mm:ss.zzz";
// Its length in characters, which every stamp has.
inline constexpr int kTimeStampLength = int(sizeof kTimeStampFormat) - 1;

// Whether the n characters at text have the shape of kTimeStampFormat: a
// digit for each of its letters, its other characters as they are.
bool hasTimeStampShape(const QChar *text, int n);

// A frame line taken with time stamps ends in " | " and the time of
// arrival. Where that time starts: just after the line's first " | "; -1
// when the line has none.
int timeStampStart(const QChar *line, int size);

// The time stamp the window shows for a frame line: the text after " | "
// when the line holds exactly one; empty otherwise.
QString lineTimeStamp(const QString &line);

// Milliseconds, or -1 (Analyser::kNoTime) when time is not such a stamp or
// names no real date and time (2024-02-30, 24:00, a 60th second).
qint64 stampMs(const QString &time);
// The same for the n characters at text, without making a string of them.
qint64 stampMs(const QChar *text, int n);
// stampMs of the stamp lineTimeStamp finds in the size characters at line.
qint64 lineStampMs(const QChar *line, int size);
// The stamp back as text; "" for -1.
QString stampText(qint64 ms);

} // namespace timestamp
