// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturefile.h"

#include "savefile.h"


#include <climits>
#include <cstring>

namespace capturefile {

namespace {

const ushort kCR = '\r';
const ushort kLF = '\n';
const ushort kSpace = ' ';

// A digit's value by table: digits and letters come in no order a branch
// could predict.
struct HexTable
{
    signed char value[256];
    constexpr HexTable() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9' ? char(c - '0')
                : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? char((c | 0x20) - 'a' + 10)
                                                          : char(-1);
    }
};
constexpr HexTable kHex;

inline int hexDigit(ushort c)
{
    return c < 256 ? kHex.value[c] : -1;
}

// ASCII characters that may appear in a token QString::toInt(base 16)
// accepts: digits, white space, a sign and the x of a "0x" prefix. Any other
// ASCII character makes it fail, so such tokens (the "|", dates and times of
// time stamps) are refused without asking Qt.
inline bool mayBeInNumber(ushort c)
{
    return hexDigit(c) >= 0 || c == '+' || c == '-' || c == 'x' || c == 'X' || c == ' '
        || (c >= 9 && c <= 13);
}

int countTokens(const QChar *begin, int size)
{
    int tokens = 1;
    for (int i = 0; i < size; ++i)
        tokens += begin[i].unicode() == kSpace;
    return tokens;
}

// Every local 8-bit encoding in use keeps ASCII as it is; checked once so
// an exotic locale still goes through the codec for every line.
bool localEncodingKeepsAscii()
{
    static const bool keeps = [] {
        QByteArray all;
        for (int c = 1; c < 0x80; ++c)
            all.append(char(c));
        return QString::fromLatin1(all).toLocal8Bit() == all;
    }();
    return keeps;
}

} // namespace

bool parseHexToken(const QChar *token, int length, int *value)
{
    if (length <= 0)
        return false;
    quint32 v = 0;
    int i = 0;
    for (; i < length; ++i) {
        const int d = hexDigit(token[i].unicode());
        if (d < 0 || v > 0x07FFFFFFu)
            break;
        v = (v << 4) | quint32(d);
    }
    if (i == length && v <= quint32(INT_MAX)) {
        *value = int(v);
        return true;
    }
    // A sign after a digit (the dates of time stamps): nothing reads that as
    // a number.
    if (i > 0 && i < length && (token[i].unicode() == '-' || token[i].unicode() == '+'))
        return false;
    bool onlyDigits = true;
    for (int k = i; k < length; ++k) {
        const ushort c = token[k].unicode();
        if (c < 0x80 && !mayBeInNumber(c))
            return false;
        onlyDigits = onlyDigits && hexDigit(c) >= 0;
    }
    // More significant digits than an int holds, and nothing else: too large
    // whatever they are (Qt would copy a token of any length to find out).
    if (onlyDigits)
        return false;
    // Signs, white space, prefixes, overflow and non-ASCII: Qt decides.
    bool ok = false;
    const int parsed = QString::fromRawData(token, length).toInt(&ok, 16);
    if (ok)
        *value = parsed;
    return ok;
}

QString captureText(const QByteArray &fileBytes)
{
    const char *data = fileBytes.constData();
    const void *zero = std::memchr(data, 0, size_t(fileBytes.size()));
    const int size = zero ? int(static_cast<const char *>(zero) - data) : fileBytes.size();
    return decodeText(data, size);
}

namespace {

bool allAscii(const char *data, int size)
{
    quint64 seen = 0;
    int i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        seen |= word;
    }
    for (; i < size; ++i)
        seen |= uchar(data[i]);
    return (seen & 0x8080808080808080ULL) == 0;
}

} // namespace

QString decodeText(const char *data, int size)
{
    // ASCII is its own Latin-1, and holds no byte-order mark to drop.
    if (allAscii(data, size))
        return QString::fromLatin1(data, size);
    return QString::fromUtf8(data, size);
}

void decodeText(const char *data, int size, QString *text)
{
    if (size <= 0 || !allAscii(data, size)) {
        *text = QString::fromUtf8(data, size);
        return;
    }
    text->resize(size);
    ushort *out = reinterpret_cast<ushort *>(text->data());
    const uchar *in = reinterpret_cast<const uchar *>(data);
    for (int i = 0; i < size; ++i)
        out[i] = in[i];
}

CaptureReader::CaptureReader(const QString &text, LineEnds ends)
    : m_text(text), m_ends(ends)
{
    const QChar *data = m_text.constData();
    const int size = m_text.size();
    int lines = 1;
    int firstEnd = -1;
    int lineStart = 0;
    // indexOf looks for the LF many characters at a time; a large file is
    // otherwise a noticeable pause here.
    for (int i = m_text.indexOf(QChar(kLF)); i >= 0; i = m_text.indexOf(QChar(kLF), i + 1)) {
        const int end = lineTextEnd(data, i);
        if (end >= 0) {
            if (firstEnd < 0)
                firstEnd = end;
            if (end - lineStart > m_longest) {
                m_longest = end - lineStart;
                m_longestIndex = lines - 1;
            }
            lineStart = i + 1;
            ++lines;
        }
        if (i + 1 >= size)
            break;
    }
    if (size - lineStart > m_longest) {
        m_longest = size - lineStart;
        m_longestIndex = lines - 1;
    }
    m_lineCount = lines;
    m_firstTokens = countTokens(data, firstEnd < 0 ? size : firstEnd);
}

int CaptureReader::lineTextEnd(const QChar *data, int i) const
{
    // The character before a line's first one is the LF that ended the line
    // before, so a CR before this LF belongs to this line.
    if (i > 0 && data[i - 1].unicode() == kCR)
        return i - 1;
    return m_ends == LineEnds::CrLfOrLf ? i : -1;
}

Check CaptureReader::check() const
{
    if (m_text.isEmpty())
        return Check::EmptyText;
    const QChar *data = m_text.constData();
    const int size = m_text.size();
    int firstEnd = size;
    for (int i = 0; i < size; ++i) {
        if (data[i].unicode() == kLF && lineTextEnd(data, i) >= 0) {
            firstEnd = lineTextEnd(data, i);
            break;
        }
    }
    if (firstEnd == 0)
        return Check::EmptyFirstLine;
    int tokenEnd = 0;
    while (tokenEnd < firstEnd && data[tokenEnd].unicode() != kSpace)
        ++tokenEnd;
    if (tokenEnd != 2 || data[0].unicode() != 'A' || data[1].unicode() != 'A')
        return Check::FirstTokenNotAA;
    if (m_firstTokens < 4)
        return Check::TooFewTokens;
    if (m_longest > kMaxLineLength)
        return Check::LineTooLong;
    return Check::Ok;
}

bool CaptureReader::nextLine()
{
    if (m_index + 1 >= m_lineCount)
        return false;
    const QChar *data = m_text.constData();
    const int size = m_text.size();
    const int start = m_next;
    int end = size;
    int i = start;
    // indexOf looks for the LF many characters at a time.
    for (;;) {
        i = m_text.indexOf(QChar(kLF), i);
        if (i < 0) {
            i = size;
            break;
        }
        const int textEnd = lineTextEnd(data, i);
        if (textEnd >= 0) {
            end = textEnd;
            break;
        }
        ++i;
    }
    m_next = i < size ? i + 1 : size;
    ++m_index;
    m_rawBegin = data + start;
    m_rawSize = end - start;

    int b = start;
    int e = end;
    while (b < e && data[b].isSpace())
        ++b;
    while (e > b && data[e - 1].isSpace())
        --e;
    m_begin = data + b;
    m_size = e - b;
    return true;
}

int CaptureReader::tokenCount() const
{
    return countTokens(m_begin, m_size);
}

QString CaptureReader::line() const
{
    return QString(m_begin, m_size);
}

QByteArray CaptureReader::lineBytes() const
{
    QByteArray bytes;
    lineBytes(&bytes);
    return bytes;
}

int CaptureReader::lineBytes(QByteArray *bytes) const
{
    // At most one byte a token, and a token at least every character.
    bytes->resize(m_size + 1);
    char *out = bytes->data();
    int n = 0;
    int tokens = 0;
    int i = 0;
    // Two hex digits and a space or the end, the bulk of every line.
    while (i + 2 <= m_size) {
        const int hi = hexDigit(m_begin[i].unicode());
        const int lo = hexDigit(m_begin[i + 1].unicode());
        if ((hi | lo) < 0 || (i + 2 < m_size && m_begin[i + 2].unicode() != kSpace))
            break;
        out[n++] = char(hi << 4 | lo);
        ++tokens;
        i += 3;
    }
    // Whatever else: each token as QString::toInt(base 16) takes it.
    int start = i;
    for (; i <= m_size; ++i) {
        if (i == m_size || m_begin[i].unicode() == kSpace) {
            int value;
            if (parseHexToken(m_begin + start, i - start, &value))
                out[n++] = char(value & 0xFF);
            ++tokens;
            start = i + 1;
        }
    }
    bytes->resize(n);
    return tokens;
}

Result<QString> writeCapture(const QVector<QString> &lines,
                             const std::function<Result<QString>(const QByteArray &piece)> &put)
{
    QByteArray piece;
    piece.reserve(kPieceBytes + 4096);
    for (const QString &line : lines) {
        appendCaptureLine(&piece, line);
        if (piece.size() >= kPieceBytes) {
            if (auto written = put(piece); !written)
                return written;
            piece.clear();
        }
    }
    return put(piece);
}

QByteArray captureBytes(const QVector<QString> &lines)
{
    QByteArray bytes;
    (void)writeCapture(lines, [&bytes](const QByteArray &piece) {
        bytes += piece;
        return Result<QString>::success();
    });
    return bytes;
}

Result<QString> saveCapture(const QString &name, const QVector<QString> &lines)
{
    savefile::SaveFile file(name);
    if (!file.open())
        return Result<QString>::failure(QStringLiteral("Can not open file ") + name);
    Result<QString> written = writeCapture(lines, [&file](const QByteArray &piece) { return file.write(piece); });
    if (written)
        written = file.commit();
    if (!written)
        return Result<QString>::failure(QStringLiteral("Can not write file ") + written.reason());
    return written;
}

void appendCaptureLine(QByteArray *out, const QString &line)
{
    const int n = line.size();
    const ushort *p = line.utf16();
    ushort seen = 0;
    for (int i = 0; i < n; ++i)
        seen |= p[i];
    // Frame lines are ASCII; anything else goes through the codec.
    if (seen < 0x80 && localEncodingKeepsAscii())
        out->append(line.toLatin1());
    else
        out->append(line.toLocal8Bit());
    out->append("\r\n", 2);
}

QString defaultSaveName(const QDateTime &now)
{
    return QStringLiteral("Palvitra_") + now.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
}

} // namespace capturefile
