// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturestream.h"

#include "core/checksum.h"
#include "core/framecutter.h"
#include "core/hextext.h"
#include "core/stamp.h"

#include <algorithm>
#include <cstring>

namespace cli {

CaptureStream::CaptureStream(QIODevice *device, const QString &name, bool wantTime)
    : m_in(device, capturefile::kPieceBytes), m_name(name), m_wantTime(wantTime)
{
}

CaptureStream::~CaptureStream() = default;

QString CaptureStream::lineError(qint64 line, const QString &reason) const
{
    return m_name + QStringLiteral(": line ") + QString::number(line) + QStringLiteral(": ") + reason;
}

bool CaptureStream::fail(qint64 line, const QString &reason)
{
    m_error = lineError(line, reason);
    return false;
}

bool CaptureStream::failFile(const QString &reason)
{
    m_error = m_name + QStringLiteral(": ") + reason;
    return false;
}

// The bytes of the next piece: whole lines up to at least kPieceBytes, or
// the rest of the text. The text ends at the first zero byte.
bool CaptureStream::readPiece(QByteArray *piece, bool *last)
{
    QByteArray bytes;
    bytes.swap(m_carry);
    *last = false;
    for (;;) {
        if (m_in.atZero()) {
            // The line holding it is refused once the lines before it are
            // read; the text the reader splits ends there.
            const int lineStart = bytes.lastIndexOf('\n') + 1;
            m_zeroLine = int(std::count(bytes.constData(), bytes.constData() + lineStart, '\n'));
            m_zeroColumn = bytes.size() - lineStart + 1;
            *last = true;
            break;
        }
        if (bytes.size() >= capturefile::kPieceBytes) {
            const int end = bytes.lastIndexOf('\n');
            if (end >= 0 && bytes.size() - end - 1 <= capturefile::kMaxLineBytes) {
                m_carry = bytes.mid(end + 1);
                bytes.truncate(end + 1);
                break;
            }
            // The line still open is longer than any capture line can be:
            // the piece ends here and is refused, however long the line goes
            // on.
            break;
        }
        if (m_in.done()) {
            *last = true;
            break;
        }
        if (!m_in.readMore(&bytes) && m_in.failed()) {
            m_error = m_name + QStringLiteral(": ") + m_in.error();
            return false;
        }
    }

    piece->swap(bytes);
    return true;
}

bool CaptureStream::loadPiece()
{
    if (m_reader)
        m_lineBase += m_linesInPiece;
    QByteArray bytes;
    if (!readPiece(&bytes, &m_lastPiece))
        return false;
    m_reader.reset(new capturefile::CaptureReader(capturefile::captureText(bytes), capturefile::LineEnds::CrLfOrLf));
    // A piece that is not the last ends with a line end: the empty "line" after
    // it is the start of the next piece, not a line of the file.
    m_linesInPiece = m_reader->lineCount() - (m_lastPiece ? 0 : 1);
    return true;
}

bool CaptureStream::refuseLongLine()
{
    if (m_reader->longestLineLength() <= capturefile::kMaxLineLength)
        return true;
    return fail(m_lineBase + m_reader->longestLineIndex() + 1,
                QStringLiteral("format error (3): the line is longer than %1 characters")
                    .arg(capturefile::kMaxLineLength));
}

bool CaptureStream::startFile()
{
    m_started = true;
    if (!loadPiece())
        return false;
    if (m_zeroLine == 0)
        return fail(1, QStringLiteral("control byte 0x00 at column %1").arg(m_zeroColumn));
    if (m_reader->isEmpty() && m_lastPiece)
        return failFile(QStringLiteral("empty file"));
    switch (m_reader->check()) {
    case capturefile::Check::Ok:
        return true;
    case capturefile::Check::EmptyText:
    case capturefile::Check::EmptyFirstLine:
        return fail(1, QStringLiteral("format error (0): the first line is empty"));
    case capturefile::Check::FirstTokenNotAA:
        return fail(1, QStringLiteral("format error (1): the first token is not AA"));
    case capturefile::Check::TooFewTokens:
        return fail(1, QStringLiteral("format error (2): the first line has fewer than 4 tokens"));
    case capturefile::Check::LineTooLong:
        return refuseLongLine();
    }
    return true;
}

bool CaptureStream::next(CaptureFrame *frame)
{
    if (failed() || (!m_started && !startFile()))
        return false;
    for (;;) {
        while (m_reader->lineIndex() + 1 < m_linesInPiece) {
            m_reader->nextLine();
            const int index = m_reader->lineIndex();
            const qint64 line = m_lineBase + index + 1;
            if (m_lastPiece && index == m_zeroLine)
                return fail(line, QStringLiteral("control byte 0x00 at column %1").arg(m_zeroColumn));
            // The end of the last line, when the file ends with a line end.
            if (m_lastPiece && index + 1 == m_linesInPiece && m_reader->untrimmedLineSize() == 0)
                return false;
            if (!readLine(line, frame))
                return false;
            frame->number = ++m_frames;
            frame->line = line;
            return true;
        }
        if (m_lastPiece)
            return false;
        if (!loadPiece() || !refuseLongLine())
            return false;
    }
}

namespace {

inline bool isHex(ushort c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

QString hexByte(uchar b)
{
    return QString::number(b, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

QString shown(const QChar *p, int n)
{
    return n > 24 ? QString(p, 24) + QStringLiteral("...") : QString(p, n);
}

} // namespace

bool CaptureStream::readLine(qint64 line, CaptureFrame *frame)
{
    const QChar *p = m_reader->untrimmedLine();
    const int n = m_reader->untrimmedLineSize();
    for (int i = 0; i < n; ++i) {
        const ushort c = p[i].unicode();
        if (c == '\r')
            return fail(line, QStringLiteral("a CR alone at column %1 (two lines run together?)").arg(i + 1));
        if (c < 0x20 || c == 0x7F)
            return fail(line, QStringLiteral("control byte 0x%1 at column %2").arg(hexByte(uchar(c))).arg(i + 1));
    }
    if (n == 0)
        return fail(line, QStringLiteral("empty line"));
    QByteArray &bytes = frame->bytes;
    bytes.resize(n / 3 + 1);
    const int stamp = timestamp::timeStampStart(p, n); // where the time stamp's text starts
    const int end = stamp < 0 ? n : stamp - 3;           // where the frame's bytes end
    int count = 0;
    for (int i = 0;;) {
        int j = i;
        while (j < end && p[j].unicode() != ' ')
            ++j;
        if (j - i != 2 || !isHex(p[i].unicode()) || !isHex(p[i + 1].unicode()))
            return fail(line, j == i ? QStringLiteral("token %1 is empty (a space too many)").arg(count + 1)
                                     : QStringLiteral("token %1 '%2' is not two hex digits")
                                           .arg(count + 1)
                                           .arg(shown(p + i, j - i)));
        int value = 0;
        capturefile::parseHexToken(p + i, 2, &value);
        bytes[count++] = char(value);
        if (j == end)
            break;
        i = j + 1;
    }
    bytes.resize(count);
    if (stamp >= 0 && !timestamp::hasTimeStampShape(p + stamp, n - stamp))
        return fail(line, QStringLiteral("time stamp '%1' is not %2").arg(shown(p + stamp, n - stamp), QLatin1String(timestamp::kTimeStampFormat)));
    // A stamp of the right shape may still name no moment (2024-02-30):
    // taken as it is, it would drop every stamp from the figures.
    if (stamp >= 0 && timestamp::stampMs(p + stamp, n - stamp) < 0)
        return fail(line, QStringLiteral("time stamp '%1' is not a real date and time").arg(QString(p + stamp, n - stamp)));
    if (m_values < 0)
        m_stamped = stamp >= 0;
    if ((stamp >= 0) != m_stamped)
        return fail(line, m_stamped ? QStringLiteral("no time stamp; the first line has one")
                                    : QStringLiteral("a time stamp; the first line has none"));
    if (!checkFrame(line, bytes))
        return false;
    frame->time.clear();
    if (m_wantTime && stamp >= 0)
        frame->time = QString(p + stamp, n - stamp);
    return true;
}

bool CaptureStream::checkFrame(qint64 line, const QByteArray &bytes)
{
    const int size = bytes.size();
    if (size < framecutter::frameLength(0))
        return fail(line, QStringLiteral("%1 bytes; a frame has at least 4").arg(size));
    if (uchar(bytes[0]) != framecutter::kSync1 || uchar(bytes[1]) != framecutter::kSync2)
        return fail(line, QStringLiteral("the frame does not start with AA 55"));
    const int values = frame::channelCount(bytes);
    if (values < 0 || values > capturefile::kMaxChannels)
        return fail(line, QStringLiteral("the count byte says %1 values; a frame carries at most %2")
                              .arg(quint8(bytes[2]))
                              .arg(capturefile::kMaxChannels));
    if (size != framecutter::frameLength(values)) {
        if ((size - framecutter::frameLength(0)) % 2 == 0)
            return fail(line, QStringLiteral("the count byte says %1 values, the line carries %2")
                                  .arg(values)
                                  .arg((size - framecutter::frameLength(0)) / 2));
        return fail(line, QStringLiteral("the count byte says %1 values (%2 bytes), the line has %3 bytes")
                              .arg(values)
                              .arg(framecutter::frameLength(values))
                              .arg(size));
    }
    if (m_values < 0)
        m_values = values;
    if (values != m_values)
        return fail(line, QStringLiteral("the line carries %1 values, the first line %2").arg(values).arg(m_values));
    const uchar sum = checkSumOf(bytes.constData(), size - 1);
    if (m_checkSum && sum != uchar(bytes[size - 1])) {
        return fail(line, QStringLiteral("checksum byte %1, the bytes before it sum to %2 (--no-checksum reads "
                                         "the frame as it is)")
                              .arg(hexByte(uchar(bytes[size - 1])), hexByte(sum)));
    }
    return true;
}

bool frameValues(const QByteArray &bytes, quint16 *values, int *count, QString *reason)
{
    const int n = frame::channelCount(bytes);
    *count = n;
    if (bytes.size() < 3) {
        *reason = QStringLiteral("the line spells %1 bytes, too few for a frame").arg(bytes.size());
        return false;
    }
    if (n < 0 || n > capturefile::kMaxChannels) {
        *reason = QStringLiteral("count byte %1 names more than %2 channels")
                      .arg(quint8(bytes.at(2)))
                      .arg(capturefile::kMaxChannels);
        return false;
    }
    if (bytes.size() < 2 * n + 4) {
        *reason = QStringLiteral("the line spells %1 bytes; a frame of the %2 values its count byte names has %3")
                      .arg(bytes.size())
                      .arg(n)
                      .arg(2 * n + 4);
        return false;
    }
    for (int k = 0; k < n; ++k)
        values[k] = frame::value(bytes, k);
    return true;
}

} // namespace cli
