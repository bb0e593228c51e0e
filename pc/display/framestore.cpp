// SPDX-License-Identifier: GPL-3.0-or-later
#include "framestore.h"

#include "core/capturefile.h"
#include "livecurves.h"

#include <QStringList>

FrameStore::FrameStore(QString &logText, QList<QString> &recentLines, QMap<int, QList<quint16>> &channelWindow,
                       QMap<int, QList<quint16>> &channelSeries, int &frameCount, QVector<QString> &frameLines)
    : logText(logText)
    , recentLines(recentLines)
    , channelWindow(channelWindow)
    , channelSeries(channelSeries)
    , frameCount(frameCount)
    , frameLines(frameLines)
{
}

QString FrameStore::appendText(const QString &text)
{
    ++frameCount;
    QString line = QString::number(frameCount);
    line += QLatin1String(": ");
    line += text;

    logText += line;
    logText += QLatin1Char('\n');
    if (frameCount > kRecentLines && !recentLines.isEmpty())
        recentLines.removeFirst();
    recentLines.append(line);

    frameLines.append(text);
    return line;
}

void FrameStore::appendValues(const QByteArray &frame, int count, int firstChannel, LiveCurves &curves)
{
    for (int k = 0; k < count; ++k) {
        const quint16 value = frame::value(frame, k);
        const int key = firstChannel + k;
        channelSeries[key].append(value);
        QList<quint16> &window = channelWindow[key];
        WindowExtremes &extremes = curves.at(key).extremes;
        if (frameCount > kWindowValues && !window.isEmpty()) {
            window.removeFirst();
            extremes.popFront();
        }
        window.append(value);
        extremes.push(value);
    }
}

void FrameStore::reserve(int lines, qint64 textSize, int firstChannel, int count)
{
    // No growth step then copies millions of entries in one go.
    frameLines.reserve(frameLines.size() + lines);
    const qint64 logSize = qint64(logText.size()) + textSize + 10LL * lines;
    if (logSize < (qint64(1) << 29))
        logText.reserve(int(logSize));
    for (int k = 0; k < count; ++k)
        channelSeries[firstChannel + k].reserve(lines);
}

void FrameStore::clear()
{
    frameCount = 0;
    logText = QString();
    frameLines.clear();
    recentLines = QList<QString>();
    channelWindow = QMap<int, QList<quint16>>();
    channelSeries = QMap<int, QList<quint16>>();
}

QString FrameStore::timeAt(int key) const
{
    if (key < 0 || key >= frameLines.size())
        return QString();
    return frame::lineTimeStamp(frameLines.at(key));
}
