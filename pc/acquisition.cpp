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

// The box lists the rates in this order, which puts 115200 at index 6.
const char *const baudRates[] = {
    "2000000", "1500000", "921600", "500000", "460800", "230400",
    "115200",  "57600",   "19200",  "9600",   "4800",   "1200",
};

} // namespace

// The worker pointer, clock, tick and port name stay references, so the window's later changes
// show here and its members must outlive this object. Of the controls only the pointers are
// copied.
Acquisition::Acquisition(CSerialPortThread *&worker, QTimer *&clock, quint32 &startTick, const QString &portName,
                         const Controls &controls)
    : m_worker(worker)
    , m_clock(clock)
    , m_startTick(startTick)
    , m_portName(portName)
    , m_controls(controls)
{
}

Acquisition::~Acquisition()
{
    // A window destroyed without being closed must not leave its worker
    // polling the port.
    if (m_worker) {
        // The flag must drop before wait(), which would otherwise block on a thread still told to
        // run.
        m_worker->SetRunning(false);
        m_worker->wait();
    }
    delete m_clock;
    m_clock = nullptr;
}

void Acquisition::startWorker(int baudRate, const std::function<void(CSerialPortThread *)> &wire)
{
    m_worker = new CSerialPortThread;
    m_worker->SetPortParam(m_portName, baudRate);
    m_worker->SetRunning(true);
    // The worker frees itself through its own finished signal, so no code here deletes it.
    connect(m_worker, &QThread::finished, m_worker, &QObject::deleteLater);
    wire(m_worker);
    // Acquisition has no Q_OBJECT, so these connections need member pointers; the SLOT() form
    // would not find the methods.
    connect(m_worker, &CSerialPortThread::portlost, this, &Acquisition::portLost);
    connect(m_worker, &CSerialPortThread::portback, this, &Acquisition::portBack);
    m_worker->start(QThread::InheritPriority);
}

void Acquisition::stopWorkerAndWait()
{
    if (!m_worker)
        return;
    m_worker->SetRunning(false);
    // The worker's queued uninit (or initerror) clears the pointer; frames
    // still queued are delivered meanwhile.
    while (m_worker) {
        // The pointer is cleared by a slot run from processEvents, so without that call the loop
        // would not end. Other queued slots run here as well.
        platform::sleepMs(50);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Clearing the pointer releases stopWorkerAndWait, so the text is taken from the worker first. A
// second call finds it null and leaves the status as it was.
void Acquisition::ended(bool openFailed)
{
    // Still running means not asked to stop: the reader gave up on a stream
    // without frames.
    if (m_worker)
        m_controls.status->setText(
            openFailed ? statusline::openFailedText(m_portName, m_worker->serialPort.openError)
                       : statusline::readerEndText(m_portName, m_worker->serialPort.counts,
                                                   m_worker->running.load(std::memory_order_relaxed)));
    m_worker = nullptr;
}

void Acquisition::setUpControls()
{
    // Items are appended, so a second call would list every rate twice.
    for (const char *rate : baudRates)
        m_controls.baudRate->addItem(QString::fromLatin1(rate));

    m_controls.baudRate->setEnabled(true);
    m_controls.start->setEnabled(true);
    m_controls.stop->setEnabled(false);
    // Save stays off until the first end(), whose setControls(false) enables it.
    m_controls.save->setEnabled(false);

    m_controls.port->addItems(sortedPortNames());
    controlwidths::fitPortBox(m_controls.port);
    controlwidths::fitClock(m_controls.time);
}

void Acquisition::chooseStartPort()
{
    // An empty name keeps the present choice. With the ports not yet listed, findText would give
    // -1 and clear the selection.
    const QString chosen = chosenPortName();
    if (!chosen.isEmpty())
        m_controls.port->setCurrentIndex(m_controls.port->findText(chosen));
}

void Acquisition::setControls(bool running)
{
    // Port and rate are fixed while a capture runs; Save waits for its end.
    m_controls.port->setEnabled(!running);
    m_controls.baudRate->setEnabled(!running);
    m_controls.start->setEnabled(!running);
    m_controls.stop->setEnabled(running);
    m_controls.save->setEnabled(!running);
}

void Acquisition::begin(const std::function<void()> &onTimeout)
{
    m_captureStatus.begin(platform::tickCount());
    updateStatus(platform::tickCount());
    setControls(true);
    // An earlier timer goes first, or both would call onTimeout.
    stopClock();
    m_startTick = platform::tickCount();
    m_clock = new QTimer;
    connect(m_clock, &QTimer::timeout, this, onTimeout);
    m_clock->start(100);
}

void Acquisition::end()
{
    stopClock();
    setControls(false);
}

void Acquisition::tick()
{
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks.
    m_controls.time->setText(elapsedClockText(quint32(platform::tickCount() - m_startTick)));
    updateStatus(platform::tickCount());
}

void Acquisition::stopClock()
{
    if (m_clock) {
        m_clock->stop();
        delete m_clock;
        m_clock = nullptr;
    }
}

void Acquisition::updateStatus(quint32 now)
{
    // Only while a reader runs: its end leaves the line that tells why.
    if (m_worker && m_captureStatus.due(now))
        m_controls.status->setText(m_captureStatus.update(now, m_portName, m_worker->serialPort.counts));
}

void Acquisition::portLost()
{
    m_captureStatus.portLost(QDateTime::currentDateTime());
    updateStatus(platform::tickCount());
}

void Acquisition::portBack()
{
    // One reading serves both calls, so the port's return and the status line share the same
    // moment.
    const quint32 now = platform::tickCount();
    m_captureStatus.portBack(QDateTime::currentDateTime(), now);
    updateStatus(now);
}
