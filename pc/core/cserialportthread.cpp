// SPDX-License-Identifier: GPL-3.0-or-later
#include "cserialportthread.h"

#include "platform.h"

CSerialPortThread::CSerialPortThread()
    : QThread(nullptr),
      baudRate(115200),
      portName(QStringLiteral("COM1")),
      running(true)
{
}

CSerialPortThread::~CSerialPortThread()
{
    // Normally the thread has finished before the object goes; make sure a
    // running worker never outlives its object.
    SetRunning(false);
    wait();
}

void CSerialPortThread::SetPortParam(const QString &name, int baud)
{
    // Plain members that run() and reopenPort() read on the worker thread without a lock, so set
    // them before the thread starts.
    portName = name;
    baudRate = baud;
}

void CSerialPortThread::SetRunning(bool run)
{
    running.store(run, std::memory_order_relaxed);
}

void CSerialPortThread::OnSerialPortReceive(QByteArray serialData)
{
    emit datareceive(serialData);
}

void CSerialPortThread::run()
{
    serialPort.noFrameCount = 0;
    if (!serialPort.OpenPort(portName, baudRate)) {
        serialPort.ClosePort();
        emit initerror();
        return;
    }
    emit initok();

    // Direct, so the relay runs on the thread that emits; the default type would queue a signal
    // emitted by the worker to the thread this object lives in.
    const QMetaObject::Connection relay = connect(&serialPort, &SerialPortEx::SerialPortReceive, this,
                                                  &CSerialPortThread::OnSerialPortReceive,
                                                  Qt::DirectConnection);
    while (running.load(std::memory_order_relaxed) && serialPort.noFrameCount < kNoFrameLimit) {
        if (serialPort.port)
            readPort();
        else
            reopenPort();
    }
    // Otherwise a second run() would add another relay and pass each block on twice.
    disconnect(relay);

    serialPort.ClosePort();
    emit uninit();
}

void CSerialPortThread::readPort()
{
    serialPort.WaitForReadyRead(100);
    if (serialPort.counts.lost.load(std::memory_order_relaxed)) {
        // A gone device answers every wait at once: polling it would keep
        // a core busy for nothing.
        serialPort.DropLostPort();
        emit portlost();
        return;
    }
    platform::sleepMs(1);
}

void CSerialPortThread::reopenPort()
{
    // Waiting in 100 ms slices lets SetRunning(false) take effect after about one slice rather
    // than after all of kReopenMs.
    for (int waited = 0; waited < SerialPortEx::kReopenMs; waited += 100) {
        if (!running.load(std::memory_order_relaxed))
            return;
        platform::sleepMs(100);
    }
    // A stop may come during the last slice, hence the second look. A failed attempt emits
    // nothing; the loop in run() tries again while there is no port.
    if (running.load(std::memory_order_relaxed) && serialPort.ReopenPort(portName, baudRate))
        emit portback();
}
