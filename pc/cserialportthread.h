#pragma once
// The worker thread of an acquisition: opens the port, polls it, relays every
// accepted frame and reports its start and end.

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

protected:
    void run() override;
};
