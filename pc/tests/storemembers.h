// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The channel store's containers as the window declares them, with the
// store's rules over them, for tests that drive the units below the window.

#include "display/framestore.h"

struct StoreMembers
{
    QString logText;
    QList<QString> recentLines;
    QMap<int, QList<quint16>> channelWindow;
    QMap<int, QList<quint16>> channelSeries;
    int frameCount = 0;
    QVector<QString> frameLines;
    FrameStore store{logText, recentLines, channelWindow, channelSeries, frameCount, frameLines};
};
