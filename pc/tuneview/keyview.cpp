#include "keyview.h"

#include "decisionlanes.h"
#include "keyplot.h"

#include <qcustomplot.h>

#include <QVBoxLayout>

#include <algorithm>

namespace tuneview {

namespace {

const QPen ReferencePen(Qt::darkGray, 1.2, Qt::DashLine);
const QPen TriggerPen(QColor(214, 39, 40), 1.4, Qt::DashDotLine);

// The label just under its line: the reference's at the left, the
// trigger's at the right, so close levels keep their labels apart.
void placeLevel(const keyplot::Level &level, double at, const QString &label, bool right)
{
    level.line->point1->setCoords(0, at);
    level.line->point2->setCoords(1, at);
    level.label->position->setCoords(right ? 0.995 : 0.005, at);
    level.label->setPositionAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    level.label->setText(label);
    level.label->setBrush(QColor(255, 255, 255, 200));
}

} // namespace

KeyView::KeyView(QWidget *parent) : QWidget(parent), m_plot(new QCustomPlot(this))
{
    setObjectName(QStringLiteral("keyView"));
    m_plot->setObjectName(QStringLiteral("keyPlot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_lanes = new DecisionLanes(m_plot, this);
    m_config = tuning::TuneConfig::moduleDefaults();
    layoutKeys();
}

QString KeyView::channelName(const tuning::TuneConfig &config, int channel)
{
    return QStringLiteral("K%1 %2").arg(config.channelKey(channel)).arg(tuning::frequencyName(config.channelFrequency(channel)));
}

void KeyView::setConfig(const tuning::TuneConfig &config)
{
    const bool relayout = config.keys != m_config.keys || config.reliability != m_config.reliability
        || (!config.reliability && config.frequency != m_config.frequency);
    m_config = config;
    if (relayout)
        layoutKeys();
    else
        placeLevels();
    m_plot->replot();
}

void KeyView::layoutKeys()
{
    m_lanes->clearLanes();
    m_plot->clearItems();
    m_plot->clearGraphs();
    m_plot->plotLayout()->clear();
    m_rects.clear();
    m_graphs.clear();
    m_references.clear();
    m_triggers.clear();
    m_hidden.resize(m_config.valuesPerFrame());
    m_graphs.resize(m_config.valuesPerFrame());
    for (int k = 0; k < m_config.keys; ++k)
        addKey(k);
    placeLevels();
    m_frames = 0;
}

// The key's rect, its channels' graphs with a legend of their names, its
// levels and its lane.
void KeyView::addKey(int key)
{
    auto *rect = new QCPAxisRect(m_plot);
    m_plot->plotLayout()->addElement(key, 0, rect);
    rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    rect->setRangeZoom(Qt::Horizontal);
    rect->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("K%1").arg(key));
    connect(rect->axis(QCPAxis::atBottom), QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged), this,
            &KeyView::syncFrames);
    auto *legend = new QCPLegend;
    rect->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
    legend->setLayer(QStringLiteral("legend"));
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setBrush(QColor(255, 255, 255, 200));
    const std::vector<int> decision = m_config.decisionChannels(key);
    const auto decides = [&](int channel) {
        return std::find(decision.begin(), decision.end(), channel) != decision.end();
    };
    // The decision channels are added last, so they lie on top.
    std::vector<int> channels;
    for (int j = 0; j < (m_config.reliability ? 4 : 1); ++j)
        channels.push_back(m_config.reliability ? 4 * key + j : key);
    std::stable_partition(channels.begin(), channels.end(), [&](int c) { return !decides(c); });
    for (int channel : channels) {
        QCPGraph *g = m_plot->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        g->setPen(keyplot::channelPen(m_config.channelFrequency(channel), decides(channel)));
        g->setName(channelName(m_config, channel) + (decides(channel) ? QStringLiteral(" *") : QString()));
        g->setVisible(!m_hidden[channel]);
        g->removeFromLegend();
        g->addToLegend(legend);
        m_graphs[channel] = g;
    }
    m_references.append(keyplot::drawLevel(m_plot, rect, 0, ReferencePen, QString()));
    m_triggers.append(keyplot::drawLevel(m_plot, rect, 0, TriggerPen, QString()));
    m_rects.append(rect);
    m_lanes->setLane(key, rect);
}

// Reference at 0 and the trigger level at minus the key's difference (the
// module keeps 8 bits of it), labelled with the levels in counts.
void KeyView::placeLevels()
{
    for (int k = 0; k < m_rects.size(); ++k) {
        const int dif = m_config.differences[k] & 0xFF;
        QStringList refs;
        for (int channel : m_config.decisionChannels(k))
            refs << QStringLiteral("%1 %2").arg(tuning::frequencyName(m_config.channelFrequency(channel)))
                        .arg(m_config.references[m_config.channelFrequency(channel)]);
        placeLevel(m_references[k], 0, QStringLiteral("参考 (") + refs.join(QStringLiteral(", ")) + QLatin1Char(')'),
                   false);
        placeLevel(m_triggers[k], -dif, QStringLiteral("触发 = 参考 - %1").arg(dif), true);
    }
}

void KeyView::setData(const tuning::ValueStore &values, qint64 frames, bool replot)
{
    m_frames = qMin(frames, values.frames());
    const qint64 bucket = keyplot::bucketFor(m_frames, MaxPoints);
    for (int c = 0; c < m_graphs.size() && c < values.channels(); ++c) {
        QVector<double> keys, out;
        double lo = 0, hi = 0;
        keyplot::channelCurve(values, m_frames, c, m_config.references[m_config.channelFrequency(c)], bucket, &keys,
                              &out, &lo, &hi);
        m_graphs[c]->setData(keys, out, true);
    }
    if (replot)
        m_plot->replot();
}

void KeyView::setChannelVisible(int channel, bool visible)
{
    if (channel < 0 || channel >= m_hidden.size())
        return;
    m_hidden[channel] = !visible;
    m_graphs[channel]->setVisible(visible);
    m_plot->replot();
}

bool KeyView::channelVisible(int channel) const
{
    return channel >= 0 && channel < m_hidden.size() && !m_hidden[channel];
}

void KeyView::fit(bool replot)
{
    const int perKey = m_config.reliability ? 4 : 1;
    for (int k = 0; k < m_rects.size(); ++k) {
        QCPRange range;
        bool found = false;
        for (int j = 0; j < perKey; ++j) {
            QCPGraph *g = m_graphs[k * perKey + j];
            bool ok = false;
            const QCPRange r = g->getValueRange(ok);
            if (!g->visible() || !ok)
                continue;
            range = found ? QCPRange(qMin(range.lower, r.lower), qMax(range.upper, r.upper)) : r;
            found = true;
        }
        if (found) {
            const double margin = qMax(1.0, 0.08 * range.size());
            m_rects[k]->axis(QCPAxis::atLeft)->setRange(range.lower - margin, range.upper + margin);
        }
        m_rects[k]->axis(QCPAxis::atBottom)->setRange(0.5, double(qMax<qint64>(m_frames, 1)) + 0.5);
    }
    if (replot)
        m_plot->replot();
}

// The keys' rects show the same frames.
void KeyView::syncFrames(const QCPRange &range)
{
    for (QCPAxisRect *rect : m_rects)
        if (rect->axis(QCPAxis::atBottom)->range() != range)
            rect->axis(QCPAxis::atBottom)->setRange(range);
}

} // namespace tuneview
