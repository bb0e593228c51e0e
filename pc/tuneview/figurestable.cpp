#include "figurestable.h"

#include <QHeaderView>

#include <cmath>

namespace tuneview {

namespace {

QString number(double v, int decimals = 1)
{
    return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("-");
}

const char *const Headers[FiguresTable::Columns][2] = {
    {"键", "按键（判定通道中最紧的一个）"},
    {"基线", "静默帧的中位数"},
    {"噪声 sd", "静默帧的标准差"},
    {"噪声 p-p", "静默帧的峰峰值"},
    {"信号", "基线减去触摸帧的中位数"},
    {"SNR", "信号 / 噪声峰峰值；低于 5 标红"},
    {"静默裕量", "最低静默值减触发电平（计数）"},
    {"触摸裕量", "触发电平减触摸中的最高值（计数）"},
    {"建议差值", "经回放检验的建议触摸差值，或无建议的原因"},
};

} // namespace

FiguresTable::FiguresTable(QWidget *parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("tableFigures"));
    setColumnCount(Columns);
    for (int c = 0; c < Columns; ++c) {
        auto *item = new QTableWidgetItem(QString::fromUtf8(Headers[c][0]));
        item->setToolTip(QString::fromUtf8(Headers[c][1]));
        setHorizontalHeaderItem(c, item);
    }
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    setToolTip(QStringLiteral("每个按键的噪声、信号与裕量：采集中为最近 10 秒，停止或加载后为整个捕获"));
}

tuning::KeyChannelStats FiguresTable::tightest(const tuning::KeyStats &key)
{
    tuning::KeyChannelStats out;
    bool found = false;
    double quiet = INFINITY, touch = INFINITY;
    for (const tuning::KeyChannelStats &cs : key.channels) {
        if (!cs.decision)
            continue;
        if (!found || (std::isfinite(cs.snr) && !(cs.snr >= out.snr)))
            out = cs;
        found = true;
        quiet = std::fmin(quiet, cs.quietMargin);
        touch = std::fmin(touch, cs.touchMargin);
    }
    out.quietMargin = std::isfinite(quiet) ? quiet : NAN;
    out.touchMargin = std::isfinite(touch) ? touch : NAN;
    return out;
}

void FiguresTable::setFigures(const tuning::Analysis &a, bool whole)
{
    setRowCount(int(a.keys.size()));
    m_marked.fill(false, int(a.keys.size()));
    for (int row = 0; row < int(a.keys.size()); ++row)
        setRow(row, a.keys[size_t(row)]);
    horizontalHeaderItem(Suggested)->setText(whole ? QStringLiteral("建议差值") : QStringLiteral("建议差值（停止后）"));
}

void FiguresTable::setRow(int row, const tuning::KeyStats &key)
{
    const tuning::KeyChannelStats cs = tightest(key);
    QString suggested = key.hasSuggestion ? QString::number(key.suggested) : key.noSuggestion;
    if (!key.hasSuggestion && suggested.isEmpty())
        suggested = QStringLiteral("-");
    const QString cells[Columns] = {QStringLiteral("K%1").arg(key.key), number(cs.baseline), number(cs.noiseSd, 2),
                                    cs.noiseP2p >= 0 ? QString::number(cs.noiseP2p) : QStringLiteral("-"),
                                    number(cs.signal), number(cs.snr), number(cs.quietMargin, 0),
                                    number(cs.touchMargin, 0), suggested};
    // Only a figure that is there and too low marks the key.
    const bool marked = (std::isfinite(cs.snr) && cs.snr < MinSnr) || (std::isfinite(cs.signal) && cs.signal < MinSignal);
    m_marked[row] = marked;
    for (int c = 0; c < Columns; ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        if (c == Suggested)
            item->setToolTip(suggested);
        if (marked) {
            item->setBackground(QColor(255, 205, 205));
            item->setToolTip(QStringLiteral("SNR 低于 5 或信号低于 50 计数"));
        }
        setItem(row, c, item);
    }
}

bool FiguresTable::isMarked(int key) const
{
    return m_marked.value(key);
}

} // namespace tuneview
