// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's first pass over a capture: its bytes looked at once, neither
// decoded nor kept, for what the load must know before anything on screen
// changes (capturefile.h's check() on the whole file, the lines, the text's
// size) and for the second pass (CapturePieces) to go without surprises.
// Sizes and counts are 64-bit: a capture may be larger than any one string.
// Line lengths count UTF-16 units as the decoded text would (a byte-order
// mark at the start is no part of it), for valid UTF-8; an invalid byte
// counts as one unit.

#include "capturefile.h"

#include "common/result.h"

#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace capturefile {

class CaptureScan
{
public:
    // The next bytes of the text, in order; no zero byte among them.
    void add(const char *data, qint64 size);
    // Whether the verdict of check() can no longer change whatever follows:
    // a line longer than kMaxLineLength has come and the first line's verdict
    // is known (that line complete, or three of its spaces seen).
    bool settled() const;

    bool isEmpty() const { return textSize() == 0; }
    // UTF-16 units of the text.
    qint64 textSize() const { return m_units - bomUnits(); }
    qint64 lineCount() const { return m_lines; }
    int firstLineTokenCount() const { return m_firstSpaces + 1; }
    // check() of a CaptureReader on the whole text (LineEnds::CrLf).
    Check check() const;
    // The first of the longest lines: its index (for the text read).
    qint64 longestLineIndex() const;
    // Line feeds without a CR before them: a window capture has none, a file
    // whose lines end in LF alone has one a line.
    qint64 bareLineFeeds() const { return m_bareLf; }

private:
    void endLine(qint64 endUnits);
    // 1 when the text starts with a byte-order mark, which the decoder
    // drops (counted as a unit of the first line so far).
    qint64 bomUnits() const;
    // Units of the line under way, not ended yet.
    qint64 runningLength() const;

    qint64 m_units = 0;
    qint64 m_lines = 1;
    qint64 m_lineStart = 0;      // units before the current line
    qint64 m_longest = 0;
    qint64 m_longestIndex = 0;
    qint64 m_bareLf = 0;
    char m_last = 0;             // the byte before data, once there is one
    bool m_firstDone = false;    // the first line has ended
    int m_firstSpaces = 0;
    char m_head[6] = {0, 0, 0, 0, 0, 0}; // the text's first bytes
    int m_headSize = 0;
    qint64 m_firstLength = -1;   // units of the first line, once ended
};

// Scans the text of device from its position into *scan: bytes read
// pieceBytes at a time (CaptureBytes), step() between pieces, stopping
// early once settled or when step() returns false. A failed read is a
// failure with the device's reason.
Result<QString> scanCapture(QIODevice *device, CaptureScan *scan, const std::function<bool()> &step,
                            int pieceBytes = 8 << 20);

} // namespace capturefile
