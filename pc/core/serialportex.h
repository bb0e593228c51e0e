// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One serial port of an acquisition and the frame cutter that reads it.

#include "framecutter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>

class QSerialPort;

// Whether the reader drops frames with a wrong checksum. Written by the
// window, read by the worker thread for every read; a lone flag, so relaxed
// loads and stores are enough.
extern std::atomic<bool> useCheckSum;

// What a reader has seen since its port was opened. Written by the reading
// thread once per read, read by anyone (the window's status line, the
// command-line capture); relaxed atomics, each count on its own.
struct ReaderCounts
{
    std::atomic<quint64> bytes{0};        // bytes read from the port
    std::atomic<quint64> frames{0};       // frames accepted
    std::atomic<quint64> rejected{0};     // complete frames dropped by the checksum
    std::atomic<quint64> skippedBytes{0}; // bytes discarded while searching for a frame start
    std::atomic<bool> lost{false};        // the port failed under the reader (device gone)

    void reset()
    {
        bytes = 0;
        frames = 0;
        rejected = 0;
        skippedBytes = 0;
        lost = false;
    }
};

class SerialPortEx : public QObject
{
    Q_OBJECT

public:
    explicit SerialPortEx();
    ~SerialPortEx() override;

    // While a port is gone, one attempt to open it again per this period.
    static constexpr int kReopenMs = 500;

    // Opens the port read-write at 8N1 without flow control, the counts from
    // zero. The port is the device the name reaches (platform::devicePath),
    // taken for this reader alone: a device another reader has, under any of
    // its names, is refused at once and openError names the holder. False
    // when it cannot be opened; the port object stays until ClosePort.
    bool OpenPort(const QString &portName, int baudRate);
    // A port that has gone (counts.lost): closed, and the half frame and the
    // passes without a frame from before it went forgotten, so a port that
    // comes back starts clean. The counts stay.
    void DropLostPort();
    // Opens the port again after DropLostPort, the counts going on from
    // where they were. False, with nothing left open, when it is not back.
    bool ReopenPort(const QString &portName, int baudRate);
    // Drops what the driver holds, closes and deletes the port, if any.
    void ClosePort();
    // Waits up to msecs for bytes; they are cut inside the wait. A port
    // whose device has gone sets counts.lost.
    bool WaitForReadyRead(int msecs);

    // Touched only by the thread that reads the port once reading runs.
    // header: the sync pair that starts every frame (see framecutter.h).
    QByteArray header;
    QSerialPort *port;
    QByteArray buffer;
    int noFrameCount;

    // How ReadData cuts the bytes into frames: the window's cutter unless the
    // reader's owner chooses another of the same form before reading.
    framecutter::Result (*cutter)(QByteArray &buffer, const QByteArray &bytes, bool useCheckSum,
                                  int &noFrameCount) = framecutter::cut;

    ReaderCounts counts;
    // Why OpenPort failed: for lack of permission, the device's group and the
    // cure (platform::permissionReason); a device in use, its holder
    // (portclaim::busyText); otherwise the port's own error text. Empty after
    // a successful open.
    QString openError;

signals:
    // One accepted frame, all 2N + 4 bytes of it.
    void SerialPortReceive(QByteArray serialData);

private slots:
    void ReadData();

private:
    bool open(const QString &portName, int baudRate);
    // Why the port did not open, the device being what its name reaches.
    QString openFailure(const QString &device) const;
};
