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

#include <vector>

class LiveCurves;

// What a run of frames (FrameStore::appendRunValues) leaves the curves to
// redraw: each key it gave values, with the key coordinate of its window's
// first point at its last frame and the extremes of every window it had
// during the run; and the last frame that had a key below the graphs, with
// that frame's last such key.
struct RunRedraw
{
    struct Key
    {
        int key = 0;
        int x0 = 0;
        quint16 min = 0;
        quint16 max = 0;
    };
    std::vector<Key> keys;
    bool drawn = false;
    int frameCount = 0;
    int lastKeyX0 = 0;
    int lastKeyWindow = 0;
};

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
    // A run of frames appended one after the other with nothing reading the
    // store in between (a load, between two looks at the window's events):
    // the text and values of each go in at once, while the recent lines and
    // the live windows, which keep only the newest entries, are brought at
    // endRun to where appendText and appendValues frame by frame would have
    // left them. graphs: the keys below it have curves. A run begins with its
    // first frame.
    void appendRunText(const QString &text);
    void appendRunValues(const QByteArray &frame, int count, int firstChannel, int graphs);
    bool inRun() const { return m_run.open; }
    // The recent lines, the live windows and curves' extremes as the frames
    // one by one would have left them, and what the curves need redrawn.
    RunRedraw endRun(LiveCurves &curves);
    // Room for lines more frames of count channels from firstChannel and
    // about textSize characters of text, made once.
    void reserve(int lines, qint64 textSize, int firstChannel, int count);
    // Everything emptied, the containers given up.
    void clear();
    // The reception time stored with frame key (after " | "); empty when the
    // frame has none or there is no such frame.
    QString timeAt(int key) const;

private:
    // Per key during a run: its live window's size and latest x0, and the
    // extremes of every window it had.
    struct RunKey
    {
        bool touched = false;
        int window = 0;
        int x0 = 0;
        quint16 min = 0;
        quint16 max = 0;
    };
    struct Run
    {
        bool open = false;
        int recentLines = 0;
        // Where each line of the run starts in the log.
        std::vector<int> lineStarts;
        std::vector<RunKey> keys;
        RunRedraw last;
    };
    void beginRun();
    // n in decimal appended to the log, without a temporary string.
    void appendNumber(int n);

    QString &m_logText;
    QList<QString> &m_recentLines;
    QMap<int, QList<quint16>> &m_channelWindow;
    QMap<int, QList<quint16>> &m_channelSeries;
    int &m_frameCount;
    QVector<QString> &m_frameLines;
    Run m_run;
};
