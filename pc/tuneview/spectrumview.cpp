// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrumview.h"

#include "report/spectrumplot.h"
#include "display/retexts.h"
#include "tuning/spectrumtext.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tuneview {

// Shows noise spectra as a column of plots, one row a key, with a text line or more for each key
// below them in the same scroll area. Both clear() and setSpectra() empty the plot before filling
// in the new state, then ask replotShown() to paint; a plot that is hidden at that moment keeps
// its new contents and is painted by showEvent().
SpectrumView::SpectrumView(QWidget *parent) : QWidget(parent), m_plot(new QCustomPlot), m_what(new QLabel), m_peaks(new QLabel)
{
    setObjectName(QStringLiteral("spectrumView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_what->setWordWrap(true);
    m_what->setObjectName(QStringLiteral("labelSpectrumWhat"));
    column->addWidget(m_what);
    // The widgets are made without a parent: the layouts and the scroll area take them over, so
    // none is deleted by hand.
    auto *inside = new QWidget;
    auto *stack = new QVBoxLayout(inside);
    stack->setContentsMargins(0, 0, 0, 0);
    m_plot->setObjectName(QStringLiteral("plotSpectrum"));
    retexts::follow(m_plot, [this] {
        m_plot->setToolTip(tr("频谱 Spectrum: each key's noise away from its own touches (decision channels, logarithmic "
                              "amplitude in counts); marked peaks stand 5× above the noise, with the mains hum they are"));
    });
    stack->addWidget(m_plot);
    m_peaks->setWordWrap(true);
    m_peaks->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_peaks->setObjectName(QStringLiteral("labelSpectrumPeaks"));
    stack->addWidget(m_peaks);
    stack->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inside);
    column->addWidget(scroll, 1);
    clear();
}

void SpectrumView::clear()
{
    // This removes the plot's default axis rect as well, so its xAxis and yAxis are null from here
    // on; drawing must use the rects setSpectra() adds.
    m_plot->plotLayout()->clear();
    m_plot->clearGraphs();
    m_plot->clearItems();
    m_plot->setMinimumHeight(kKeyHeight);
    replotShown();
    m_what->setText(tr("频谱: no frames yet"));
    m_peaks->clear();
}

void SpectrumView::setSpectra(const std::vector<tuning::KeySpectrum> &spectra, bool whole)
{
    m_plot->plotLayout()->clear();
    m_plot->clearGraphs();
    m_plot->clearItems();
    QStringList lines;
    int row = 0;
    for (const tuning::KeySpectrum &ks : spectra) {
        auto *rect = new QCPAxisRect(m_plot);
        m_plot->plotLayout()->addElement(row++, 0, rect);
        report::drawSpectrum(m_plot, rect, ks, false);
        QString line = QStringLiteral("key %1: ").arg(ks.key);
        // A bin width of zero or less means the key has no spectrum, and the reason in none stands
        // in place of its peaks.
        if (ks.binHz <= 0)
            line += ks.none;
        else if (ks.peaks.empty())
            line += QStringLiteral("no peak above the noise");
        else
            for (const tuning::SpectrumPeak &p : ks.peaks)
                line += QStringLiteral("\n  ") + tuning::peakLine(p, ks.rate);
        lines << line;
    }
    // The height grows with the keys, so the scroll area scrolls instead of squeezing the rows:
    // three keys ask for 390 pixels. With no spectra one key's height is kept.
    m_plot->setMinimumHeight(kKeyHeight * std::max(row, 1));
    replotShown();
    const double rate = spectra.empty() ? 0 : spectra.front().rate;
    m_what->setText(whole ? tr("频谱 of the whole capture, %1 frames/s").arg(rate, 0, 'g', 4)
                          : tr("频谱 of the last seconds, %1 frames/s").arg(rate, 0, 'g', 4));
    m_peaks->setText(lines.join(QLatin1Char('\n')));
}

// A plot on a tab not shown has no size to paint into: it is drawn when
// its tab comes up.
void SpectrumView::replotShown()
{
    // A queued replot runs once control is back in the event loop, so several requests before that
    // paint only once.
    if (m_plot->isVisible())
        m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void SpectrumView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

QString SpectrumView::peaksText() const
{
    return m_peaks->text();
}

} // namespace tuneview
