// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CHANNELPALETTE_H
#define CHANNELPALETTE_H

#include <QColor>
#include <QString>
#include <QVector>

// One colour per channel a frame can carry (framecutter::kMaxCount): entry i
// draws graph i and tints check box i.
extern const QVector<QColor> channelColors;

// Style sheet of channel box i: the channel's colour at alpha 0xaa.
QString channelBoxStyleSheet(int key);

#endif // CHANNELPALETTE_H
