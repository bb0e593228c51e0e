// The window without the module's host build: today's view alone, every
// tuning call a no-op.
#include "tuningbench.h"

#include <QMainWindow>

// Both layouts are left unnamed and unused, so nothing is added to the window, and the decision,
// figures, key view and timer pointers stay null. The window is the QObject parent and deletes
// this object with itself.
TuningBench::TuningBench(QMainWindow *window, QCustomPlot *plain, QLayout *, QLayout *, LogPane *log)
    : QObject(window), m_window(window), m_plain(plain), m_log(log), m_decision(nullptr), m_figures(nullptr),
      m_keyView(nullptr), m_tick(nullptr)
{
}
TuningBench::~TuningBench() = default;
void TuningBench::start(const QString &) {}
void TuningBench::stop() {}
void TuningBench::reset() {}
void TuningBench::addFrame(const QByteArray &, const QString &, int) {}
void TuningBench::loadBegins(const QString &) {}
void TuningBench::loadFinished() {}
void TuningBench::followChannelBoxes(const QVector<QCheckBox *> &, int) {}
void TuningBench::setChannelVisible(int, bool) {}
// The same answer TuningDock::fit() gives while its key view is off.
bool TuningBench::fit() { return false; }
void TuningBench::showKeyView(bool) {}
bool TuningBench::keyViewShown() const { return false; }
void TuningBench::goToFrame(qint64) {}
