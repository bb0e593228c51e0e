// SPDX-License-Identifier: GPL-3.0-or-later
// The window without the module's host build: today's view alone, every
// tuning call a no-op.
#include "tuningwiring.h"

#include <QMainWindow>

// Gives the window the same calls to make with no tuning behind them. The constructor stores the
// window, plot and log pointers and adds nothing to either layout. decision(), keyView(), panel()
// and marks() return null here, so callers must test them before use.
TuningWiring::TuningWiring(QMainWindow *window, QCustomPlot *plain, QLayout *, QLayout *, LogPane *log)
    : QObject(window), m_window(window), m_plain(plain), m_log(log), m_decision(nullptr), m_figures(nullptr),
      m_keyView(nullptr), m_tick(nullptr)
{
}
TuningWiring::~TuningWiring() = default;
void TuningWiring::start(const QString &) {}
void TuningWiring::captureSaved(const QString &) {}
void TuningWiring::stop() {}
void TuningWiring::reset() {}
void TuningWiring::addFrame(const QByteArray &, const QString &, int) {}
void TuningWiring::loadBegins(const QString &) {}
void TuningWiring::loadLinesRead() {}
void TuningWiring::loadFinished() {}
void TuningWiring::readSeries(const QMap<int, QList<quint16>> *) {}
void TuningWiring::followChannelBoxes(const QVector<QCheckBox *> &, int) {}
void TuningWiring::setChannelVisible(int, bool) {}
// False tells the caller that no key view took the fit, leaving today's plot for it to fit.
bool TuningWiring::fit() { return false; }
void TuningWiring::showKeyView(bool) {}
bool TuningWiring::keyViewShown() const { return false; }
void TuningWiring::goToFrame(qint64) {}
