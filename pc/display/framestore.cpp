// SPDX-License-Identifier: GPL-3.0-or-later
#include "framestore.h"

#include "core/capturefile.h"
#include "core/stamp.h"
#include "livecurves.h"

#include <QStringList>

#include <cstdio>

FrameStore::FrameStore(QString &logText, QList<QString> &recentLines, QMap<int, QList<quint16>> &channelWindow,
                       QMap<int, QList<quint16>> &channelSeries, int &frameCount, QVector<QString> &frameLines)
    : m_logText(logText)
    , m_recentLines(recentLines)
    , m_channelWindow(channelWindow)
    , m_channelSeries(channelSeries)
    , m_frameCount(frameCount)
    , m_frameLines(frameLines)
{
}

QString FrameStore::appendText(const QString &text)
{
    ++m_frameCount;
    // The recent line that leaves lends its room to the new one: a string
    // made each frame and kept for as many frames as the pane shows would,
    // once freed, leave its room between the stored texts, mostly unused.
    QString line;
    if (m_frameCount > kRecentLines && !m_recentLines.isEmpty())
        line = m_recentLines.takeFirst();
    line.resize(0);
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%d: ", m_frameCount);
    line += QLatin1String(digits, n);
    line += text;

    m_logText += line;
    m_logText += QLatin1Char('\n');
    m_recentLines.append(line);

    m_frameLines.append(text);
    return line;
}

void FrameStore::appendValues(const QByteArray &frame, int count, int firstChannel, LiveCurves &curves)
{
    // The channels' keys follow one another: each map is walked along them
    // instead of being searched for every value.
    auto series = m_channelSeries.lowerBound(firstChannel);
    auto windows = m_channelWindow.lowerBound(firstChannel);
    for (int k = 0; k < count; ++k) {
        const quint16 value = frame::value(frame, k);
        const int key = firstChannel + k;
        if (series == m_channelSeries.end() || series.key() != key)
            series = m_channelSeries.insert(key, QList<quint16>());
        if (windows == m_channelWindow.end() || windows.key() != key)
            windows = m_channelWindow.insert(key, QList<quint16>());
        series->append(value);
        ++series;
        QList<quint16> &window = *windows;
        ++windows;
        WindowExtremes &extremes = curves.at(key).extremes;
        if (m_frameCount > kWindowValues && !window.isEmpty()) {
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
    m_frameLines.reserve(m_frameLines.size() + lines);
    const qint64 logSize = qint64(m_logText.size()) + textSize + 10LL * lines;
    if (logSize < (qint64(1) << 29))
        m_logText.reserve(int(logSize));
    for (int k = 0; k < count; ++k)
        m_channelSeries[firstChannel + k].reserve(lines);
}

void FrameStore::clear()
{
    m_frameCount = 0;
    m_logText = QString();
    m_frameLines.clear();
    m_recentLines = QList<QString>();
    m_channelWindow = QMap<int, QList<quint16>>();
    m_channelSeries = QMap<int, QList<quint16>>();
}

QString FrameStore::timeAt(int key) const
{
    if (key < 0 || key >= m_frameLines.size())
        return QString();
    return timestamp::lineTimeStamp(m_frameLines.at(key));
}
