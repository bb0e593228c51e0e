// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition.h"

#include "controlwidths.h"
#include "core/cserialportthread.h"
#include "core/hextext.h"
#include "core/platform.h"
#include "portlist.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const char *const baudRates[] = {
    "2000000", "1500000", "921600", "500000", "460800", "230400",
    "115200",  "57600",   "19200",  "9600",   "4800",   "1200",
};

} // namespace

Acquisition::Acquisition(CSerialPortThread *&worker, QTimer *&clock, quint32 &startTick, const QString &portName,
                         const Controls &controls)
    : worker(worker)
    , clock(clock)
    , startTick(startTick)
    , portName(portName)
    , controls(controls)
{
}

Acquisition::~Acquisition()
{
    // A window destroyed without being closed must not leave its worker
    // polling the port.
    if (worker) {
        worker->SetRunning(false);
        worker->wait();
    }
    delete clock;
    clock = nullptr;
}

void Acquisition::startWorker(int baudRate, const std::function<void(CSerialPortThread *)> &wire)
{
    worker = new CSerialPortThread;
    worker->SetPortParam(portName, baudRate);
    worker->SetRunning(true);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    wire(worker);
    connect(worker, &CSerialPortThread::portlost, this, &Acquisition::portLost);
    connect(worker, &CSerialPortThread::portback, this, &Acquisition::portBack);
    worker->start(QThread::InheritPriority);
}

void Acquisition::stopWorkerAndWait()
{
    if (!worker)
        return;
    worker->SetRunning(false);
    // The worker's queued uninit (or initerror) clears the pointer; frames
    // still queued are delivered meanwhile.
    while (worker) {
        platform::sleepMs(50);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void Acquisition::ended(bool openFailed)
{
    // Still running means not asked to stop: the reader gave up on a stream
    // without frames.
    if (worker)
        controls.status->setText(
            openFailed ? statusline::openFailedText(portName, worker->serialPort.openError)
                       : statusline::readerEndText(portName, worker->serialPort.counts,
                                                   worker->running.load(std::memory_order_relaxed)));
    worker = nullptr;
}

void Acquisition::setUpControls()
{
    for (const char *rate : baudRates)
        controls.baudRate->addItem(QString::fromLatin1(rate));

    controls.baudRate->setEnabled(true);
    controls.start->setEnabled(true);
    controls.stop->setEnabled(false);
    controls.save->setEnabled(false);

    controls.port->addItems(sortedPortNames());
    controlwidths::fitPortBox(controls.port);
    controlwidths::fitClock(controls.time);
}

void Acquisition::setControls(bool running)
{
    // Port and rate are fixed while a capture runs; Save waits for its end.
    controls.port->setEnabled(!running);
    controls.baudRate->setEnabled(!running);
    controls.start->setEnabled(!running);
    controls.stop->setEnabled(running);
    controls.save->setEnabled(!running);
}

void Acquisition::begin(const std::function<void()> &onTimeout)
{
    captureStatus.begin(platform::tickCount());
    updateStatus(platform::tickCount());
    setControls(true);
    stopClock();
    startTick = platform::tickCount();
    clock = new QTimer;
    connect(clock, &QTimer::timeout, this, onTimeout);
    clock->start(100);
}

void Acquisition::end()
{
    stopClock();
    setControls(false);
}

void Acquisition::tick()
{
    controls.time->setText(elapsedClockText(quint32(platform::tickCount() - startTick)));
    updateStatus(platform::tickCount());
}

void Acquisition::stopClock()
{
    if (clock) {
        clock->stop();
        delete clock;
        clock = nullptr;
    }
}

void Acquisition::updateStatus(quint32 now)
{
    // Only while a reader runs: its end leaves the line that tells why.
    if (worker && captureStatus.due(now))
        controls.status->setText(captureStatus.update(now, portName, worker->serialPort.counts));
}

void Acquisition::portLost()
{
    captureStatus.portLost(QDateTime::currentDateTime());
    updateStatus(platform::tickCount());
}

void Acquisition::portBack()
{
    const quint32 now = platform::tickCount();
    captureStatus.portBack(QDateTime::currentDateTime(), now);
    updateStatus(now);
}
