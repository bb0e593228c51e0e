// SPDX-License-Identifier: GPL-3.0-or-later
#include "channelcolumn.h"

#include "channelpalette.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QVBoxLayout>

ChannelColumn::ChannelColumn(QVBoxLayout *column, QCustomPlot *plot, QVector<QCheckBox *> &boxes, QObject *parent)
    : QObject(parent)
    , column(column)
    , plot(plot)
    , boxes(boxes)
{
}

void ChannelColumn::setLayout()
{
    column->setAlignment(Qt::AlignTop);
    column->setSpacing(10);
    column->setContentsMargins(5, 0, 5, 9);
}

void ChannelColumn::addBoxes(int first, int end, int loadCount)
{
    setLayout();
    boxes.clear();
    for (int i = first; i < end; ++i) {
        const QString label = QString::number(loadCount) + QLatin1Char('-') + QString::number(i - first + 1);
        QCheckBox *box = new QCheckBox;
        box->setObjectName(QStringLiteral("QCheckBox_") + label);
        box->setText(label);
        box->setChecked(true);
        box->setStyleSheet(channelBoxStyleSheet(i % channelColors.size()));
        connect(box, &QCheckBox::stateChanged, box,
                [this, i, box](int) {
                    if (i < plot->graphCount())
                        plot->graph(i)->setVisible(box->isChecked());
                    plot->replot(QCustomPlot::rpQueuedReplot);
                },
                Qt::DirectConnection);
        column->addWidget(box, 0, Qt::Alignment());
        boxes.append(box);
    }
}

void ChannelColumn::clear()
{
    setLayout();
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    boxes.clear();
}

void ChannelColumn::followSelectAll(QCheckBox *selectAll)
{
    connect(selectAll, &QCheckBox::stateChanged, selectAll,
            [this, selectAll](int) {
                const bool checked = selectAll->isChecked();
                const QVector<QCheckBox *> batch = boxes;
                for (QCheckBox *box : batch)
                    box->setChecked(checked);
            },
            Qt::DirectConnection);
}
