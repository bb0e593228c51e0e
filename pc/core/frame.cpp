// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame.h"

namespace frame {

namespace {
constexpr ushort Space = ' ';
}

int channelCount(const QByteArray &frame)
{
    return frame.size() >= 3 ? int(static_cast<signed char>(frame.at(2))) : 0;
}

int timeStampStart(const QChar *line, int size)
{
    for (int i = 0; i + 2 < size; ++i) {
        if (line[i].unicode() == Space && line[i + 1].unicode() == '|' && line[i + 2].unicode() == Space)
            return i + 3;
    }
    return -1;
}

QString lineTimeStamp(const QString &line)
{
    const int start = timeStampStart(line.constData(), line.size());
    if (start < 0 || line.indexOf(QLatin1String(" | "), start) >= 0)
        return QString();
    return line.mid(start);
}

} // namespace frame
