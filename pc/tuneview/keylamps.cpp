// SPDX-License-Identifier: GPL-3.0-or-later
#include "keylamps.h"

#include "display/retexts.h"

#include "report/keyplot.h"

#include <QMouseEvent>
#include <QPainter>

namespace tuneview {

namespace {
constexpr int kPitch = 44; // pixels a lamp with its label takes
constexpr int kDiameter = 16;
} // namespace

KeyLamps::KeyLamps(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("keyLamps"));
    retexts::follow(this, [this] { setToolTip(tr("模块报告按键按下时对应的灯亮起（TouchResult 的位）")); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeyLamps::setKeys(int keys)
{
    // TouchResult is 8 bits wide, so there is no bit for a ninth lamp.
    m_keys = qBound(1, keys, 8);
    // The size policy is Fixed, so the widget's width follows sizeHint(), which has just changed
    // with the key count.
    updateGeometry();
    update();
}

void KeyLamps::setResult(uint8_t result)
{
    if (result == m_result)
        return;
    m_result = result;
    update();
}

int KeyLamps::keyAt(int x) const
{
    // The label counts as part of its lamp: x from 0 to 43 is key 0, 44 to 87 key 1. Division
    // rounds towards zero, so -1 / 44 is 0 and the sign needs its own test.
    const int k = x / kPitch;
    return x >= 0 && k < m_keys ? k : -1;
}

void KeyLamps::mousePressEvent(QMouseEvent *event)
{
    m_held = event->button() == Qt::LeftButton ? keyAt(event->pos().x()) : -1;
    if (m_held >= 0)
        emit held(m_held);
}

void KeyLamps::mouseReleaseEvent(QMouseEvent *event)
{
    // Names the key that was pressed, even when the pointer has since moved to another lamp.
    if (event->button() == Qt::LeftButton && m_held >= 0)
        emit released(m_held);
    m_held = -1;
}

QSize KeyLamps::sizeHint() const
{
    return QSize(m_keys * kPitch, kDiameter + 8);
}

void KeyLamps::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int y = (height() - kDiameter) / 2;
    for (int k = 0; k < m_keys; ++k) {
        const QRect lamp(k * kPitch + 2, y, kDiameter, kDiameter);
        QColor lit = keyplot::reportedShade();
        lit.setAlpha(255);
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(isLit(k) ? lit : QColor(225, 225, 225));
        p.drawEllipse(lamp);
        p.setPen(palette().color(QPalette::WindowText));
        // For key 1 the lamp covers x 46 to 61 and the label 64 to 86, which ends before the next
        // lamp's share at 88.
        p.drawText(QRect(lamp.right() + 3, 0, kPitch - kDiameter - 5, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("K%1").arg(k));
    }
}

} // namespace tuneview
