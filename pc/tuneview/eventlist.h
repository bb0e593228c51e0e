// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event list (tableEvents): one row per change of TouchResult, with the
// frame number as the log numbers it, the time stamp when the capture has
// one (without its date when all events lie within one date), and
// TouchResult after the change in hex ("0x05"). Rows are read from
// the decision's changes as they come, so a long capture costs no copies.
// Once whole-capture figures exist, the failing events of their replay
// check (what palvitra-cli verify names) join the rows in frame order,
// tinted, with what failed in the 校验 column, and so do the touches the
// engineer named (tinted blue); they are not changes, so the CSV leaves
// them out.

#include "tuning/figures.h"
#include "common/result.h"

#include <QAbstractTableModel>
#include <QTableView>

namespace tuneview {

class LiveDecision;

class EventModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit EventModel(QObject *parent = nullptr);
    void setDecision(const LiveDecision *decision);
    // Rows for the changes found since the last update.
    void update();
    // Every row gone: call on LiveDecision::restarted.
    void restart();
    qint64 frameAt(int row) const;
    // The failing events of a's replay check shown among the changes, or
    // none (on new parameters or a restart, until the next figures).
    void setFailures(const tuning::Analysis &a);
    void clearFailures();
    bool hasFailures() const { return !m_failures.empty(); }
    // The row is a failing event, not a change.
    bool isFailure(int row) const;
    // The row is a touch the engineer named (marked or from a touch list).
    bool isNamedTouch(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A column's header as shown, lines broken where its column is narrow.
    static QString headerText(int section);
    // The events lie within one date: the time column shows the time of
    // day alone (the whole stamp in its tooltip).
    bool oneDay() const;

private:
    struct Failure {
        qint64 frame = 0;
        QString time; // the whole stamp, empty without stamps
        QString what; // "key 2: press outside every touch"
        QString text; // verify's whole line
        bool named = false; // a touch the engineer named, not a failure
    };
    // Row to (failure index, or -1) and change index; empty without failures.
    struct Slot {
        int failure = -1;
        int change = 0;
    };
    void merge();
    Slot slotAt(int row) const;
    QVariant failureData(const Failure &f, int column, int role) const;

    const LiveDecision *m_decision = nullptr;
    int m_rows = 0; // changes shown
    std::vector<Failure> m_failures;
    std::vector<Slot> m_order;
};

class EventList : public QTableView
{
    Q_OBJECT
public:
    explicit EventList(QWidget *parent = nullptr);
    // Follows decision: rows on refresh(), emptied when it restarts.
    void setDecision(const LiveDecision *decision);
    void refresh();
    EventModel *events() const { return m_model; }
    // The rows as CSV, header "frame,time,touch_result", saved whole
    // (savefile.h): success, or "PATH: reason" with the earlier file kept.
    Result<QString> saveCsv(const QString &path) const;
    static QByteArray csv(const LiveDecision &decision);

signals:
    // A row was clicked: the frame of its change, from 1.
    void frameClicked(qint64 frame);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The frame and TouchResult columns as wide as their widest text, the
    // time as wide as its stamps where the list has room for it, the check
    // the rest; a text still too long ends in "…", whole in its tooltip.
    void fitColumns();

    EventModel *m_model;
    const LiveDecision *m_decision = nullptr;
};

} // namespace tuneview
