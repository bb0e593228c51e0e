// SPDX-License-Identifier: GPL-3.0-or-later
#include "limitsview.h"

#include "display/retexts.h"
#include "tuning/boardstext.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tuneview {

namespace {

// Both shades colour the verdict line as well as the Result cells, so a board and its single
// checks read alike.
const QColor PassColour(0xc8, 0xe6, 0xc9);
const QColor FailColour(0xff, 0xcd, 0xd2);

// Rounds to two decimals, then drops what carries nothing: 47.00 becomes "47", 12.50 becomes
// "12.5", and NaN, a value that isn't there, becomes "-".
QString cell(double v)
{
    if (std::isnan(v))
        return QStringLiteral("-");
    QString t = QString::number(v, 'f', 2);
    // The text still holds its decimal point here, which stops the loop: 100.00 is cut to "100."
    // and keeps the zeros of its whole part.
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

// "≥ 47", "≤ 12", "-3…13".
QString range(const tuning::LimitCheck &c)
{
    // A NaN bound means that side is open, so only the other one is written.
    if (std::isnan(c.min))
        return QStringLiteral("≤ ") + cell(c.max);
    if (std::isnan(c.max))
        return QStringLiteral("≥ ") + cell(c.min);
    return cell(c.min) + QStringLiteral("…") + cell(c.max);
}

// The frequency counts only with reliability off, while all four references count either way.
// Differences are compared for a's keys alone, and the loop runs even when the key counts differ,
// so both arrays must hold that many entries.
bool sameConfig(const tuning::TuneConfig &a, const tuning::TuneConfig &b)
{
    bool same = a.reliability == b.reliability && a.keys == b.keys && a.debounce == b.debounce
                && (a.reliability || a.frequency == b.frequency);
    for (int f = 0; f < 4; ++f)
        same = same && a.references[f] == b.references[f];
    for (int k = 0; k < a.keys; ++k)
        same = same && a.differences[k] == b.differences[k];
    return same;
}

} // namespace

// The label and table are created without a parent; adding them to the layout of this widget makes
// it their owner.
LimitsView::LimitsView(QWidget *parent) : QWidget(parent), m_summary(new QLabel), m_table(new QTableWidget)
{
    setObjectName(QStringLiteral("widgetLimits"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_summary->setObjectName(QStringLiteral("labelLimitsVerdict"));
    m_summary->setWordWrap(true);
    column->addWidget(m_summary);
    m_table->setObjectName(QStringLiteral("tableLimits"));
    m_table->setColumnCount(Columns);
    retexts::follow(m_table, [this] {
        m_table->setHorizontalHeaderLabels({tr("键"), tr("限值"), tr("范围"), tr("测量"), tr("结果")});
        m_table->setToolTip(tr("限值 Limits: per key each limit of the limits file, its bounds, the measured value "
                               "and PASS or FAIL, as palvitra-cli verify --limits checks a board"));
    });
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    column->addWidget(m_table, 1);
    // Stays out of sight until setLimits has something to show.
    hide();
}

// Parses into a local, so every early return leaves the limits, table and verdict as they were.
QString LimitsView::loadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return tr("不能读取限值文件 %1：%2").arg(path, f.errorString());
    tuning::Limits limits;
    // At most 1 MiB (1 << 20 bytes) of the file is read and parsed.
    if (const auto read = tuning::readLimits(f.read(1 << 20), path, &limits); !read)
        return tr("不能读取限值文件：%1").arg(read.reason());
    setLimits(limits, path);
    return tr("已读取限值文件 %1").arg(path);
}

// Clears m_judged because the old verdict was reached against other limits: m_verdict itself
// stays, but reportLines gives nothing until setFigures has run again.
void LimitsView::setLimits(const tuning::Limits &limits, const QString &file)
{
    m_limits = limits;
    m_file = file;
    m_loaded = true;
    m_judged = false;
    m_table->setRowCount(0);
    m_summary->setText(tr("限值 %1：等待数据").arg(QFileInfo(file).fileName()));
    show();
}

// Without limits or analysed keys nothing changes, so an earlier verdict stays on show. The flag
// whole only picks the wording for the span judged, not how it is judged.
void LimitsView::setFigures(const tuning::Analysis &analysis, bool whole)
{
    if (!m_loaded || analysis.keys.empty())
        return;
    m_verdict = tuning::checkLimits(analysis, m_limits);
    m_judged = true;
    int rows = 0;
    for (const tuning::KeyVerdict &kv : m_verdict.keys)
        rows += int(kv.checks.size());
    // The rows must exist before setRow fills them, since setItem does not add any.
    m_table->setRowCount(rows);
    // The failing checks first, in key order, so they are in sight without
    // scrolling; then the passing ones.
    int row = 0;
    // Two passes over the same checks: if key 0 has a pass and a fail and key 1 a fail, the rows
    // are key 0's fail, key 1's fail, key 0's pass.
    for (const bool passing : {false, true})
        for (const tuning::KeyVerdict &kv : m_verdict.keys)
            for (const tuning::LimitCheck &c : kv.checks)
                if (c.pass == passing)
                    setRow(row++, kv.key, c);
    QString text = tr("限值 %1：%2（%3）")
                       .arg(QFileInfo(m_file).fileName(),
                            m_verdict.pass() ? QStringLiteral("PASS") : QStringLiteral("FAIL"),
                            whole ? tr("整段数据") : tr("最近 10 秒"));
    // A differing configuration is only mentioned; PASS or FAIL stands as computed.
    if (!sameConfig(analysis.config, m_limits.config))
        text += tr("；参数与限值文件的配置不同");
    m_summary->setText(text);
    m_summary->setStyleSheet(QStringLiteral("QLabel { background: %1; }")
                                 .arg((m_verdict.pass() ? PassColour : FailColour).name()));
}

// The figures table's words for the checks.
QString LimitsView::title(const QString &name)
{
    if (name == QLatin1String("replay"))
        return tr("回放");
    if (name == QLatin1String("signal"))
        return tr("信号");
    if (name == QLatin1String("noise_p2p"))
        return tr("p-p");
    if (name == QLatin1String("snr"))
        return tr("SNR");
    if (name == QLatin1String("rest"))
        return tr("静止");
    if (name == QLatin1String("quiet_margin"))
        return tr("静裕");
    if (name == QLatin1String("touch_margin"))
        return tr("触裕");
    if (name == QLatin1String("hold"))
        return tr("保持");
    return name;
}

// The texts in cells must keep the order of the Column enum, as col indexes both. The table owns
// each item and deletes the one it replaces.
void LimitsView::setRow(int row, int key, const tuning::LimitCheck &c)
{
    const QStringList cells{QString::number(key), title(c.name), range(c), cell(c.value),
                            c.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL")};
    for (int col = 0; col < Columns; ++col) {
        auto *item = new QTableWidgetItem(cells[col]);
        if (col == Limit) {
            // The shown title is translated, so the check's own name is kept beside it for
            // lookups.
            item->setData(Qt::UserRole, c.name);
            item->setToolTip(tuning::checkTitle(c.name));
        }
        if (col >= Range)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (col == Result)
            item->setBackground(c.pass ? PassColour : FailColour);
        m_table->setItem(row, col, item);
    }
}

// Needs both flags: limits may be loaded while no figures have been judged against them yet.
QStringList LimitsView::reportLines() const
{
    if (!m_loaded || !m_judged)
        return {};
    return tuning::verdictReport(m_verdict, QFileInfo(m_file).fileName());
}

} // namespace tuneview
