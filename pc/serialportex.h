#pragma once
// One serial port of an acquisition and the frame cutter that reads it.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>

class QSerialPort;

// Whether the reader drops frames with a wrong checksum. Written by the
// window, read by the worker thread for every read; a lone flag, so relaxed
// loads and stores are enough.
extern std::atomic<bool> useCheckSum;

class SerialPortEx : public QObject
{
    Q_OBJECT

public:
    explicit SerialPortEx();
    ~SerialPortEx() override;

    // Opens the port read-write at 8N1 without flow control. False when it
    // cannot be opened; the port object stays until ClosePort.
    bool OpenPort(const QString &portName, int baudRate);
    // Drops what the driver holds, closes and deletes the port, if any.
    void ClosePort();
    // Waits up to msecs for bytes; they are cut inside the wait.
    bool WaitForReadyRead(int msecs);

    // Touched only by the thread that reads the port once reading runs.
    QByteArray header;
    QSerialPort *port;
    QByteArray buffer;
    int noFrameCount;

signals:
    // One accepted frame, all 2N + 4 bytes of it.
    void SerialPortReceive(QByteArray serialData);

private slots:
    void ReadData();
};
