// SPDX-License-Identifier: GPL-3.0-or-later
#include "channelpalette.h"

#include "core/framecutter.h"

#include <iterator>

namespace {

// Holds the fixed channel colours and turns an entry into a check box's style sheet. The table is
// copied into the shared vector at start-up, and the style sheet reads that vector by index.
const QColor kColors[] = {
    QColor(255, 0, 0),    QColor(0, 200, 0),    QColor(0, 128, 255),  QColor(255, 0, 255),
    QColor(255, 0, 128),  QColor(128, 0, 255),  QColor(128, 0, 128),  QColor(128, 0, 64),
    QColor(0, 0, 255),    QColor(0, 0, 160),    QColor(0, 255, 255),  QColor(0, 128, 128),
    QColor(255, 128, 0),  QColor(128, 128, 0),  QColor(0, 0, 0),      QColor(255, 255, 0),
    QColor(128, 32, 32),  QColor(32, 200, 32),  QColor(32, 64, 128),  QColor(128, 32, 128),
    QColor(128, 32, 64),  QColor(64, 32, 128),  QColor(64, 32, 64),   QColor(64, 32, 64),
    QColor(32, 32, 128),  QColor(32, 32, 160),  QColor(32, 128, 128), QColor(32, 64, 64),
    QColor(128, 64, 32),  QColor(64, 64, 32),   QColor(32, 32, 32),   QColor(128, 128, 32),
};
static_assert(sizeof(kColors) / sizeof(kColors[0]) == framecutter::kMaxCount,
              "one colour for every channel a frame can carry");

} // namespace

// Static objects in other files must not read this during their own initialisation: the order
// between files is not fixed.
const QVector<QColor> channelColors(std::begin(kColors), std::end(kColors));

QString channelBoxStyleSheet(int key)
{
    // at() does not wrap: addBoxes takes the remainder first.
    const QColor &c = channelColors.at(key);
    // Qt reads the alpha first: entry 1, (0, 200, 0), gives "#aa00c800".
    const QString colour = QString::asprintf("#aa%02x%02x%02x", c.red(), c.green(), c.blue());
    return QStringLiteral("padding:3px;background-color:") + colour + QStringLiteral(";");
}
