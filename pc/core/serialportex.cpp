// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialportex.h"

#include "platform.h"
#include "portclaim.h"

#include <QSerialPort>

std::atomic<bool> useCheckSum{true};

namespace {

const char kSyncPair[] = {char(framecutter::kSync1), char(framecutter::kSync2)};

} // namespace

QString SerialPortEx::openFailure(const QString &device) const
{
    // A port that is not the user's says whose it is and what to do.
    if (const auto denied = platform::permissionReason(device))
        return *denied;
    // The port's lock and a device in exclusive use both come back as a
    // permission error; with permission to open it, the device is busy.
    if (port->error() == QSerialPort::PermissionError) {
        if (const auto busy = portclaim::refusedBy(device))
            return *busy;
        if (const auto left = portclaim::leftExclusive(device, port->errorString()))
            return *left;
    }
    return port->errorString();
}

SerialPortEx::SerialPortEx()
    : QObject(nullptr),
      header(QByteArray::fromRawData(kSyncPair, 2)),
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
    counts.reset();
    return open(portName, baudRate);
}

void SerialPortEx::DropLostPort()
{
    ClosePort();
    buffer.clear();
    noFrameCount = 0;
}

bool SerialPortEx::ReopenPort(const QString &portName, int baudRate)
{
    counts.lost.store(false, std::memory_order_relaxed);
    if (open(portName, baudRate))
        return true;
    ClosePort();
    return false;
}

bool SerialPortEx::open(const QString &portName, int baudRate)
{
    const QString name = portName.trimmed();
    openError.clear();
    // The port's own lock and this reader's claim go by the device's own
    // name, so a second name for it (a link under /dev/serial/by-id) meets
    // them as well.
    const QString device = platform::devicePath(name);
    port = new QSerialPort;
    port->setPortName(device);
    // A device another reader has is not even opened: opening it may reset
    // the board under that reader.
    if (const auto busy = portclaim::claimedBy(device)) {
        openError = *busy;
        return false;
    }
    if (!port->open(QIODevice::ReadWrite)) {
        openError = openFailure(device);
        return false;
    }
    if (const auto claimed = portclaim::claim(device, port->handle()); !claimed) {
        openError = claimed.reason();
        port->close();
        return false;
    }

    // The driver may refuse a setting; reading goes on with what it has.
    port->setBaudRate(baudRate, QSerialPort::AllDirections);
    port->setParity(QSerialPort::NoParity);
    port->setDataBits(QSerialPort::Data8);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);

    // The reading thread has no event loop: readyRead fires inside
    // waitForReadyRead and must be handled right there.
    connect(port, &QSerialPort::readyRead, this, &SerialPortEx::ReadData, Qt::DirectConnection);
    // A device that goes away reports a resource error where the platform
    // tells (a hung-up terminal is caught in WaitForReadyRead); reading
    // carries on, whoever watches the counts decides.
    connect(port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError)
            counts.lost.store(true, std::memory_order_relaxed);
    }, Qt::DirectConnection);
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
    if (!port)
        return false;
    if (port->waitForReadyRead(msecs))
        return true;
    if (port->isOpen() && platform::terminalHungUp(port->handle()))
        counts.lost.store(true, std::memory_order_relaxed);
    return false;
}

void SerialPortEx::ReadData()
{
    if (!port)
        return;
    const QByteArray bytes = port->readAll();
    const framecutter::Result cut = cutter(buffer, bytes, useCheckSum.load(std::memory_order_relaxed), noFrameCount);
    const auto add = [](std::atomic<quint64> &c, int n) {
        if (n)
            c.fetch_add(quint64(n), std::memory_order_relaxed);
    };
    add(counts.bytes, bytes.size());
    add(counts.frames, cut.frames.size());
    add(counts.rejected, cut.rejected.size());
    add(counts.skippedBytes, cut.skippedBytes);
    for (const QByteArray &frame : cut.frames)
        emit SerialPortReceive(frame);
}
