// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the live benchmarks share: the frames they feed, a window in its
// state after Reset with the key view on, and resident memory read from /proc.

#include "debugframes.h"
#include "mainwindow.h"
#include "tuningwiring.h"
#include "tuneview/tuningpanel.h"

#include <QByteArray>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QVector>

#include <cmath>
#include <unistd.h>

namespace livewindow {

// Frame n of a slow wave per channel with a little noise: the same n always
// gives the same frame.
inline QByteArray frameOf(int channels, int n)
{
    return debugframes::generateFrame(channels, [n](int k) {
        return 20000 + 300 * k + int(2000 * std::sin(0.01 * n + k)) + (n * 7919 + k * 104729) % 97;
    });
}

// Frames made up front, so feeding them costs the benchmark little.
inline QVector<QByteArray> framesOf(int channels, int count = 4096)
{
    QVector<QByteArray> frames;
    frames.reserve(count);
    for (int n = 0; n < count; ++n)
        frames.append(frameOf(channels, n));
    return frames;
}

// Shows the window and resets it, as an operator's first Start would find it,
// tuning: the module decides every frame; with the key view on (the default)
// its lanes, lamps and events are drawn beside the plot's own work, without it
// today's plot is drawn and the decision runs unseen.
inline void showReset(MainWindow &w, bool keyView = true)
{
    w.show();
    QCoreApplication::processEvents();
    // The module's own parameters, whatever the user's settings remember.
    TuningWiring *tuning = w.findChild<TuningWiring *>();
    tuning->panel()->setConfig(tuning::TuneConfig::moduleDefaults());
    w.on_pushButtonReset_clicked();
    if (QCheckBox *keys = w.findChild<QCheckBox *>(QStringLiteral("checkBoxKeyView")))
        keys->setChecked(keyView);
    // What Start does for tuning: lamps, and the last seconds' figures.
    tuning->start(QString());
    QCoreApplication::processEvents();
}

// Resident memory of a process ("self" for this one), 0 when unknown.
inline long residentBytes(const QString &pid = QStringLiteral("self"))
{
    QFile f(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

} // namespace livewindow
