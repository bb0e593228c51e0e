// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The touches the engineer marks while capturing: holding a key's digit (1
// for key 0 ... 8 for key 7) anywhere in the application, taken before any
// text field sees it, or holding the mouse on the key's lamp, marks the key
// touched from press to release. The marks are a touch list (see
// tuning/touchlist.h) in milliseconds from the capture's first frame, so
// they save and load as NAME.touches.csv and name the touches the figures
// rest on.

#include "tuning/touchlist.h"

#include <QObject>
#include <QPair>
#include <QVector>

#include <functional>

namespace tuneview {

class TouchMarks : public QObject
{
    Q_OBJECT
public:
    explicit TouchMarks(QObject *parent = nullptr);
    ~TouchMarks() override;

    // While on, the digits of the keys scanned are marks, wherever the focus.
    void setMarking(bool on);
    bool marking() const { return m_marking; }
    void setKeys(int keys) { m_keys = keys; }
    // Milliseconds from the capture's first frame, now; and the frames
    // stored by now, where the marks made while capturing are drawn.
    void setClock(std::function<qint64()> nowMs) { m_now = std::move(nowMs); }
    void setFrameClock(std::function<qint64()> frames) { m_frameNow = std::move(frames); }

    // A mark begins or ends (the digit or the lamp pressed or released).
    void begin(int key);
    void end(int key);

    const tuning::TouchList &list() const { return m_list; }
    void setList(const tuning::TouchList &list);
    void clear();
    // The marks made while capturing, per key, as frames from 1.
    QVector<QVector<QPair<qint64, qint64>>> markedFrames() const { return m_frames; }
    // Keys held now: bit k.
    uint8_t held() const { return m_held; }

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    tuning::TouchList m_list;
    std::function<qint64()> m_now, m_frameNow;
    QVector<QVector<QPair<qint64, qint64>>> m_frames{8};
    qint64 m_since[8] = {};
    qint64 m_sinceFrame[8] = {};
    uint8_t m_held = 0;
    int m_keys = 4;
    bool m_marking = false;
};

} // namespace tuneview
