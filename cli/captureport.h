// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial port of palvitra-cli capture, read with the window's own reader
// and, when its device goes, dropped and tried again by the window's rule:
// SerialPortEx::DropLostPort, then one SerialPortEx::ReopenPort every
// SerialPortEx::kReopenMs. The reader's counts go on over every port opened.
// Its frames are cut by capturecutter, which keeps the intact frames after a
// frame cut short.

#include "capturecutter.h"
#include "common/result.h"

#include "core/serialportex.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVector>

namespace cli {

class CapturePort
{
public:
    // clock: the capture's, from which attempts to reopen are timed.
    CapturePort(const QString &name, int baud, const QElapsedTimer &clock)
        : m_name(name), m_baud(baud), m_clock(clock)
    {
        m_reader.cutter = capturecutter::cut;
    }

    // Opens the port; the reason it does not open (a busy port names its
    // holder), nothing left open then.
    Result<QString> open();
    // Whether a port is open (not lost, or back).
    bool isOpen() const { return m_reader.port != nullptr; }

    // One wait of up to waitMs on the open port, bytes cut as they come.
    // True when its device has gone meanwhile.
    bool waitLost(int waitMs);
    // A port that has gone: closed, its half frame forgotten; the first
    // attempt to open it again is due a period later.
    void drop();
    // Waits waitMs for a dropped port, then tries to open it when an
    // attempt is due. True when it is back, *at telling when.
    bool waitBack(int waitMs, qint64 *at);
    void close() { m_reader.ClosePort(); }
    // The line has ended (the capture stops, the port has gone): the frames
    // still waiting in the reader for the bytes behind them, cut as they
    // stand (capturecutter::cutRest) and counted.
    QVector<QByteArray> cutRest();

    SerialPortEx &reader() { return m_reader; }
    const ReaderCounts &counts() const { return m_reader.counts; }

private:
    QString m_name;
    int m_baud;
    const QElapsedTimer &m_clock;
    SerialPortEx m_reader;
    qint64 m_lastOpenTry = 0;
};

} // namespace cli
