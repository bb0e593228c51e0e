// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial port of palvitra-cli capture, read with the window's own reader
// and, when its device goes, dropped and tried again by the window's rule:
// SerialPortEx::DropLostPort, then one SerialPortEx::ReopenPort every
// SerialPortEx::kReopenMs. The reader's counts go on over every port opened.

#include "core/serialportex.h"

#include <QElapsedTimer>
#include <QString>

namespace cli {

class CapturePort
{
public:
    // clock: the capture's, from which attempts to reopen are timed.
    CapturePort(const QString &name, int baud, const QElapsedTimer &clock)
        : m_name(name), m_baud(baud), m_clock(clock)
    {
    }

    // Opens the port; false with the port's own reason, nothing left open.
    bool open(QString *error);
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
