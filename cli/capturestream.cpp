// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturestream.h"

#include "core/checksum.h"
#include "core/framecutter.h"
#include "core/hextext.h"
#include "core/stamp.h"

#include <QDate>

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
    m_failed = true;
    m_error = lineError(line, reason);
    return false;
}

bool CaptureStream::failFile(const QString &reason)
{
    m_failed = true;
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
            m_failed = true;
            m_error = m_name + QStringLiteral(": ") + m_in.error();
            return false;
        }
    }

    piece->swap(bytes);
    return true;
}

bool CaptureStream::loadPiece()
{
    m_lineBase += m_linesInPiece;
    m_linesInPiece = 0;
    m_reader.reset();
    if (!readPiece(&m_piece, &m_lastPiece))
        return false;
    // Every LF ends a line (LineEnds::CrLfOrLf), so the lines are found in
    // the bytes as in the text; the text is decoded only where a line needs
    // its characters.
    m_ends.clear();
    m_longestBytes = 0;
    const char *data = m_piece.constData();
    const int size = m_piece.size();
    int start = 0;
    for (;;) {
        const void *hit = std::memchr(data + start, '\n', size_t(size - start));
        const int end = hit ? int(static_cast<const char *>(hit) - data) : size;
        m_longestBytes = std::max(m_longestBytes, end - start);
        // A piece that is not the last ends with a line end: the empty "line"
        // after it is the start of the next piece, not a line of the file.
        if (hit || m_lastPiece)
            m_ends.push_back(end);
        if (!hit)
            break;
        start = end + 1;
    }
    m_linesInPiece = int(m_ends.size());
    m_index = -1;
    return true;
}

const capturefile::CaptureReader &CaptureStream::pieceReader()
{
    if (!m_reader)
        m_reader.reset(new capturefile::CaptureReader(capturefile::captureText(m_piece), capturefile::LineEnds::CrLfOrLf));
    return *m_reader;
}

bool CaptureStream::refuseLongLine()
{
    // A line has at least as many bytes as characters.
    if (m_longestBytes <= capturefile::kMaxLineLength || pieceReader().longestLineLength() <= capturefile::kMaxLineLength)
        return true;
    return fail(m_lineBase + pieceReader().longestLineIndex() + 1,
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
    if (pieceReader().isEmpty() && m_lastPiece)
        return failFile(QStringLiteral("empty file"));
    switch (pieceReader().check()) {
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
        while (m_index + 1 < m_linesInPiece) {
            const int index = ++m_index;
            const qint64 line = m_lineBase + index + 1;
            if (m_lastPiece && index == m_zeroLine)
                return fail(line, QStringLiteral("control byte 0x00 at column %1").arg(m_zeroColumn));
            if (!readLine(line, index, frame))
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

bool CaptureStream::readLine(qint64 line, int index, CaptureFrame *frame)
{
    const char *data = m_piece.constData();
    const int start = index == 0 ? 0 : m_ends[size_t(index) - 1] + 1;
    const int lf = m_ends[size_t(index)];
    const bool ended = lf < m_piece.size(); // by its LF; the last line of the file may have none
    int end = lf;
    if (ended && end > start && data[end - 1] == '\r')
        --end;
    // The end of the last line, when the file ends with a line end.
    const bool last = m_lastPiece && index + 1 == m_linesInPiece;
    if (last && end == start)
        return false;
    if (m_values >= 0 && quickLine(data + start, end - start, frame))
        return true;
    // The line as the text has it: decoded where the piece's decoding
    // would be at it, after the LF before it or at the piece's start (where
    // a byte-order mark is dropped), with its own line end.
    QByteArray bytes;
    if (index > 0)
        bytes.append('\n');
    bytes.append(data + start, (ended ? lf + 1 : lf) - start);
    const QString text = QString::fromUtf8(bytes);
    const int from = index > 0 ? 1 : 0;
    int to = text.size();
    if (ended) {
        --to;
        if (to > from && text[to - 1] == QLatin1Char('\r'))
            --to;
    }
    if (last && to == from)
        return false;
    return readText(line, text.constData() + from, to - from, frame);
}

namespace {

// Hexadecimal digits' values; 16 for every other byte.
struct HexTable {
    uchar v[256];
    constexpr HexTable() : v()
    {
        for (int c = 0; c < 256; ++c)
            v[c] = 16;
        for (int c = '0'; c <= '9'; ++c)
            v[c] = uchar(c - '0');
        for (int c = 'a'; c <= 'f'; ++c)
            v[c] = v[c - 'a' + 'A'] = uchar(c - 'a' + 10);
    }
};
constexpr HexTable kHex;

inline int digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned d = unsigned(uchar(p[i])) - '0';
        if (d > 9)
            return -1;
        v = v * 10 + int(d);
    }
    return v;
}

// The frame's bytes from its hex pairs into out, a space between them;
// false at any other character. sum: every byte but the last added up.
inline bool quickBytes(const char *p, int size, char *out, unsigned *sumOut)
{
    unsigned sum = 0;
    unsigned bad = 0;
    for (int k = 0; k < size; ++k) {
        const char *t = p + 3 * k;
        const unsigned hi = kHex.v[uchar(t[0])];
        const unsigned lo = kHex.v[uchar(t[1])];
        bad |= hi | lo;
        const unsigned b = (hi << 4 | lo) & 0xFF;
        out[k] = char(b);
        sum += b;
        if (k + 1 < size)
            bad |= unsigned(t[2] != ' ') << 4;
    }
    if (bad & 0x10)
        return false;
    *sumOut = sum - uchar(out[size - 1]);
    return true;
}

// The millisecond of the day of a stamp "yyyy-MM-dd hh:mm:ss.zzz", its
// separators checked; -1 when it is not one.
inline int quickClockMs(const char *s)
{
    if (s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':' || s[19] != '.')
        return -1;
    const int hour = digits(s + 11, 2), minute = digits(s + 14, 2), second = digits(s + 17, 2);
    const int ms = digits(s + 20, 3);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0)
        return -1;
    return ((hour * 60 + minute) * 60 + second) * 1000 + ms;
}

// The first millisecond of the stamp's day, kept with the day's text so
// that the date is worked out once a day; false when it is no date.
inline bool quickDayMs(const char *s, char (&dayText)[10], qint64 *dayMs)
{
    if (*dayMs >= 0 && std::memcmp(dayText, s, sizeof dayText) == 0)
        return true;
    const int year = digits(s, 4), month = digits(s + 5, 2), day = digits(s + 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return false;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    std::memcpy(dayText, s, sizeof dayText);
    *dayMs = date.toJulianDay() * 86400000LL;
    return true;
}

} // namespace

bool CaptureStream::quickLine(const char *p, int n, CaptureFrame *frame)
{
    const int size = framecutter::frameLength(m_values);
    const int hexEnd = 3 * size - 1;
    if (n != (m_stamped ? hexEnd + 3 + timestamp::kTimeStampLength : hexEnd))
        return false;
    QByteArray &bytes = frame->bytes;
    if (bytes.size() != size)
        bytes.resize(size);
    char *out = bytes.data();
    unsigned sum = 0;
    if (!quickBytes(p, size, out, &sum))
        return false;
    const uchar last = uchar(out[size - 1]);
    if (uchar(out[0]) != framecutter::kSync1 || uchar(out[1]) != framecutter::kSync2
        || int(static_cast<signed char>(out[2])) != m_values || (m_checkSum && uchar(sum) != last))
        return false;
    frame->timeMs = -1;
    if (!m_stamped) {
        frame->time.clear();
        return true;
    }
    if (p[hexEnd] != ' ' || p[hexEnd + 1] != '|' || p[hexEnd + 2] != ' ')
        return false;
    const char *s = p + hexEnd + 3;
    const int clockMs = quickClockMs(s);
    if (clockMs < 0 || !quickDayMs(s, m_day, &m_dayMs))
        return false;
    frame->timeMs = m_dayMs + clockMs;
    if (!m_wantTime) {
        frame->time.clear();
        return true;
    }
    if (frame->time.size() != timestamp::kTimeStampLength)
        frame->time.resize(timestamp::kTimeStampLength);
    QChar *time = frame->time.data();
    for (int i = 0; i < timestamp::kTimeStampLength; ++i)
        time[i] = QChar(ushort(uchar(s[i])));
    return true;
}

namespace {

// Setting bit 0x20 folds A to F onto a to f; the whole 16-bit unit is compared, so no character
// outside ASCII passes.
inline bool isHex(ushort c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

QString hexByte(uchar b)
{
    return QString::number(b, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

// Cuts long text to 24 characters to keep the error on one readable line.
QString shown(const QChar *p, int n)
{
    return n > 24 ? QString(p, 24) + QStringLiteral("...") : QString(p, n);
}

} // namespace

bool CaptureStream::readText(qint64 line, const QChar *p, int n, CaptureFrame *frame)
{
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
    frame->timeMs = stamp >= 0 ? timestamp::stampMs(p + stamp, n - stamp) : -1;
    if (stamp >= 0 && frame->timeMs < 0)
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

Result<QString> frameValues(const QByteArray &bytes, quint16 *values, int *count)
{
    const int n = frame::channelCount(bytes);
    *count = n;
    if (bytes.size() < 3)
        return Result<QString>::failure(
            QStringLiteral("the line spells %1 bytes, too few for a frame").arg(bytes.size()));
    if (n < 0 || n > capturefile::kMaxChannels)
        return Result<QString>::failure(QStringLiteral("count byte %1 names more than %2 channels")
                                            .arg(quint8(bytes.at(2)))
                                            .arg(capturefile::kMaxChannels));
    if (bytes.size() < 2 * n + 4)
        return Result<QString>::failure(
            QStringLiteral("the line spells %1 bytes; a frame of the %2 values its count byte names has %3")
                .arg(bytes.size())
                .arg(n)
                .arg(2 * n + 4));
    for (int k = 0; k < n; ++k)
        values[k] = frame::value(bytes, k);
    return Result<QString>::success();
}

} // namespace cli
