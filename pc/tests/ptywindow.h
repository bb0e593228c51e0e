// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window capturing from a pseudo-terminal, for the tests that run a
// real acquisition: the window opens the slave by path from its port box,
// the test writes the board's side on the master.

#include "mainwindow.h"
#include "core/platform.h"
#include "portlist.h"
#include "ptypair.h"
#include "windowtest.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

// A pseudo-terminal that the port list offers (through PALVITRA_PORTS) for
// as long as it lives.
class OfferedPty : public PtyPair
{
public:
    OfferedPty()
    {
        if (isValid())
            qputenv("PALVITRA_PORTS", slavePath().toUtf8());
    }
    ~OfferedPty() { qunsetenv("PALVITRA_PORTS"); }
};

// Chooses port in the window's port box and presses Start.
inline void startOn(MainWindow &w, const QString &port)
{
    QComboBox *ports = child<QComboBox>(&w, "comboBoxPort");
    ports->setCurrentText(port);
    QCOMPARE(ports->currentText(), port);
    child<QPushButton>(&w, "pushButtonStart")->click();
}

// Presses Start on port with the program's tick held at tick, and stops the
// window's own clock: the test moves the tick and makes the clock's updates
// (on_timeout) itself.
inline void startAtTick(MainWindow &w, const QString &port, quint32 tick)
{
    platform::setFixedTick(tick);
    startOn(w, port);
    QVERIFY(w.elapsedTimer);
    w.elapsedTimer->stop();
}

// A window built while a pseudo-terminal is offered; the window goes first
// when the fixture ends, so its worker never sees the port vanish.
struct PtyWindow
{
    OfferedPty pty;
    MainWindow window;

    void start() { startOn(window, pty.slavePath()); }
};

// For initTestCase: the port box lists only the ports a test offers, and the
// reader's note on every frame it drops stays off the output (a test that
// sends hundreds of them only needs them dropped).
inline void prepareAcquisitionTests()
{
    setPortNameSource(noPorts);
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context,
                                         const QString &message) {
        if (type == QtDebugMsg && message.startsWith(QLatin1String("cksum error")))
            return;
        previous(type, context, message);
    });
}

// For cleanup: no port offered, the system's tick back.
inline void endAcquisitionTest()
{
    qunsetenv("PALVITRA_PORTS");
    platform::useSystemTick();
}
