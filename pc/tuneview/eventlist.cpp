#include "eventlist.h"

#include "livedecision.h"
#include "savefile.h"

#include <QHeaderView>

namespace tuneview {

namespace {

// The list's texts, in one place.
namespace Text {
const QString Headers[3] = {QStringLiteral("帧"), QStringLiteral("时间"), QStringLiteral("TouchResult")};
const QString HeaderTips[3] = {
    QStringLiteral("帧 Frame: the frame after which TouchResult changed, numbered as the log"),
    QStringLiteral("时间 Time: the frame's time stamp (the date too when the events span more than one day)"),
    QStringLiteral("TouchResult: the keys the module reports pressed after the change, one bit a key")};
const QString ListTip = QStringLiteral("事件 Events: one row per change of TouchResult; click a row to go to its frame "
                                       "and select its log line");
} // namespace Text

// "2026-03-05 14:07:09.081" without its date: "14:07:09.081".
QString timeOfDay(const QString &stamp)
{
    const int space = stamp.indexOf(QLatin1Char(' '));
    return space < 0 ? stamp : stamp.mid(space + 1);
}

QString hexResult(uint8_t result)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(result, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

EventModel::EventModel(QObject *parent) : QAbstractTableModel(parent) {}

void EventModel::setDecision(const LiveDecision *decision)
{
    m_decision = decision;
    restart();
    update();
}

void EventModel::update()
{
    const int rows = m_decision ? int(m_decision->changes().size()) : 0;
    if (rows < m_rows) {
        restart();
        update();
    } else if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
}

void EventModel::restart()
{
    beginResetModel();
    m_rows = 0;
    endResetModel();
}

qint64 EventModel::frameAt(int row) const
{
    return row >= 0 && row < m_rows ? m_decision->changes()[size_t(row)].frame : 0;
}

int EventModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int EventModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

// The events' stamps all of one date (the changes come in time order).
bool EventModel::oneDay() const
{
    if (m_rows == 0)
        return true;
    const auto date = [](const QString &stamp) { return stamp.left(stamp.indexOf(QLatin1Char(' '))); };
    return date(m_decision->changes().front().time) == date(m_decision->changes()[size_t(m_rows - 1)].time);
}

QVariant EventModel::data(const QModelIndex &index, int role) const
{
    if (index.row() >= m_rows)
        return QVariant();
    const TouchChange &c = m_decision->changes()[size_t(index.row())];
    if (role == Qt::ToolTipRole && index.column() == 1)
        return c.time;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return QString::number(c.frame);
    case 1:
        return oneDay() ? timeOfDay(c.time) : c.time;
    default:
        return hexResult(c.result);
    }
}

QVariant EventModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 2)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::ToolTipRole)
        return Text::HeaderTips[section];
    if (role == Qt::DisplayRole)
        return Text::Headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

EventList::EventList(QWidget *parent) : QTableView(parent), m_model(new EventModel(this))
{
    setObjectName(QStringLiteral("tableEvents"));
    setToolTip(Text::ListTip);
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    // Frame and TouchResult as wide as their texts, headers whole; the time
    // takes the rest (a stamp with its date, too long for it, ends in "…",
    // whole in its tooltip).
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    setTextElideMode(Qt::ElideRight);
    connect(this, &QTableView::clicked, this,
            [this](const QModelIndex &index) { emit frameClicked(m_model->frameAt(index.row())); });
}

void EventList::setDecision(const LiveDecision *decision)
{
    if (m_decision)
        disconnect(m_decision, nullptr, m_model, nullptr);
    m_decision = decision;
    m_model->setDecision(decision);
    if (decision)
        connect(decision, &LiveDecision::restarted, m_model, &EventModel::restart);
}

void EventList::refresh()
{
    m_model->update();
}

QByteArray EventList::csv(const LiveDecision &decision)
{
    QByteArray out = "frame,time,touch_result\n";
    for (const TouchChange &c : decision.changes())
        out += QByteArray::number(c.frame) + ',' + c.time.toLatin1() + ',' + hexResult(c.result).toLatin1() + '\n';
    return out;
}

Result<QString> EventList::saveCsv(const QString &path) const
{
    if (!m_decision)
        return Result<QString>::failure(path + QStringLiteral(": no events"));
    return savefile::save(path, csv(*m_decision));
}

} // namespace tuneview
