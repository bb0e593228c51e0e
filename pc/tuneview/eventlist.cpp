#include "eventlist.h"

#include "livedecision.h"
#include "savefile.h"

#include <QHeaderView>

namespace tuneview {

namespace {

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

QVariant EventModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || index.row() >= m_rows)
        return QVariant();
    const TouchChange &c = m_decision->changes()[size_t(index.row())];
    switch (index.column()) {
    case 0:
        return QString::number(c.frame);
    case 1:
        return c.time;
    default:
        return hexResult(c.result);
    }
}

QVariant EventModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char *names[3] = {"帧", "时间", "TouchResult"};
    return QString::fromUtf8(names[section % 3]);
}

EventList::EventList(QWidget *parent) : QTableView(parent), m_model(new EventModel(this))
{
    setObjectName(QStringLiteral("tableEvents"));
    setToolTip(QStringLiteral("TouchResult 每次变化一行：帧号（与日志相同）、时间戳、变化后的 TouchResult；单击跳到该帧"));
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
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
