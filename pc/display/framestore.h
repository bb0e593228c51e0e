// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The channel store's rules: how a frame becomes a numbered log line, the
// recent lines the pane shows, and one value per channel in its full series
// and its live window. The containers are the window's own members (the
// saver, the loader and the hover readout read them by name); the store
// works on them through references, so a test can drive it on containers of
// its own.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

class LiveCurves;

class FrameStore
{
public:
    // Lines the text pane shows while frames arrive, and values a channel's
    // live window keeps: from the frame numbered one above, each new entry
    // replaces the oldest. (The pane can hold more after an overlay load,
    // which numbers its frames from 1 again.)
    static constexpr int kRecentLines = 49;
    static constexpr int kWindowValues = 199;

    FrameStore(QString &logText, QList<QString> &recentLines, QMap<int, QList<quint16>> &channelWindow,
               QMap<int, QList<quint16>> &channelSeries, int &frameCount, QVector<QString> &frameLines);

    // The frame's text under the next number: into the log, the recent lines
    // and the per-frame texts. Returns the numbered line.
    QString appendText(const QString &text);
    // Value k of frame (big-endian, after the count byte; missing bytes read
    // as 0) under key firstChannel + k, in the series and the live window,
    // whose extremes curves keeps alongside.
    void appendValues(const QByteArray &frame, int count, int firstChannel, LiveCurves &curves);
    // Room for lines more frames of count channels from firstChannel and
    // about textSize characters of text, made once.
    void reserve(int lines, qint64 textSize, int firstChannel, int count);
    // Everything emptied, the containers given up.
    void clear();
    // The reception time stored with frame key (after " | "); empty when the
    // frame has none or there is no such frame.
    QString timeAt(int key) const;

private:
    QString &m_logText;
    QList<QString> &m_recentLines;
    QMap<int, QList<quint16>> &m_channelWindow;
    QMap<int, QList<quint16>> &m_channelSeries;
    int &m_frameCount;
    QVector<QString> &m_frameLines;
};
