// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The worker thread of an acquisition: opens the port, polls it, relays every
// accepted frame and reports its start and end. A port that goes away while
// it runs (an adapter unplugged) is closed and tried again every
// SerialPortEx::kReopenMs until it is back or the worker is stopped; the
// reading then goes on, the counts with it.

#include "serialportex.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>

class CSerialPortThread : public QThread
{
    Q_OBJECT

public:
    // Passes of the cutting loop without a frame after which the worker
    // gives up by itself.
    static constexpr int kNoFrameLimit = 500;

    CSerialPortThread();
    ~CSerialPortThread() override;

    // Called before start().
    void SetPortParam(const QString &portName, int baudRate);
    // True before start(); false asks the running worker to end.
    void SetRunning(bool run);
    // Relays one frame of serialPort as datareceive.
    void OnSerialPortReceive(QByteArray serialData);

    // serialPort belongs to the worker thread while it runs.
    SerialPortEx serialPort;
    int baudRate;
    QString portName;
    std::atomic<bool> running;

signals:
    void initok();
    void initerror();
    void uninit();
    void datareceive(QByteArray serialData);
    // The port went away; it came back.
    void portlost();
    void portback();

protected:
    void run() override;

private:
    // One wait on the open port; a port found gone is dropped.
    void readPort();
    // One open attempt on a gone port, after kReopenMs; a stop request is
    // seen within 100 ms meanwhile.
    void reopenPort();
};
