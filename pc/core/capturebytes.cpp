// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturebytes.h"

#include "capturefile.h"

#include <climits>
#include <cstring>
#include <functional>

namespace capturefile {

bool CaptureBytes::readMore(QByteArray *bytes)
{
    if (done())
        return false;
    // A file says how much is left: no read past its end, so the bytes
    // never grow beyond what they were reserved for.
    qint64 want = m_readBytes;
    if (!m_device->isSequential()) {
        want = qMin(want, m_device->bytesAvailable());
        if (want <= 0) {
            m_end = true;
            return false;
        }
    }
    const int old = bytes->size();
    // One byte array holds less than 2 GiB: past that the caller must take
    // the bytes in pieces, as the window's loader and palvitra-cli do.
    const qint64 room = qint64(INT_MAX) - 4096 - old;
    if (room <= 0) {
        m_failed = true;
        m_error = QStringLiteral("more than 2 GiB of text at once");
        return false;
    }
    want = qMin(want, room);
    bytes->resize(old + int(want));
    const qint64 n = m_device->read(bytes->data() + old, want);
    if (n < 0) {
        m_failed = true;
        m_error = m_device->errorString();
    }
    const int got = n > 0 ? int(n) : 0;
    m_bytesRead += got;
    // A file, and standard input through QFile, reads 0 only at its end.
    m_end = got == 0;
    const void *zero = std::memchr(bytes->constData() + old, 0, size_t(got));
    m_zero = zero != nullptr;
    bytes->resize(zero ? int(static_cast<const char *>(zero) - bytes->constData()) : old + got);
    return got > 0;
}

namespace {

// Watches the bytes of a file as they come for a line no capture can have.
class LongLineWatch
{
public:
    // Looks at bytes [from, size) of data, the file so far. True when
    // reading may stop: a too-long line has come, and the first line's
    // verdict (empty, first token, at least four tokens) can no longer
    // change, because that line is complete or holds three spaces.
    bool enough(const char *data, int from, int size)
    {
        for (int i = from; i < size && m_firstLineEnd < 0 && m_firstSpaces < 3; ++i) {
            if (data[i] == ' ')
                ++m_firstSpaces;
            else if (data[i] == '\n' && i > 0 && data[i - 1] == '\r')
                m_firstLineEnd = i - 1;
        }
        for (int i = from; i < size && !m_longLine;) {
            const void *lf = std::memchr(data + i, '\n', size_t(size - i));
            const int end = lf ? int(static_cast<const char *>(lf) - data) : size;
            if (end - m_runStart > kMaxLineBytes)
                m_longLine = true;
            else if (!lf)
                break;
            m_runStart = end + 1;
            i = end + 1;
        }
        return m_longLine && (m_firstLineEnd >= 0 || m_firstSpaces >= 3);
    }

private:
    int m_runStart = 0;      // just after the last line feed
    int m_firstLineEnd = -1; // where the first CR LF starts, once seen
    int m_firstSpaces = 0;   // spaces of the first line, counted up to three
    bool m_longLine = false;
};

// bytes as UTF-8 in pieces of about pieceBytes, step() between them.
QString decodeInPieces(const QByteArray &bytes, const std::function<void()> &step, int pieceBytes)
{
    const char *data = bytes.constData();
    const int total = bytes.size();
    QString text;
    text.reserve(total);
    int done = 0;
    while (done < total) {
        int end = total;
        if (total - done > pieceBytes) {
            end = done + pieceBytes;
            // Between two ASCII bytes: nothing pending before the cut, and no
            // byte-order mark after it for the decoder to drop.
            while (end < total && (uchar(data[end - 1]) >= 0x80 || uchar(data[end]) >= 0x80))
                ++end;
        }
        text += QString::fromUtf8(data + done, end - done);
        done = end;
        if (done < total)
            step();
    }
    return text;
}

} // namespace

QString readCaptureText(QIODevice *device, const std::function<void()> &step, int pieceBytes)
{
    QByteArray bytes;
    const qint64 expected = device->bytesAvailable();
    if (expected > 0 && expected < qint64(INT_MAX))
        bytes.reserve(int(expected));
    CaptureBytes in(device, pieceBytes);
    LongLineWatch watch;
    for (;;) {
        const int from = bytes.size();
        if (!in.readMore(&bytes) || in.atZero())
            break;
        if (watch.enough(bytes.constData(), from, bytes.size()))
            break;
        step();
    }
    return decodeInPieces(bytes, step, pieceBytes);
}

} // namespace capturefile
