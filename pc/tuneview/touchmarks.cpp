// SPDX-License-Identifier: GPL-3.0-or-later
#include "touchmarks.h"

#include <QApplication>
#include <QKeyEvent>

namespace tuneview {

namespace {

// The key a digit marks, -1 for none.
int markedKey(const QKeyEvent *e, int keys)
{
    if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return -1;
    const int k = e->key() - Qt::Key_1;
    return k >= 0 && k < keys && k < 8 ? k : -1;
}

} // namespace

TouchMarks::TouchMarks(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

TouchMarks::~TouchMarks()
{
    qApp->removeEventFilter(this);
}

void TouchMarks::setMarking(bool on)
{
    if (!on)
        for (int k = 0; k < 8; ++k)
            if (m_held & (1u << k))
                end(k);
    m_marking = on;
}

void TouchMarks::begin(int key)
{
    if (!m_marking || key < 0 || key >= m_keys || (m_held & (1u << key)) || !m_now)
        return;
    m_held |= uint8_t(1u << key);
    m_since[key] = m_now();
    m_sinceFrame[key] = m_frameNow ? m_frameNow() + 1 : 0;
}

void TouchMarks::end(int key)
{
    if (key < 0 || key >= 8 || !(m_held & (1u << key)))
        return;
    m_held &= uint8_t(~(1u << key));
    tuning::ListedTouch t;
    t.key = key;
    t.fromMs = m_since[key];
    t.toMs = std::max(m_now ? m_now() : t.fromMs, t.fromMs + 1);
    m_list.none &= uint8_t(~(1u << key));
    m_list.touches.push_back(t);
    if (m_frameNow)
        m_frames[key].append({m_sinceFrame[key], std::max(m_sinceFrame[key], m_frameNow())});
    emit changed();
}

void TouchMarks::setList(const tuning::TouchList &list)
{
    m_list = list;
    m_held = 0;
    m_frames = QVector<QVector<QPair<qint64, qint64>>>(8);
    emit changed();
}

void TouchMarks::clear()
{
    setList(tuning::TouchList());
}

bool TouchMarks::eventFilter(QObject *watched, QEvent *event)
{
    // The digit is seen first by the window, then by the focus widget and
    // each one up from it: the first sight marks (begin and end ignore the
    // rest), and the event goes no further, so no text field types it and
    // no shortcut takes it.
    const QEvent::Type type = event->type();
    if (m_marking && (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride)) {
        auto *e = static_cast<QKeyEvent *>(event);
        const int k = markedKey(e, m_keys);
        if (k >= 0) {
            if (type == QEvent::KeyPress && !e->isAutoRepeat())
                begin(k);
            else if (type == QEvent::KeyRelease && !e->isAutoRepeat())
                end(k);
            e->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tuneview
