#include "controlwidths.h"

#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace controlwidths {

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

    ports->setToolTip(ports->currentText());
    QObject::connect(ports, &QComboBox::currentTextChanged, ports, &QWidget::setToolTip);
}

} // namespace controlwidths
