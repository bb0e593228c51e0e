// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The channel column: one check box per channel, labelled by load and
// channel ("loadCount-n"), tinted with the channel's colour, showing and
// hiding its graph; the select-all box ticks or clears them all.

#include <QObject>
#include <QVector>

class QCheckBox;
class QCustomPlot;
class QVBoxLayout;

class ChannelColumn : public QObject
{
public:
    // boxes: the boxes of the last batch added, kept by the caller (the
    // window's channelBoxes); graph i of plot belongs to channel i.
    ChannelColumn(QVBoxLayout *column, QCustomPlot *plot, QVector<QCheckBox *> &boxes, QObject *parent);

    // The boxes of channels first to end - 1, ticked, numbered from 1 under
    // loadCount; they replace the last batch in boxes.
    void addBoxes(int first, int end, int loadCount);
    // No boxes in the column, none in boxes.
    void clear();
    // selectAll's ticking and clearing applies to the last batch's boxes.
    void followSelectAll(QCheckBox *selectAll);

private:
    // Boxes sit at the top, 10 pixels apart.
    void setLayout();

    QVBoxLayout *m_column;
    QCustomPlot *m_plot;
    QVector<QCheckBox *> &m_boxes;
};
