// SPDX-License-Identifier: GPL-3.0-or-later
#include "captureport.h"

#include <QThread>

namespace cli {

// Takes the serial port through opening, waiting for bytes, loss and return. The reader holds the
// buffer and the counts the methods share, and m_lastOpenTry carries the time of the last attempt
// from drop() to waitBack(). After a loss cutRest() has to run before drop(), which forgets the
// bytes still buffered.
Result<QString> CapturePort::open()
{
    if (m_reader.OpenPort(m_name, m_baud))
        return Result<QString>::success();
    const QString reason = m_reader.openError;
    m_reader.ClosePort();
    return Result<QString>::failure(reason);
}

bool CapturePort::waitLost(int waitMs)
{
    m_reader.WaitForReadyRead(waitMs);
    return m_reader.counts.lost.load(std::memory_order_relaxed);
}

QVector<QByteArray> CapturePort::cutRest()
{
    const framecutter::Result cut = capturecutter::cutRest(m_reader.buffer, useCheckSum.load(std::memory_order_relaxed));
    ReaderCounts &c = m_reader.counts;
    c.frames.fetch_add(quint64(cut.frames.size()), std::memory_order_relaxed);
    c.rejected.fetch_add(quint64(cut.rejected.size()), std::memory_order_relaxed);
    c.skippedBytes.fetch_add(quint64(cut.skippedBytes), std::memory_order_relaxed);
    return cut.frames;
}

void CapturePort::drop()
{
    // Half a frame from before the loss must not join the bytes of a port
    // that comes back.
    m_reader.DropLostPort();
    m_lastOpenTry = m_clock.elapsed();
}

bool CapturePort::waitBack(int waitMs, qint64 *at)
{
    QThread::msleep(ulong(waitMs));
    const qint64 now = m_clock.elapsed();
    if (now - m_lastOpenTry < SerialPortEx::kReopenMs)
        return false;
    // Set before the attempt, so one that fails also waits a full kReopenMs for the next.
    m_lastOpenTry = now;
    *at = now;
    return m_reader.ReopenPort(m_name, m_baud);
}

} // namespace cli
