#include "statusline.h"

#include "capturefile.h"
#include "serialportex.h"

#include <QDateTime>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include <algorithm>

namespace statusline {

namespace {

// Keeps the label as tall as its wrapped text at its width, no taller (the
// layout's stretch would otherwise grow it to the rows of its own preferred,
// narrower shape), and shows its whole text as its tooltip when it cannot.
class Keeper : public QObject
{
public:
    explicit Keeper(QLabel *label)
        : QObject(label)
        , label(label)
    {
        label->installEventFilter(this);
        // A new text asks the parent for a new layout.
        if (label->parentWidget())
            label->parentWidget()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((watched == label && type == QEvent::Resize) || (watched != label && type == QEvent::LayoutRequest))
            fitHeight();
        if (watched != label || type != QEvent::ToolTip)
            return false;
        if (showsWholeText(label) || label->text().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), label->text(), label);
        return true;
    }

private:
    QLabel *label;

    void fitHeight()
    {
        const int height = std::max(label->minimumHeight(), label->heightForWidth(label->width()));
        if (label->maximumHeight() != height)
            label->setMaximumHeight(height);
    }
};

QString clockText(const QDateTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

void setUp(QLabel *label)
{
    // Ignored: the label's own width wish never reaches the window's
    // minimum; the layout gives it the window's width and, through its
    // height for that width, as many rows as the wrapped text needs.
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    label->setWordWrap(true);
    new Keeper(label);
}

bool showsWholeText(const QLabel *label)
{
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const QRect needed = label->fontMetrics().boundingRect(
        QRect(room.topLeft(), QSize(room.width(), QWIDGETSIZE_MAX)),
        int(label->alignment()) | Qt::TextWordWrap, label->text());
    return needed.width() <= room.width() && needed.height() <= room.height();
}

QString skippedLinesText(const capturefile::SkippedLines &skipped)
{
    if (skipped.count == 0)
        return QString();
    // "lines" for one as well, like the "lines read" before it.
    return QStringLiteral("; %1 lines skipped (not a frame of the first line's length), the first at line %2")
        .arg(skipped.count)
        .arg(skipped.firstLine);
}

QString portGoneText(const QString &port, const QDateTime &since, quint64 frames)
{
    return QStringLiteral("Port %1 is gone since %2, after %3 frames; trying to open it again every %4 s")
        .arg(port, clockText(since))
        .arg(frames)
        .arg(SerialPortEx::kReopenMs / 1000.0);
}

QString portBackText(const QDateTime &since)
{
    return QStringLiteral("; port back since ") + clockText(since);
}

} // namespace statusline
