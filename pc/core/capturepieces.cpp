// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturepieces.h"

#include "capturefile.h"

namespace capturefile {

namespace {

// Just after the last CR LF of bytes that another byte follows, an ASCII
// one (nothing for the decoder to carry across the cut, no byte-order mark
// for it to drop after it); -1 when there is none.
int lastCut(const QByteArray &bytes)
{
    int from = bytes.size() - 3;
    while (from >= 0) {
        const int i = bytes.lastIndexOf("\r\n", from);
        if (i < 0)
            return -1;
        if (uchar(bytes[i + 2]) < 0x80)
            return i + 2;
        from = i - 1;
    }
    return -1;
}

} // namespace

CapturePieces::CapturePieces(QIODevice *device, int pieceBytes)
    : m_in(device, pieceBytes)
    , m_pieceBytes(pieceBytes)
{
}

bool CapturePieces::fill(int want)
{
    while (!m_in.done() && m_pending.size() < want)
        m_in.readMore(&m_pending);
    if (m_in.failed()) {
        m_status = Result<QString>::failure(m_in.error());
        return false;
    }
    return true;
}

bool CapturePieces::next(QString *text)
{
    if (m_last || !m_status)
        return false;
    int cut = -1;
    for (int want = m_pieceBytes;; want += kMaxLineBytes) {
        if (!fill(want))
            return false;
        if (m_in.done())
            break;
        cut = lastCut(m_pending);
        if (cut >= 0)
            break;
        // No line end yet: a line longer than any capture can have, which
        // the scan would have refused.
        if (want > m_pieceBytes + 4 * kMaxLineBytes) {
            m_status = Result<QString>::failure(QStringLiteral("a line is longer than %1 characters").arg(kMaxLineLength));
            return false;
        }
    }
    if (cut < 0) {
        // As QString::fromUtf8(QByteArray) reads it: up to a zero byte.
        const int size = int(qstrnlen(m_pending.constData(), uint(m_pending.size())));
        *text = m_pending.isNull() ? QString() : decodeText(m_pending.constData(), size);
        m_pending = QByteArray();
        m_last = true;
        return true;
    }
    decodeText(m_pending.constData(), cut - 2, text);
    m_pending.remove(0, cut);
    return true;
}

} // namespace capturefile
