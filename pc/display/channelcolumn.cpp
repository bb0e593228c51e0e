// SPDX-License-Identifier: GPL-3.0-or-later
#include "channelcolumn.h"

#include "channelpalette.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QVBoxLayout>

// Fills a column with check boxes that show and hide the plot's graphs. Each new batch goes below
// the boxes already in the layout, while the caller's list, held by reference, names the newest
// batch alone. Select-all only sets the boxes of that list; their own signals then reach the
// graphs.
ChannelColumn::ChannelColumn(QVBoxLayout *column, QCustomPlot *plot, QVector<QCheckBox *> &boxes, QObject *parent)
    : QObject(parent)
    , m_column(column)
    , m_plot(plot)
    , m_boxes(boxes)
{
}

void ChannelColumn::setLayout()
{
    m_column->setAlignment(Qt::AlignTop);
    m_column->setSpacing(10);
    m_column->setContentsMargins(5, 0, 5, 9);
}

void ChannelColumn::addBoxes(int first, int end, int loadCount)
{
    setLayout();
    // Empties the list only: earlier boxes stay in the column and still switch their graphs.
    m_boxes.clear();
    for (int i = first; i < end; ++i) {
        // With first 8 and loadCount 2, channel 10 is labelled "2-3".
        const QString label = QString::number(loadCount) + QLatin1Char('-') + QString::number(i - first + 1);
        QCheckBox *box = new QCheckBox;
        box->setObjectName(QStringLiteral("QCheckBox_") + label);
        box->setText(label);
        box->setChecked(true);
        box->setStyleSheet(channelBoxStyleSheet(i % channelColors.size()));
        connect(box, &QCheckBox::stateChanged, box,
                [this, i, box](int) {
                    // A box can outnumber the graphs, and graph(i) is null past the last one.
                    if (i < m_plot->graphCount())
                        m_plot->graph(i)->setVisible(box->isChecked());
                    // Queued, so select-all changing many boxes leads to one redraw.
                    m_plot->replot(QCustomPlot::rpQueuedReplot);
                },
                Qt::DirectConnection);
        m_column->addWidget(box, 0, Qt::Alignment());
        m_boxes.append(box);
    }
}

void ChannelColumn::clear()
{
    setLayout();
    // Deleting a layout item leaves its widget alive, so both are deleted.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_boxes.clear();
}

void ChannelColumn::followSelectAll(QCheckBox *selectAll)
{
    connect(selectAll, &QCheckBox::stateChanged, selectAll,
            [this, selectAll](int) {
                const bool checked = selectAll->isChecked();
                const QVector<QCheckBox *> batch = m_boxes;
                for (QCheckBox *box : batch)
                    box->setChecked(checked);
            },
            Qt::DirectConnection);
}
