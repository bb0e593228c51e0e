// SPDX-License-Identifier: GPL-3.0-or-later
// The window without the module's host build: today's view alone, every
// tuning call a no-op.
#include "tuningdock.h"

#include <QMainWindow>

// Only stores what it is given and leaves the other pointers null: no timer or key view is made,
// and both layouts stay as they came. As the QObject parent, window owns the dock and deletes it.
TuningDock::TuningDock(QMainWindow *window, QCustomPlot *plain, QLayout *, QLayout *, LogPane *log)
    : QObject(window), m_window(window), m_plain(plain), m_log(log), m_decision(nullptr), m_figures(nullptr),
      m_keyView(nullptr), m_tick(nullptr)
{
}
TuningDock::~TuningDock() = default;
void TuningDock::start(const QString &) {}
void TuningDock::captureSaved(const QString &) {}
void TuningDock::stop() {}
void TuningDock::reset() {}
void TuningDock::addFrame(const QByteArray &, const QString &, int) {}
void TuningDock::loadBegins(const QString &) {}
void TuningDock::loadFinished() {}
void TuningDock::followChannelBoxes(const QVector<QCheckBox *> &, int) {}
void TuningDock::setChannelVisible(int, bool) {}
// False because nothing was fitted, the same answer TuningWiring gives while its key view is
// hidden.
bool TuningDock::fit() { return false; }
void TuningDock::showKeyView(bool) {}
// Stays false even after showKeyView(true), which keeps no state here.
bool TuningDock::keyViewShown() const { return false; }
void TuningDock::goToFrame(qint64) {}
