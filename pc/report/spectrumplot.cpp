// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrumplot.h"

#include "keyplot.h"
#include "core/savefile.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Turns the noise spectrum of each key into log-scaled curves with marked peaks, either as a
// standalone picture or as a narrow column in a plot laid out elsewhere. Both routes end in
// drawSpectrum, which sets up one axis rect, draws the channels, derives the vertical range from
// what they held and then marks the peaks. It only adds graphs and items to the plot, so
// drawSpectrumPlots clears the plot before it starts, while addSpectrumColumn leaves the existing
// contents alone.
constexpr int kPlotHeight = 300; // pixels a key in the picture

QString title(const tuning::KeySpectrum &ks)
{
    // A bin width of zero or less means there is no spectrum, with the reason in ks.none. It is
    // tested before the peaks so that such a key is not reported as merely having no peak.
    if (ks.binHz <= 0)
        return QStringLiteral("key %1: no spectrum, %2").arg(ks.key).arg(ks.none);
    if (ks.peaks.empty())
        return QStringLiteral("key %1: no peak above the noise").arg(ks.key);
    return QStringLiteral("key %1: %2 %3").arg(ks.key).arg(ks.peaks.size()).arg(ks.peaks.size() == 1 ? "peak" : "peaks");
}

// A logarithmic counts axis over the hertz, named for the big picture or
// for the small column beside the key plots.
void setUpAxes(QCPAxis *x, QCPAxis *y, const tuning::KeySpectrum &ks, bool labels)
{
    y->setScaleType(QCPAxis::stLogarithmic);
    QSharedPointer<QCPAxisTickerLog> ticker(new QCPAxisTickerLog);
    ticker->setTickCount(3);
    y->setTicker(ticker);
    y->setNumberFormat(QStringLiteral("gb"));
    y->setLabel(labels ? QStringLiteral("counts") : QStringLiteral("K%1").arg(ks.key));
    x->setLabel(labels ? QStringLiteral("Hz  (") + title(ks) + QLatin1Char(')') : QStringLiteral("Hz"));
}

// The lowest and highest counts drawn, past the lowest bins.
struct CountRange {
    // These starting values let the first counted bin replace both. If no bin is counted, hi stays
    // 0, which drawSpectrum takes as the sign to use a fixed range.
    double lo = INFINITY;
    double hi = 0;
};

// A curve for each channel's spectrum.
CountRange drawChannels(QCustomPlot *plot, QCPAxis *x, QCPAxis *y, const tuning::KeySpectrum &ks)
{
    CountRange range;
    for (const tuning::ChannelSpectrum &cs : ks.channels) {
        QCPGraph *g = plot->addGraph(x, y);
        g->setPen(keyplot::channelPen(cs.frequency, true));
        g->setName(tuning::frequencyName(cs.frequency));
        // The report's legend names the key plots' channels.
        g->removeFromLegend();
        QVector<double> hz, counts;
        hz.reserve(int(cs.counts.size()));
        counts.reserve(int(cs.counts.size()));
        // Bin 0, the constant part at 0 Hz, is left out of the curve.
        for (size_t i = 1; i < cs.counts.size(); ++i) {
            // A logarithmic axis cannot show zero, so counts are raised to at least 0.0001.
            const double v = std::max(cs.counts[i], 1e-4);
            hz.append(double(i) * ks.binHz);
            counts.append(v);
            // Bins 1 to 3 are drawn but do not stretch the range, so a steep rise near 0 Hz cannot
            // flatten the rest of the curve.
            if (i >= 4) {
                range.lo = std::min(range.lo, v);
                range.hi = std::max(range.hi, v);
            }
        }
        // The true promises data already sorted by hertz, which holds because i only rises;
        // QCustomPlot then skips its own sort.
        g->setData(hz, counts, true);
    }
    return range;
}

// A mark over each peak, with its text in the big picture, its hertz in
// the small column.
void markPeaks(QCustomPlot *plot, QCPAxisRect *rect, const tuning::KeySpectrum &ks, bool labels)
{
    QCPAxis *x = rect->axis(QCPAxis::atBottom), *y = rect->axis(QCPAxis::atLeft);
    for (const tuning::SpectrumPeak &p : ks.peaks) {
        auto *mark = new QCPItemText(plot);
        mark->setClipAxisRect(rect);
        mark->setClipToAxisRect(true);
        // Ties the position to this rect's axes, so that the coordinates below are read as its
        // hertz and counts rather than those of the plot's default axes.
        mark->position->setAxes(x, y);
        mark->position->setAxisRect(rect);
        mark->position->setCoords(p.hz, p.counts);
        mark->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        mark->setColor(QColor(200, 30, 30));
        QFont font = plot->font();
        font.setPixelSize(labels ? 12 : 10);
        mark->setFont(font);
        const QString text = labels ? tuning::peakText(p, ks.rate)
                                          + QStringLiteral(", %1 counts").arg(p.counts, 0, 'f', p.counts < 10 ? 2 : 1)
                                    : QStringLiteral("%1 Hz").arg(p.hz, 0, 'f', 1);
        mark->setText(QStringLiteral("▼ ") + text);
        // Labels on the right half hang to the left of their mark.
        if (labels && p.hz > ks.rate / 4) {
            // The axis ends at rate / 2, so rate / 4 is its middle: at a rate of 200, a peak at 60
            // Hz is past 50 and its text runs leftward. The triangle moves to the text's end to
            // stay by the peak.
            mark->setPositionAlignment(Qt::AlignRight | Qt::AlignBottom);
            mark->setText(text + QStringLiteral(" ▼"));
        } else if (labels) {
            mark->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        }
    }
}

} // namespace

void drawSpectrum(QCustomPlot *plot, QCPAxisRect *rect, const tuning::KeySpectrum &ks, bool labels)
{
    QCPAxis *x = rect->axis(QCPAxis::atBottom), *y = rect->axis(QCPAxis::atLeft);
    setUpAxes(x, y, ks, labels);
    // The range found here sets the vertical axis below. With lo 2, floor 10 and hi 20, the bottom
    // is min(max(2, 0.5), 0.8) = 0.8 and the top 80, exactly two decades.
    const CountRange range = drawChannels(plot, x, y, ks);
    x->setRange(0, ks.rate / 2);
    // Two decades at least: within fewer the logarithmic ticks leave the
    // powers of ten.
    if (range.hi > 0)
        y->setRange(std::min(std::max(range.lo, ks.floor / 20), range.hi / 25), range.hi * 4);
    else
        y->setRange(0.01, 10);
    markPeaks(plot, rect, ks, labels);
}

int drawSpectrumPlots(QCustomPlot *plot, const QString &name, const std::vector<tuning::KeySpectrum> &spectra,
                      const QString &rate, int key, int width)
{
    // Clearing the layout removes the axis rects but not the graphs and items drawn on them, so
    // those are cleared separately.
    plot->plotLayout()->clear();
    plot->clearGraphs();
    plot->clearItems();
    auto *head = new QCPTextElement(plot,
                                    QStringLiteral("%1: noise spectrum of each key's decision channels over the "
                                                   "frames away from its touches, %2")
                                        .arg(QFileInfo(name).fileName(), rate),
                                    QFont(QStringLiteral("sans"), 12, QFont::Bold));
    plot->plotLayout()->addElement(0, 0, head);
    int row = 1;
    for (const tuning::KeySpectrum &ks : spectra) {
        if (key >= 0 && ks.key != key)
            continue;
        auto *rect = new QCPAxisRect(plot);
        plot->plotLayout()->addElement(row++, 0, rect);
        drawSpectrum(plot, rect, ks, true);
    }
    // Row 0 is the title, so row - 1 is the number of keys drawn: three keys give 40 + 900 = 940
    // pixels, and a key that matches none gives 40.
    const int height = 40 + kPlotHeight * (row - 1);
    plot->setViewport(QRect(0, 0, width, height));
    return height;
}

Result<QString> writeSpectrumPicture(const QString &name, const std::vector<tuning::KeySpectrum> &spectra,
                                     const QString &rate, int key, int width, const QString &png)
{
    QCustomPlot plot;
    const int height = drawSpectrumPlots(&plot, name, spectra, rate, key, width);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter's scope ends before the image is encoded, so painting is finished by then.
        QCPPainter painter(&image);
        plot.toPainter(&painter, width, height);
    }
    // The PNG is encoded in memory first, so a failed encoding returns before anything is written
    // to the target.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return Result<QString>::failure(png + QStringLiteral(": cannot draw the picture"));
    return savefile::save(png, bytes);
}

void addSpectrumColumn(QCustomPlot *plot, const std::vector<tuning::KeySpectrum> &spectra, int firstRow, int column)
{
    // Spectrum k goes to row firstRow + k, so the spectra must come in the same order as the key
    // plots they stand beside.
    for (size_t k = 0; k < spectra.size(); ++k) {
        auto *rect = new QCPAxisRect(plot);
        plot->plotLayout()->addElement(firstRow + int(k), column, rect);
        drawSpectrum(plot, rect, spectra[k], false);
    }
    // Built after the rects are added, because QCustomPlot wants one factor for each existing
    // column. With two columns the spectrum gets about a fifth of the width.
    QList<double> stretch;
    for (int c = 0; c < plot->plotLayout()->columnCount(); ++c)
        stretch << (c == column ? 1.0 : 4.0);
    plot->plotLayout()->setColumnStretchFactors(stretch);
}

} // namespace report
