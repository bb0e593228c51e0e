// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one loop that reads a capture file's bytes, for the window's loader
// (its scan and its pieces of whole lines, capturescan.h and
// capturepieces.h; readCaptureText in capturefile.h, the whole text at once)
// and for palvitra-cli (CaptureStream, a piece of whole lines at a time):
// the text is the bytes before the first zero byte.

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace capturefile {

class CaptureBytes
{
public:
    // Reads device, which is open for reading, readBytes at a time.
    CaptureBytes(QIODevice *device, int readBytes) : m_device(device), m_readBytes(readBytes) {}

    // Appends the next read to *bytes, up to a zero byte if it holds one.
    // False once nothing more comes: the device's end, a zero byte read
    // before, or a read error.
    bool readMore(QByteArray *bytes);
    // The text has ended at a zero byte (just after the last appended byte).
    bool atZero() const { return m_zero; }
    // Nothing more comes: the end of the device or of the text.
    bool done() const { return m_end || m_zero || failed(); }
    bool failed() const { return m_failed; }
    // The device's reason when a read failed.
    const QString &error() const { return m_error; }
    qint64 bytesRead() const { return m_bytesRead; }

private:
    QIODevice *m_device;
    int m_readBytes;
    bool m_end = false;
    bool m_zero = false;
    // Whether it failed is its own state, not told by the reason's text.
    bool m_failed = false;
    QString m_error;
    qint64 m_bytesRead = 0;
};

} // namespace capturefile
