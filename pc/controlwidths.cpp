// SPDX-License-Identifier: GPL-3.0-or-later
#include "controlwidths.h"
#include "display/retexts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace controlwidths {

namespace {

class ColumnWidthKeeper : public QObject
{
public:
    explicit ColumnWidthKeeper(QScrollArea *scrollArea)
        : QObject(scrollArea)
        , m_area(scrollArea)
    {
        m_area->widget()->installEventFilter(this);
        // The scroll bar is shown and hidden through its container.
        m_area->verticalScrollBar()->parentWidget()->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::LayoutRequest || type == QEvent::Show || type == QEvent::Hide)
            fit();
        return false;
    }

private:
    QScrollArea *m_area;

    void fit()
    {
        QScrollBar *bar = m_area->verticalScrollBar();
        const int width = m_area->widget()->sizeHint().width() + 2 * m_area->frameWidth()
                          + (bar->isVisibleTo(m_area) ? bar->sizeHint().width() : 0);
        if (m_area->minimumWidth() != width)
            m_area->setMinimumWidth(width);
    }
};

} // namespace

void keepColumnWidth(QScrollArea *area)
{
    new ColumnWidthKeeper(area);
}

void fitClock(QLabel *clock)
{
    const QFontMetrics fm = clock->fontMetrics();
    QChar widest = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d) {
        if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(d);
    }
    // The label's own size hint counts its frame, margin and indent.
    const QString shown = clock->text();
    clock->setText(QStringLiteral("%1%1:%1%1:%1%1").arg(widest));
    const int width = clock->sizeHint().width();
    clock->setText(shown);
    clock->setMinimumWidth(std::max(clock->minimumWidth(), width));
}

void fitPortBox(QComboBox *ports)
{
    // The box's smallest size hint has room for its longest item, arrow and
    // frame included; a name longer than kPortChars digits does not widen it
    // further.
    QStyleOptionComboBox option;
    option.initFrom(ports);
    option.editable = ports->isEditable();
    const QFontMetrics fm = ports->fontMetrics();
    const QSize longest(fm.horizontalAdvance(QString(kPortChars, QLatin1Char('0'))), fm.height());
    const int cap = ports->style()->sizeFromContents(QStyle::CT_ComboBox, &option, longest, ports).width();
    const int width = std::min(ports->minimumSizeHint().width(), cap);
    ports->setMinimumWidth(std::max(ports->minimumWidth(), width));

    // Chinese and English in one line, as every control's, with the port;
    // then where a port comes from.
    const auto tip = [ports](const QString &name) {
        ports->setToolTip(QCoreApplication::translate("controlwidths", "串口 Port: ") + name + QStringLiteral(" — ")
                          + QCoreApplication::translate(
                              "controlwidths", "a board shows here as /dev/ttyUSB0 or /dev/ttyACM0 once its USB "
                                               "serial adapter is plugged in. No board at hand? Start \"Palvitra "
                                               "demo\" from the menu (palvitra-demo) for a simulated one."));
    };
    tip(ports->currentText());
    QObject::connect(ports, &QComboBox::currentTextChanged, ports, tip);
    retexts::onChange(ports, [ports, tip] { tip(ports->currentText()); });
}

void fitBaudBox(QComboBox *rates)
{
    int longest = 0;
    for (int i = 0; i < rates->count(); ++i)
        longest = std::max(longest, rates->fontMetrics().horizontalAdvance(rates->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(rates);
    option.editable = rates->isEditable();
    // A digit more than the longest: the edit field's own margins.
    const QSize text(longest + rates->fontMetrics().horizontalAdvance(QLatin1Char('0')), rates->fontMetrics().height());
    const int width = rates->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, rates).width();
    rates->setMinimumWidth(std::max(rates->minimumWidth(), width));
}

} // namespace controlwidths
