#include "serialportex.h"

#include "framecutter.h"

#include <QSerialPort>

std::atomic<bool> useCheckSum{true};

SerialPortEx::SerialPortEx()
    : QObject(nullptr),
      header(QByteArray::fromRawData("\xAA\x55", 2)),
      port(nullptr),
      noFrameCount(0)
{
}

SerialPortEx::~SerialPortEx()
{
    ClosePort();
}

bool SerialPortEx::OpenPort(const QString &portName, int baudRate)
{
    const QString name = portName.trimmed();
    port = new QSerialPort;
    port->setPortName(name);
    if (!port->open(QIODevice::ReadWrite))
        return false;

    // The driver may refuse a setting; reading goes on with what it has.
    port->setBaudRate(baudRate, QSerialPort::AllDirections);
    port->setParity(QSerialPort::NoParity);
    port->setDataBits(QSerialPort::Data8);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);

    // The reading thread has no event loop: readyRead fires inside
    // waitForReadyRead and must be handled right there.
    connect(port, &QSerialPort::readyRead, this, &SerialPortEx::ReadData, Qt::DirectConnection);
    return true;
}

void SerialPortEx::ClosePort()
{
    if (!port)
        return;
    // A port that never opened has nothing to drop or close.
    if (port->isOpen()) {
        port->clear(QSerialPort::AllDirections);
        port->close();
    }
    delete port;
    port = nullptr;
}

bool SerialPortEx::WaitForReadyRead(int msecs)
{
    return port && port->waitForReadyRead(msecs);
}

void SerialPortEx::ReadData()
{
    if (!port)
        return;
    const QByteArray bytes = port->readAll();
    const framecutter::Result cut = framecutter::cut(
        buffer, bytes, useCheckSum.load(std::memory_order_relaxed), noFrameCount);
    for (const QByteArray &frame : cut.frames)
        emit SerialPortReceive(frame);
}
