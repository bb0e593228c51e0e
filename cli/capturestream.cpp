#include "capturestream.h"

#include <cstring>

namespace cli {

CaptureStream::CaptureStream(QIODevice *device, const QString &name, bool wantTime)
    : m_device(device), m_name(name), m_wantTime(wantTime)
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

// The bytes of the next piece: whole lines up to at least PieceBytes, or
// the rest of the text. The text ends at the first zero byte.
bool CaptureStream::readPiece(QByteArray *piece, bool *last)
{
    QByteArray bytes;
    bytes.swap(m_carry);
    int scanned = 0; // bytes already searched for a zero byte
    *last = false;
    for (;;) {
        const void *zero = std::memchr(bytes.constData() + scanned, 0, size_t(bytes.size() - scanned));
        if (zero) {
            bytes.truncate(int(static_cast<const char *>(zero) - bytes.constData()));
            m_deviceDone = true;
            *last = true;
            break;
        }
        scanned = bytes.size();
        if (bytes.size() >= PieceBytes) {
            const int end = bytes.lastIndexOf('\n');
            if (end >= 0 && bytes.size() - end - 1 <= kLongLineBytes) {
                m_carry = bytes.mid(end + 1);
                bytes.truncate(end + 1);
                break;
            }
            // The line still open is longer than any capture line can be:
            // the piece ends here and is refused, however long the line goes
            // on.
            break;
        }
        if (m_deviceDone) {
            *last = true;
            break;
        }
        const int want = PieceBytes;
        const int old = bytes.size();
        bytes.resize(old + want);
        const qint64 n = m_device->read(bytes.data() + old, want);
        if (n < 0) {
            m_error = m_name + QStringLiteral(": ") + m_device->errorString();
            return false;
        }
        bytes.resize(old + int(n));
        m_bytesRead += n;
        // A file, and standard input through QFile, reads 0 only at its end.
        if (n == 0)
            m_deviceDone = true;
    }

    // Lines that end with LF alone get the CR that the reader splits at.
    const char *data = bytes.constData();
    const int size = bytes.size();
    bool bare = false;
    for (const char *p = data; (p = static_cast<const char *>(std::memchr(p, '\n', size_t(data + size - p))));
         ++p) {
        if (p == data || p[-1] != '\r') {
            bare = true;
            break;
        }
    }
    if (bare) {
        QByteArray fixed;
        fixed.reserve(size + size / 16 + 16);
        for (int i = 0; i < size; ++i) {
            if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
                fixed.append('\r');
            fixed.append(data[i]);
        }
        bytes.swap(fixed);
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
    m_reader.reset(new capturefile::CaptureReader(capturefile::captureText(bytes)));
    // A piece that is not the last ends with CR LF: the empty "line" after
    // it is the start of the next piece, not a line of the file.
    m_linesInPiece = m_reader->lineCount() - (m_lastPiece ? 0 : 1);
    return true;
}

bool CaptureStream::refuseLongLine()
{
    if (m_reader->longestLineLength() <= capturefile::MaxLineLength)
        return true;
    return fail(m_lineBase + m_reader->longestLineIndex() + 1,
                QStringLiteral("format error (3): the line is longer than %1 characters")
                    .arg(capturefile::MaxLineLength));
}

bool CaptureStream::next(CaptureFrame *frame)
{
    if (failed())
        return false;
    if (!m_started) {
        m_started = true;
        if (!loadPiece())
            return false;
        if (m_reader->isEmpty() && m_lastPiece) {
            m_error = m_name + QStringLiteral(": empty file");
            return false;
        }
        switch (m_reader->check()) {
        case capturefile::Check::Ok:
            break;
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
        m_tokens = m_reader->firstLineTokenCount();
    }
    for (;;) {
        while (m_reader->lineIndex() + 1 < m_linesInPiece) {
            m_reader->nextLine();
            if (m_reader->tokenCount() != m_tokens)
                continue;
            frame->number = ++m_frames;
            frame->line = m_lineBase + m_reader->lineIndex() + 1;
            frame->bytes = m_reader->lineBytes();
            frame->time.clear();
            if (m_wantTime) {
                const QString line = m_reader->line();
                const int bar = line.indexOf(QLatin1String(" | "));
                if (bar >= 0)
                    frame->time = line.mid(bar + 3);
            }
            return true;
        }
        if (m_lastPiece)
            return false;
        if (!loadPiece() || !refuseLongLine())
            return false;
    }
}

bool frameValues(const QByteArray &bytes, quint16 *values, int *count, QString *reason)
{
    const int n = capturefile::frameChannelCount(bytes);
    *count = n;
    if (bytes.size() < 3) {
        *reason = QStringLiteral("the line spells %1 bytes, too few for a frame").arg(bytes.size());
        return false;
    }
    if (n < 0 || n > capturefile::MaxChannels) {
        *reason = QStringLiteral("count byte %1 names more than %2 channels")
                      .arg(quint8(bytes.at(2)))
                      .arg(capturefile::MaxChannels);
        return false;
    }
    // The checksum byte is not checked, as in the window, but a line that
    // spells fewer bytes than a whole frame has a token that is no number,
    // and the values after it would be read shifted.
    if (bytes.size() < 2 * n + 4) {
        *reason = QStringLiteral("the line spells %1 bytes; a frame of the %2 values its count byte names has %3")
                      .arg(bytes.size())
                      .arg(n)
                      .arg(2 * n + 4);
        return false;
    }
    const uchar *b = reinterpret_cast<const uchar *>(bytes.constData()) + 3;
    for (int k = 0; k < n; ++k)
        values[k] = quint16((b[2 * k] << 8) | b[2 * k + 1]);
    return true;
}

} // namespace cli
