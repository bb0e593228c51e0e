// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The figures held against a limits file (palvitra-cli limits writes it):
// over the table the file and the board's verdict, then per key each limit,
// its bounds, the measured value and PASS or FAIL in colour; the same check
// as palvitra-cli verify --limits, for the last seconds while capturing and
// for the whole capture after Stop or a load.

#include "tuning/limits.h"

#include <QWidget>

class QLabel;
class QTableWidget;

namespace tuneview {

class LimitsView : public QWidget
{
    Q_OBJECT
public:
    // Limit holds the check's name (tuning::limitName, "replay") in
    // Qt::UserRole.
    enum Column { Key, Limit, Range, Measured, Result, Columns };

    explicit LimitsView(QWidget *parent = nullptr);

    // Reads a limits file; the text to show: that it was read, or one line
    // saying why not (the file keeps the limits shown before).
    QString loadFile(const QString &path);
    void setLimits(const tuning::Limits &limits, const QString &file);
    bool hasLimits() const { return m_loaded; }
    const tuning::Limits &limits() const { return m_limits; }
    // The verdict on analysis, shown; config is the window's, named where
    // it is not the file's.
    void setFigures(const tuning::Analysis &analysis, bool whole);
    const tuning::BoardVerdict &verdict() const { return m_verdict; }
    // The verdict in lines, for the report picture; empty without limits
    // or figures.
    QStringList reportLines() const;

    QTableWidget *table() const { return m_table; }
    QLabel *summary() const { return m_summary; }

private:
    static QString title(const QString &name);
    void setRow(int row, int key, const tuning::LimitCheck &c);

    tuning::Limits m_limits;
    QString m_file;
    bool m_loaded = false;
    bool m_judged = false;
    tuning::BoardVerdict m_verdict;
    QLabel *m_summary;
    QTableWidget *m_table;
};

} // namespace tuneview
