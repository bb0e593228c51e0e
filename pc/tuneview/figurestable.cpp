// SPDX-License-Identifier: GPL-3.0-or-later
#include "figurestable.h"

#include "display/retexts.h"

#include <QCoreApplication>
#include <QHeaderView>

#include <cmath>

namespace tuneview {

namespace {

QString number(double v, int decimals = 1)
{
    // Infinity and NaN, which mark a figure that could not be computed, both show as "-".
    return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("-");
}

// The table's texts, in one place. Headers are short so the nine columns
// fit the side panel; each header's tooltip names it in full, Chinese and
// English.
namespace Text {
// Indexed by Column, so the rows must keep the enum's order. The first text is the header, the
// second its tooltip.
const char *const Headers[FiguresTable::Columns][2] = {
    {QT_TRANSLATE_NOOP("FiguresTable", "键"), QT_TRANSLATE_NOOP("FiguresTable", "键 Key: the key (its tightest decision channel)")},
    {QT_TRANSLATE_NOOP("FiguresTable", "基线"), QT_TRANSLATE_NOOP("FiguresTable", "基线 Baseline: median of the quiet frames")},
    {QT_TRANSLATE_NOOP("FiguresTable", "sd"), QT_TRANSLATE_NOOP("FiguresTable", "噪声 sd Noise sd: standard deviation of the quiet frames")},
    {QT_TRANSLATE_NOOP("FiguresTable", "p-p"), QT_TRANSLATE_NOOP("FiguresTable", "噪声 p-p Noise peak-to-peak of the quiet frames")},
    {QT_TRANSLATE_NOOP("FiguresTable", "信号"), QT_TRANSLATE_NOOP("FiguresTable", "信号 Signal: baseline minus the median of the touch frames")},
    {QT_TRANSLATE_NOOP("FiguresTable", "SNR"), QT_TRANSLATE_NOOP("FiguresTable", "SNR: signal / noise peak-to-peak; below 5 marked red")},
    {QT_TRANSLATE_NOOP("FiguresTable", "静裕"), QT_TRANSLATE_NOOP("FiguresTable", "静默裕量 Quiet margin: lowest quiet value minus the trigger level (counts)")},
    {QT_TRANSLATE_NOOP("FiguresTable", "触裕"), QT_TRANSLATE_NOOP("FiguresTable", "触摸裕量 Touch margin: trigger level minus the highest touch value (counts)")},
    {QT_TRANSLATE_NOOP("FiguresTable", "建议"), QT_TRANSLATE_NOOP("FiguresTable", "建议差值 Suggested difference: checked by replay, or why there is none")},
};
const char *const kSuggestedLive = QT_TRANSLATE_NOOP("FiguresTable", "建议*");
const char *const kSuggestedLiveTip = QT_TRANSLATE_NOOP("FiguresTable", "建议差值 Suggested difference: given after Stop or a load");
const char *const kMarked = QT_TRANSLATE_NOOP("FiguresTable", "SNR 低于 5 或信号低于 50 计数");
const char *const kTableTip = QT_TRANSLATE_NOOP("FiguresTable", "数据 Figures: noise, signal and margins per key, of the last 10 s while "
                                        "capturing, of the whole capture after Stop or a load");
QString shown(const char *text)
{
    // Translated at each call, not once at start, so the same literals serve after a change of
    // language. The context must match the one in QT_TRANSLATE_NOOP.
    return QCoreApplication::translate("FiguresTable", text);
}
} // namespace Text

} // namespace

FiguresTable::FiguresTable(QWidget *parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("tableFigures"));
    setColumnCount(Columns);
    for (int c = 0; c < Columns; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    // Each figure column as wide as its widest text, the suggestion (a
    // number, or a reason shown whole in its tooltip) takes the rest.
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call above, which sets the mode of all columns and would undo this one.
    horizontalHeader()->setSectionResizeMode(Suggested, QHeaderView::Stretch);
    horizontalHeader()->setMinimumSectionSize(8);
    // A little smaller than the window's text, cells padded by a pixel or
    // two: the nine columns fit the side panel's width.
    QFont compact = font();
    // pointSizeF() is -1 for a font given in pixels; that one is scaled by its pixel size instead,
    // to no less than 8.
    if (compact.pointSizeF() > 0)
        compact.setPointSizeF(compact.pointSizeF() * 0.85);
    else
        compact.setPixelSize(qMax(8, compact.pixelSize() * 85 / 100));
    setFont(compact);
    horizontalHeader()->setFont(compact);
    setStyleSheet(QStringLiteral("QHeaderView::section { padding: 0px 1px; }"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    // Writes through horizontalHeaderItem(), which is null for a column without an item, so the
    // empty items above have to be there first.
    retexts::follow(this, [this] {
        for (int c = 0; c < Columns; ++c) {
            const bool live = c == Suggested && !m_whole;
            horizontalHeaderItem(c)->setText(Text::shown(live ? Text::kSuggestedLive : Text::Headers[c][0]));
            horizontalHeaderItem(c)->setToolTip(Text::shown(live ? Text::kSuggestedLiveTip : Text::Headers[c][1]));
        }
        setToolTip(Text::shown(Text::kTableTip));
    });
}

// Picks one channel for the baseline, noise, signal and SNR, then puts the lowest margins of all
// decision channels over its own. The margins in a row can thus come from another channel than its
// SNR.
tuning::KeyChannelStats FiguresTable::tightest(const tuning::KeyStats &key)
{
    tuning::KeyChannelStats out;
    bool found = false;
    double quiet = INFINITY, touch = INFINITY;
    for (const tuning::KeyChannelStats &cs : key.channels) {
        if (!cs.decision)
            continue;
        // The first decision channel is taken whatever its SNR. The negated comparison is also
        // true when out.snr is NaN, so a finite SNR replaces it: NaN, 8, 6 picks NaN, then 8, then
        // 6.
        if (!found || (std::isfinite(cs.snr) && !(cs.snr >= out.snr)))
            out = cs;
        found = true;
        // fmin passes over a NaN when the other value is a number, so a channel without a margin
        // does not hide another's.
        quiet = std::fmin(quiet, cs.quietMargin);
        touch = std::fmin(touch, cs.touchMargin);
    }
    // Still infinite means that no channel gave a margin; NaN makes the cell "-".
    out.quietMargin = std::isfinite(quiet) ? quiet : NAN;
    out.touchMargin = std::isfinite(touch) ? touch : NAN;
    return out;
}

void FiguresTable::setFigures(const tuning::Analysis &a, bool whole)
{
    setRowCount(int(a.keys.size()));
    // Sized before the loop, as setRow() writes into m_marked by row.
    m_marked.fill(false, int(a.keys.size()));
    for (int row = 0; row < int(a.keys.size()); ++row)
        setRow(row, a.keys[size_t(row)]);
    // Kept for the constructor's retext handler, which picks the suggestion's header by it and
    // must arrive at the same text as the two lines below.
    m_whole = whole;
    horizontalHeaderItem(Suggested)->setText(Text::shown(whole ? Text::Headers[Suggested][0] : Text::kSuggestedLive));
    horizontalHeaderItem(Suggested)->setToolTip(Text::shown(whole ? Text::Headers[Suggested][1] : Text::kSuggestedLiveTip));
}

void FiguresTable::setRow(int row, const tuning::KeyStats &key)
{
    const tuning::KeyChannelStats cs = tightest(key);
    QString suggested = key.hasSuggestion ? QString::number(key.suggested) : key.noSuggestion;
    if (!key.hasSuggestion && suggested.isEmpty())
        suggested = QStringLiteral("-");
    // In the order of Column, since the loop below uses the index as the column.
    const QString cells[Columns] = {QStringLiteral("K%1").arg(key.key), number(cs.baseline, 0), number(cs.noiseSd, 1),
                                    cs.noiseP2p >= 0 ? QString::number(cs.noiseP2p) : QStringLiteral("-"),
                                    number(cs.signal, 0), number(cs.snr), number(cs.quietMargin, 0),
                                    number(cs.touchMargin, 0), suggested};
    // Only a figure that is there and too low marks the key.
    const bool marked = (std::isfinite(cs.snr) && cs.snr < kMinSnr) || (std::isfinite(cs.signal) && cs.signal < kMinSignal);
    // The limits are compared with the unrounded figures: an SNR of 4.96 shows as "5.0" and is
    // still marked, while exactly 5 is not. A figure shown as "-" marks nothing.
    m_marked[row] = marked;
    for (int c = 0; c < Columns; ++c) {
        // A new item for each cell at each update: setItem() hands it to the table, which deletes
        // the one it replaces.
        auto *item = new QTableWidgetItem(cells[c]);
        // The reason a key has no suggestion and the mark both belong in
        // the tooltip, neither over the other.
        QStringList tip;
        // The column may cut a long reason short, so its tooltip repeats the text whole.
        if (c == Suggested)
            tip << suggested;
        if (marked) {
            item->setBackground(QColor(255, 205, 205));
            tip << Text::shown(Text::kMarked);
        }
        item->setToolTip(tip.join(QLatin1Char('\n')));
        setItem(row, c, item);
    }
}

bool FiguresTable::isMarked(int key) const
{
    // m_marked is filled by row, so key counts as the position in the analysis's keys. value()
    // gives false outside it, as before the first setFigures().
    return m_marked.value(key);
}

} // namespace tuneview
