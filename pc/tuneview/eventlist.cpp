// SPDX-License-Identifier: GPL-3.0-or-later
#include "eventlist.h"

#include <algorithm>

#include "tuning/checktext.h"
#include "livedecision.h"
#include "core/savefile.h"
#include "core/stamp.h"
#include "display/retexts.h"

#include <QColor>
#include <QCoreApplication>
#include <QHeaderView>
#include <QStyle>

namespace tuneview {

namespace {

// The list's texts, in one place.
namespace Text {
constexpr int kColumns = 4;
// The order here fixes the column numbers used as plain literals below: 0 frame, 1 time, 2
// TouchResult, 3 check. QT_TRANSLATE_NOOP just marks a string; it is translated in the "EventList"
// context when it is shown.
const char *const kHeaders[kColumns] = {QT_TRANSLATE_NOOP("EventList", "帧"), QT_TRANSLATE_NOOP("EventList", "时间"), QT_TRANSLATE_NOOP("EventList", "TouchResult"),
                                  QT_TRANSLATE_NOOP("EventList", "校验")};
const char *const kHeaderTips[kColumns] = {
    QT_TRANSLATE_NOOP("EventList", "帧 Frame: the frame after which TouchResult changed, numbered as the log"),
    QT_TRANSLATE_NOOP("EventList", "时间 Time: the frame's time stamp (the date too when the events span more than one day)"),
    QT_TRANSLATE_NOOP("EventList", "TouchResult: the keys the module reports pressed after the change, one bit a key"),
    QT_TRANSLATE_NOOP("EventList", "校验 Check: on a tinted row, what palvitra-cli verify finds wrong at that frame (whole-capture "
                   "figures, after Stop or a load)")};
const char *const kListTip = QT_TRANSLATE_NOOP("EventList", "事件 Events: one row per change of TouchResult, and once the whole capture's "
                                       "figures exist its failing events, tinted; click a row to go to its frame "
                                       "and select its log line");
const QColor FailureTint(255, 221, 221);
const QColor NamedTint(214, 226, 250);
} // namespace Text

// "2026-03-05 14:07:09.081" without its date: "14:07:09.081".
QString timeOfDay(const QString &stamp)
{
    // A stamp without a space, an empty one included, comes back whole.
    const int space = stamp.indexOf(QLatin1Char(' '));
    return space < 0 ? stamp : stamp.mid(space + 1);
}

QString hexResult(uint8_t result)
{
    // The digits are upper-cased before the prefix is joined, so the x stays small: 5 gives
    // "0x05", 171 gives "0xAB".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(result, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

EventModel::EventModel(QObject *parent) : QAbstractTableModel(parent) {}

void EventModel::setDecision(const LiveDecision *decision)
{
    // The decision is held, not owned, and data() reads its changes at each call, so it has to
    // live until another one or null is set here. Null leaves the list empty.
    m_decision = decision;
    restart();
    update();
}

void EventModel::update()
{
    const int rows = m_decision ? int(m_decision->changes().size()) : 0;
    if (rows < m_rows) {
        // Fewer changes than rows: the list is built anew. restart() leaves m_rows at 0, so the
        // call after it cannot land here again. The failures go too and come back with the next
        // setFailures().
        restart();
        update();
    } else if (rows > m_rows && !m_failures.empty()) {
        // With failures in the list a new change may belong between existing rows, so no single
        // range at the end describes the growth. The whole model is reset and m_order rebuilt.
        beginResetModel();
        m_rows = rows;
        merge();
        endResetModel();
    } else if (rows > m_rows) {
        // Without failures a row is its change's index, so growth is one run at the end: from 3 to
        // 5 changes inserts rows 3 to 4. The call must come before m_rows moves, as rowCount() is
        // computed from it.
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
}

void EventModel::restart()
{
    beginResetModel();
    m_rows = 0;
    m_failures.clear();
    // The slots are indexes into the changes and the failures, so they cannot outlive either.
    m_order.clear();
    endResetModel();
}

// Replaces the earlier failures with a's failing events and its listed or named touches. The reset
// ends in modelReset, on which EventList shows or hides the check column; an analysis with neither
// leaves the changes alone in the list.
void EventModel::setFailures(const tuning::Analysis &a)
{
    beginResetModel();
    m_failures.clear();
    for (const tuning::CheckEvent &e : a.check.events) {
        Failure f;
        f.frame = e.frame;
        // Frames count from 1 and a.times from 0: frame 1 has its stamp at index 0.
        f.time = a.times.empty() ? QString() : timestamp::stampText(a.times[size_t(e.frame - 1)]);
        f.text = tuning::eventText(a, e);
        // The check cell leaves out what stands before "key " in the line; the tooltip shows the
        // line whole.
        f.what = f.text.mid(f.text.indexOf(QStringLiteral("key ")));
        m_failures.push_back(f);
    }
    // One row per span, placed at its first frame; the last frame appears in the text alone.
    for (size_t k = 0; k < a.truth.keys.size(); ++k)
        if (a.truth.keys[k].listed || a.truth.keys[k].named)
            for (const tuning::TouchSpan &s : a.truth.keys[k].spans) {
                Failure f;
                f.frame = s.first;
                f.time = a.times.empty() ? QString() : timestamp::stampText(a.times[size_t(s.first - 1)]);
                f.what = QStringLiteral("key %1: named touch, frames %2-%3").arg(k).arg(s.first).arg(s.last);
                f.text = f.what;
                f.named = true;
                m_failures.push_back(f);
            }
    // merge() needs ascending frames. The failing events were added before the touches, and the
    // stable sort keeps them first where both have the same frame.
    std::stable_sort(m_failures.begin(), m_failures.end(),
                     [](const Failure &x, const Failure &y) { return x.frame < y.frame; });
    merge();
    endResetModel();
}

void EventModel::clearFailures()
{
    if (m_failures.empty())
        return;
    beginResetModel();
    m_failures.clear();
    m_order.clear();
    endResetModel();
}

// Changes and failures in frame order; a change before a failure of its
// frame (the press before what is wrong with it).
void EventModel::merge()
{
    m_order.clear();
    if (m_failures.empty())
        return;
    m_order.reserve(size_t(m_rows) + m_failures.size());
    int c = 0;
    size_t f = 0;
    // Changes at frames 10 and 20 with failures at 10 and 15 give change 10, failure 10, failure
    // 15, change 20. Once the failures run out the first test below decides alone, so m_failures
    // is not read past its end.
    while (c < m_rows || f < m_failures.size()) {
        const bool change = f == m_failures.size()
            || (c < m_rows && m_decision->changes()[size_t(c)].frame <= m_failures[f].frame);
        m_order.push_back(change ? Slot{-1, c++} : Slot{int(f++), 0});
    }
}

EventModel::Slot EventModel::slotAt(int row) const
{
    // An empty m_order means that there are no failures and the row is the change's index. The row
    // is not checked here, so callers must have it within rowCount().
    return m_order.empty() ? Slot{-1, row} : m_order[size_t(row)];
}

bool EventModel::isFailure(int row) const
{
    return row >= 0 && row < rowCount() && slotAt(row).failure >= 0 && !m_failures[size_t(slotAt(row).failure)].named;
}

bool EventModel::isNamedTouch(int row) const
{
    return row >= 0 && row < rowCount() && slotAt(row).failure >= 0 && m_failures[size_t(slotAt(row).failure)].named;
}

qint64 EventModel::frameAt(int row) const
{
    // 0 stands for no such row, as frames count from 1.
    if (row < 0 || row >= rowCount())
        return 0;
    const Slot s = slotAt(row);
    return s.failure >= 0 ? m_failures[size_t(s.failure)].frame : m_decision->changes()[size_t(s.change)].frame;
}

int EventModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows + int(m_failures.size());
}

int EventModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Text::kColumns;
}

// The events' stamps all of one date (the changes come in time order).
bool EventModel::oneDay() const
{
    if (m_rows == 0)
        return true;
    const auto date = [](const QString &stamp) { return stamp.left(stamp.indexOf(QLatin1Char(' '))); };
    // The last change shown is taken, not the decision's last: the decision may already hold more
    // than update() has taken in.
    return date(m_decision->changes().front().time) == date(m_decision->changes()[size_t(m_rows - 1)].time);
}

QVariant EventModel::data(const QModelIndex &index, int role) const
{
    if (index.row() >= rowCount())
        return QVariant();
    const Slot s = slotAt(index.row());
    if (s.failure >= 0)
        return failureData(m_failures[size_t(s.failure)], index.column(), role);
    const TouchChange &c = m_decision->changes()[size_t(s.change)];
    // The tooltip gives back the date that the cell may leave out.
    if (role == Qt::ToolTipRole && index.column() == 1)
        return c.time;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return QString::number(c.frame);
    case 1:
        return oneDay() ? timeOfDay(c.time) : c.time;
    case 2:
        return hexResult(c.result);
    default:
        return QVariant();
    }
}

// A failing event: its frame, time and what failed, tinted; verify's whole
// line as its tooltip.
QVariant EventModel::failureData(const Failure &f, int column, int role) const
{
    if (role == Qt::BackgroundRole)
        return f.named ? Text::NamedTint : Text::FailureTint;
    if (role == Qt::ToolTipRole)
        return column == 1 ? f.time : f.text;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (column) {
    case 0:
        return QString::number(f.frame);
    case 1:
        return oneDay() ? timeOfDay(f.time) : f.time;
    case 3:
        return f.what;
    // Column 2 stays empty here: a failing event or named touch carries no TouchResult of its own.
    default:
        return QVariant();
    }
}

QString EventModel::headerText(int section)
{
    const QString text = QCoreApplication::translate("EventList", Text::kHeaders[section]);
    // TouchResult on two lines: its values are four characters, and one
    // line of the name would take the room the time needs on a small screen.
    return section == 2 ? QString(text).replace(QStringLiteral("TouchResult"), QStringLiteral("Touch\nResult")) : text;
}

QVariant EventModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= Text::kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::ToolTipRole)
        return QCoreApplication::translate("EventList", Text::kHeaderTips[section]);
    if (role == Qt::DisplayRole)
        return headerText(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

EventList::EventList(QWidget *parent) : QTableView(parent), m_model(new EventModel(this))
{
    setObjectName(QStringLiteral("tableEvents"));
    retexts::follow(this, [this] { setToolTip(QCoreApplication::translate("EventList", Text::kListTip)); });
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    // Columns sized here to their texts (fitColumns), not by the header from
    // the rows in sight: a frame number further down is longer.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    setTextElideMode(Qt::ElideRight);
    setColumnHidden(3, true);
    // Failures come and go through model resets (setFailures, clearFailures, restart), so this one
    // handler keeps the check column's visibility in step with them.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        setColumnHidden(3, !m_model->hasFailures());
        fitColumns();
    });
    // Growth without failures inserts rows and resets nothing, yet a longer frame number may need
    // a wider column.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &EventList::fitColumns);
    connect(this, &QTableView::clicked, this,
            [this](const QModelIndex &index) { emit frameClicked(m_model->frameAt(index.row())); });
}

void EventList::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void EventList::fitColumns()
{
    const QFontMetrics cells(font());
    const QFontMetrics heads(horizontalHeader()->font());
    // A cell's and a section's own margins, as the style draws them.
    const int pad = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    const int headPad = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()) + 4;
    const auto head = [&](int column) {
        int widest = 0;
        for (const QString &line : m_model->headerText(column).split(QLatin1Char('\n')))
            widest = qMax(widest, heads.horizontalAdvance(line));
        return widest + headPad;
    };
    // Rows are in frame order, so the last one has the frame number with the most digits.
    // Measuring that row alone keeps the cost the same however long the list is.
    const int rows = m_model->rowCount();
    const QString lastFrame = rows ? QString::number(m_model->frameAt(rows - 1)) : QString();
    const QString stamp = rows ? m_model->index(rows - 1, 1).data().toString() : QString();
    const int frame = qMax(head(0), cells.horizontalAdvance(lastFrame) + pad);
    const int result = qMax(head(2), cells.horizontalAdvance(hexResult(0xFF)) + pad);
    const int time = qMax(head(1), cells.horizontalAdvance(stamp) + pad);
    const int room = qMax(0, viewport()->width() - frame - result);
    setColumnWidth(0, frame);
    setColumnWidth(2, result);
    if (isColumnHidden(3)) {
        // With the check hidden the time takes all the room left, and keeps its own width where
        // there is less.
        setColumnWidth(1, qMax(time, room));
        return;
    }
    // The time whole where it leaves the check its header's width.
    const int shown = qMax(head(1), qMin(time, room - head(3)));
    // With room 300, a time of 160 and a check header of 40, the time gets 160 and the check 140.
    // With room 180 the time is cut to 140 and the check keeps 40. Neither goes below its header,
    // so in a very narrow list the columns together can exceed the view.
    setColumnWidth(1, shown);
    setColumnWidth(3, qMax(head(3), room - shown));
}

void EventList::setDecision(const LiveDecision *decision)
{
    // Otherwise a restart of the earlier decision would still empty the new one's rows. The
    // earlier decision must still exist here, as disconnect() works on it.
    if (m_decision)
        disconnect(m_decision, nullptr, m_model, nullptr);
    m_decision = decision;
    m_model->setDecision(decision);
    // Just the restart is followed by signal; new changes wait for refresh().
    if (decision)
        connect(decision, &LiveDecision::restarted, m_model, &EventModel::restart);
}

void EventList::refresh()
{
    m_model->update();
}

// Reads the decision's changes, not the model's rows, so changes found since the last refresh()
// are included.
QByteArray EventList::csv(const LiveDecision &decision)
{
    QByteArray out = "frame,time,touch_result\n";
    for (const TouchChange &c : decision.changes())
        out += QByteArray::number(c.frame) + ',' + c.time.toLatin1() + ',' + hexResult(c.result).toLatin1() + '\n';
    return out;
}

Result<QString> EventList::saveCsv(const QString &path) const
{
    // Having no decision is a failure, but a decision without changes is saved as the header line
    // alone.
    if (!m_decision)
        return Result<QString>::failure(path + QStringLiteral(": no events"));
    return savefile::save(path, csv(*m_decision));
}

} // namespace tuneview
