// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturescan.h"

#include "capturebytes.h"

#include <cstring>

namespace capturefile {

namespace {

// UTF-16 units that valid UTF-8 bytes [begin, end) decode to: one for each
// byte that starts a character, two for a four-byte one.
qint64 unitsOf(const char *begin, const char *end)
{
    qint64 units = 0;
    const char *p = begin;
    // Plain ASCII, the bulk of every capture, eight bytes at a time.
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        // One set top bit among the eight means a non-ASCII byte; from that word on, the loop
        // below counts the rest of the range byte by byte.
        if (word & 0x8080808080808080ULL)
            break;
        units += 8;
    }
    for (; p < end; ++p) {
        const uchar b = uchar(*p);
        // Continuation bytes (10xxxxxx) add nothing, so a character split between two pieces is
        // still counted once, at its lead byte: C3 A9 gives 1, F0 9F 98 80 gives 2.
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return units;
}

} // namespace

void CaptureScan::add(const char *data, qint64 size)
{
    if (size <= 0)
        return;
    const char *end = data + size;
    // Six bytes are the most check() looks at: a three-byte mark, then "AA" and the space after
    // it. They may arrive over several calls.
    for (const char *p = data; p < end && m_headSize < 6; ++p)
        m_head[m_headSize++] = *p;
    const char *from = data;
    qint64 units = m_units;
    while (from < end) {
        const void *hit = std::memchr(from, '\n', size_t(end - from));
        const char *lf = hit ? static_cast<const char *>(hit) : end;
        if (!m_firstDone) {
            for (const char *p = from; p < lf; ++p)
                m_firstSpaces += *p == ' ';
        }
        units += unitsOf(from, lf);
        if (!hit)
            break;
        // When the LF is the first byte of this piece, its CR can only be the last byte of the
        // piece before.
        const char before = lf > data ? lf[-1] : m_last;
        if (before == '\r') {
            // units already counts the CR, which is no part of the line: for "AA\r\n" it is 3
            // here, so the line ends at 2 and the next starts at 4. endLine() takes m_lines - 1 as
            // the ended line's index, so the count goes up only afterwards.
            endLine(units - 1);
            m_lineStart = units + 1;
            ++m_lines;
        } else {
            ++m_bareLf;
        }
        units += 1;
        from = lf + 1;
    }
    m_units = units;
    m_last = end[-1];
}

void CaptureScan::endLine(qint64 endUnits)
{
    qint64 length = endUnits - m_lineStart;
    if (!m_firstDone) {
        m_firstDone = true;
        length -= bomUnits();
        m_firstLength = length;
    }
    if (length > m_longest) {
        m_longest = length;
        m_longestIndex = m_lines - 1;
    }
}

qint64 CaptureScan::bomUnits() const
{
    return m_headSize >= 3 && std::memcmp(m_head, "\xEF\xBB\xBF", 3) == 0 ? 1 : 0;
}

qint64 CaptureScan::runningLength() const
{
    return m_units - m_lineStart - (m_firstDone ? 0 : bomUnits());
}

qint64 CaptureScan::longestLineIndex() const
{
    return runningLength() > m_longest ? m_lines - 1 : m_longestIndex;
}

bool CaptureScan::settled() const
{
    const bool longLine = m_longest > kMaxLineLength || runningLength() > kMaxLineLength;
    // Three spaces already make four tokens, so TooFewTokens is ruled out even while the first
    // line is still open.
    return longLine && (m_firstDone || m_firstSpaces >= 3);
}

Check CaptureScan::check() const
{
    if (isEmpty())
        return Check::EmptyText;
    // Until a CR LF has come, the whole text is the first line.
    const qint64 firstLength = m_firstDone ? m_firstLength : runningLength();
    if (firstLength == 0)
        return Check::EmptyFirstLine;
    // The first line's first bytes, after a byte-order mark.
    const char *head = m_head + 3 * bomUnits();
    const bool aa = firstLength >= 2 && head[0] == 'A' && head[1] == 'A' && (firstLength == 2 || head[2] == ' ');
    if (!aa)
        return Check::FirstTokenNotAA;
    if (firstLineTokenCount() < 4)
        return Check::TooFewTokens;
    if (m_longest > kMaxLineLength || runningLength() > kMaxLineLength)
        return Check::LineTooLong;
    return Check::Ok;
}

Result<QString> scanCapture(QIODevice *device, CaptureScan *scan, const std::function<bool()> &step,
                            int pieceBytes)
{
    CaptureBytes in(device, pieceBytes);
    QByteArray piece;
    piece.reserve(pieceBytes); // kept when emptied for the next piece
    while (!in.done()) {
        piece.resize(0);
        if (in.readMore(&piece))
            scan->add(piece.constData(), piece.size());
        // A step() that returns false also ends the scan as a success, so *scan then describes
        // only the bytes read up to there.
        if (scan->settled() || !step())
            break;
    }
    if (in.failed())
        return Result<QString>::failure(in.error());
    return Result<QString>::success();
}

} // namespace capturefile
