// SPDX-License-Identifier: GPL-3.0-or-later
#include "framestore.h"

#include "core/capturefile.h"
#include "core/platform.h"
#include "core/stamp.h"
#include "livecurves.h"

#include <QStringList>
#include <QThread>

namespace {

// A log this large gets its pages ahead of the lines.
constexpr qint64 kPrepareBytes = 64LL << 20;

} // namespace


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
    // The numbered line is built once, in the log itself.
    const int lineStart = m_logText.size();
    appendNumber(m_frameCount);
    m_logText += QLatin1String(": ");
    m_logText += text;
    // The recent line that leaves lends its room to the new one: a string
    // made each frame and kept for as many frames as the pane shows would,
    // once freed, leave its room between the stored texts, mostly unused.
    QString line;
    if (m_frameCount > kRecentLines && !m_recentLines.isEmpty())
        line = m_recentLines.takeFirst();
    line.resize(0);
    line.append(m_logText.constData() + lineStart, m_logText.size() - lineStart);
    m_logText += QLatin1Char('\n');
    m_recentLines.append(line);

    m_frameLines.append(text);
    return line;
}

void FrameStore::appendNumber(int n)
{
    char digits[12];
    int at = int(sizeof digits);
    unsigned v = unsigned(qMax(0, n));
    do {
        digits[--at] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    m_logText += QLatin1String(digits + at, int(sizeof digits) - at);
}

void FrameStore::beginRun()
{
    if (m_run.open)
        return;
    m_run.open = true;
    m_run.recentLines = m_recentLines.size();
    m_run.last = RunRedraw();
}

void FrameStore::appendRunText(const QString &text)
{
    beginRun();
    ++m_frameCount;
    m_run.lineStarts.push_back(m_logText.size());
    appendNumber(m_frameCount);
    m_logText += QLatin1String(": ");
    m_logText += text;
    m_logText += QLatin1Char('\n');
    // The recent lines' rule on their count alone; their texts are the log's.
    if (m_frameCount <= kRecentLines || m_run.recentLines == 0)
        ++m_run.recentLines;
    m_frameLines.append(text);
}

void FrameStore::appendRunValues(const QByteArray &frame, int count, int firstChannel, int graphs)
{
    if (count <= 0 || firstChannel < 0)
        return;
    beginRun();
    const int end = firstChannel + count;
    if (int(m_run.keys.size()) < end)
        m_run.keys.resize(size_t(end));
    auto series = m_channelSeries.lowerBound(firstChannel);
    for (int k = 0; k < count; ++k) {
        const quint16 value = frame::value(frame, k);
        const int key = firstChannel + k;
        if (series == m_channelSeries.end() || series.key() != key)
            series = m_channelSeries.insert(key, QList<quint16>());
        series->append(value);
        ++series;
        RunKey &r = m_run.keys[size_t(key)];
        if (!r.touched) {
            // The window as the run finds it, less what this value pushes out.
            r.touched = true;
            const auto window = m_channelWindow.constFind(key);
            const int before = window == m_channelWindow.cend() ? 0 : window->size();
            r.window = m_frameCount > kWindowValues && before > 0 ? before : before + 1;
            r.min = r.max = value;
            for (int j = before - (r.window - 1); j < before; ++j) {
                r.min = qMin(r.min, window->at(j));
                r.max = qMax(r.max, window->at(j));
            }
        } else {
            if (m_frameCount <= kWindowValues || r.window == 0)
                ++r.window;
            r.min = qMin(r.min, value);
            r.max = qMax(r.max, value);
        }
        r.x0 = qMax(0, m_frameCount - r.window);
    }
    if (firstChannel < graphs) {
        const RunKey &last = m_run.keys[size_t(qMin(graphs, end) - 1)];
        m_run.last.drawn = true;
        m_run.last.frameCount = m_frameCount;
        m_run.last.lastKeyX0 = last.x0;
        m_run.last.lastKeyWindow = last.window;
    }
}

RunRedraw FrameStore::endRun(LiveCurves &curves)
{
    if (!m_run.open)
        return RunRedraw();
    RunRedraw redraw = m_run.last;

    // The recent lines: the newest of the old ones, then the run's newest.
    const int lines = int(m_run.lineStarts.size());
    const int fromRun = qMin(m_run.recentLines, lines);
    const int fromOld = m_run.recentLines - fromRun;
    while (m_recentLines.size() > fromOld)
        m_recentLines.removeFirst();
    for (int i = lines - fromRun; i < lines; ++i) {
        const int start = m_run.lineStarts[size_t(i)];
        const int next = i + 1 < lines ? m_run.lineStarts[size_t(i) + 1] : m_logText.size();
        m_recentLines.append(m_logText.mid(start, next - 1 - start));
    }

    // Each window is its series' newest values, its extremes theirs.
    for (int key = 0; key < int(m_run.keys.size()); ++key) {
        const RunKey &r = m_run.keys[size_t(key)];
        if (!r.touched)
            continue;
        const QList<quint16> &series = *m_channelSeries.constFind(key);
        QList<quint16> window;
        window.reserve(r.window);
        WindowExtremes extremes;
        for (int j = series.size() - r.window; j < series.size(); ++j) {
            window.append(series.at(j));
            extremes.push(series.at(j));
        }
        m_channelWindow[key] = window;
        curves.at(key).extremes = extremes;
        redraw.keys.push_back({key, r.x0, r.min, r.max});
    }

    m_run.open = false;
    m_run.lineStarts.clear();
    m_run.keys.clear();
    return redraw;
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
    if (logSize < (qint64(1) << 29)) {
        m_logText.reserve(int(logSize));
        // Hundreds of megabytes for a night: their pages are got on another
        // thread while the lines come, so the load does not wait for them.
        char *room = reinterpret_cast<char *>(m_logText.data()) + 2 * qint64(m_logText.size());
        const qint64 bytes = 2 * (logSize - m_logText.size());
        if (bytes >= kPrepareBytes) {
            QThread *prepare = QThread::create([room, bytes] { platform::prepareMemory(room, bytes); });
            QObject::connect(prepare, &QThread::finished, prepare, &QObject::deleteLater);
            prepare->start(QThread::LowPriority);
        }
    }
    for (int k = 0; k < count; ++k)
        m_channelSeries[firstChannel + k].reserve(lines);
}

void FrameStore::clear()
{
    m_frameCount = 0;
    m_run = Run();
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
