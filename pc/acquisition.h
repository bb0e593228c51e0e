// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's side of an acquisition: the worker made, wired and started,
// asked to end and waited for; the controls of a running or an idle
// capture; the elapsed-time clock; the status line while the worker runs
// and the line that says why it ended. The worker pointer, the clock and its
// start tick are the window's own members, worked on through references.

#include "statusline.h"

#include <QObject>
#include <QString>

#include <functional>

class CSerialPortThread;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

class Acquisition : public QObject
{
public:
    // The widgets an acquisition switches or writes to.
    struct Controls {
        QComboBox *port;
        QComboBox *baudRate;
        QPushButton *start;
        QPushButton *stop;
        QPushButton *save;
        QLabel *time;
        QLabel *status;
    };

    // worker: null while no worker runs; portName: the port of the last
    // start.
    Acquisition(CSerialPortThread *&worker, QTimer *&clock, quint32 &startTick, const QString &portName,
                const Controls &controls);
    // A worker still running is stopped and waited for, without events.
    ~Acquisition() override;

    // A new worker on portName at baudRate, deleting itself once its thread
    // has finished; wire connects the receiver's slots to it before it starts.
    void startWorker(int baudRate, const std::function<void(CSerialPortThread *)> &wire);
    // Asks the worker to end and waits, events going on, until the receiver
    // of its end (ended) has cleared the pointer.
    void stopWorkerAndWait();
    // The worker said it ended, failing to open the port or not: the status
    // line says why; no worker any more.
    void ended(bool openFailed);

    // The rate list (115200 chosen later by the window), the ports offered,
    // their widths; idle controls, Save too while there is nothing to save.
    void setUpControls();
    // The port palvitra-demo names chosen in the box (platform's
    // chosenPortName), once the box holds its ports.
    void chooseStartPort();
    // The controls of a running or an idle capture.
    void setControls(bool running);
    // After the worker's start: the status line begun, the controls running,
    // the clock restarted, its timeout calling onTimeout every 100 ms.
    void begin(const std::function<void()> &onTimeout);
    // The clock stopped and gone, the controls idle.
    void end();
    // The clock's label and the status line at the present tick.
    void tick();

private:
    void stopClock();
    // The status line of a running worker from its counts, at most every
    // 250 ms of now.
    void updateStatus(quint32 now);
    void portLost();
    void portBack();

    CSerialPortThread *&m_worker;
    QTimer *&m_clock;
    quint32 &m_startTick;
    const QString &m_portName;
    Controls m_controls;
    statusline::CaptureStatus m_captureStatus;
};
