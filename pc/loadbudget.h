// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a capture fits in the window before it is loaded: the memory its
// lines, series, pane, curves and decision take (from the file's size and
// what a frame costs) against the memory the system has free, and the text
// against what one string of the log can hold. A capture that does not fit
// is refused with one message naming its size, the memory it needs and
// palvitra-cli, which analyses captures of any size.

#include "common/result.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace loadbudget {

// Frames no larger than one string of the log and the curves can hold.
constexpr qint64 kMaxLogChars = 1000000000;

// What the window keeps for a capture of lines lines, textUnits characters
// in all, channels values a frame: bytes.
qint64 keptBytes(qint64 lines, qint64 textUnits, int channels);

// The load of a capture of fileBytes bytes called name, lines lines,
// textUnits characters, channels values a frame, with availableBytes free
// (-1: not known, only the log's size limits): success, or the reason to
// refuse it.
Result<QString> fits(const QString &name, qint64 fileBytes, qint64 lines, qint64 textUnits, int channels,
                     qint64 availableBytes);

// The same before reading: lines, characters and channels guessed from the
// file's size and its first bytes head (its first line, whole or not).
Result<QString> fitsBeforeReading(const QString &name, qint64 fileBytes, const QByteArray &head,
                                  qint64 availableBytes);

} // namespace loadbudget
