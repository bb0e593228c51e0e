// SPDX-License-Identifier: GPL-3.0-or-later
#include "statusline.h"

#include "core/capturefile.h"
#include "core/cserialportthread.h"
#include "core/serialportex.h"
#include "core/statusfigures.h"

#include <QCoreApplication>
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
    explicit Keeper(QLabel *kept)
        : QObject(kept)
        , m_label(kept)
    {
        m_label->installEventFilter(this);
        // A new text asks the parent for a new layout.
        if (m_label->parentWidget())
            m_label->parentWidget()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((watched == m_label && type == QEvent::Resize) || (watched != m_label && type == QEvent::LayoutRequest))
            fitHeight();
        if (watched != m_label || type != QEvent::ToolTip)
            return false;
        if (showsWholeText(m_label) || m_label->text().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_label->text(), m_label);
        return true;
    }

private:
    QLabel *m_label;

    void fitHeight()
    {
        const int height = std::max(m_label->minimumHeight(), m_label->heightForWidth(m_label->width()));
        if (m_label->maximumHeight() != height)
            m_label->setMaximumHeight(height);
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
    // Measured from the top: centred in so tall a rectangle, the rows'
    // height is rounded a pixel up.
    const QRect needed = label->fontMetrics().boundingRect(
        QRect(room.topLeft(), QSize(room.width(), QWIDGETSIZE_MAX)),
        int(label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap, label->text());
    return needed.width() <= room.width() && needed.height() <= room.height();
}

QString linesReadText(int lines, const QString &name)
{
    return QString::number(lines) + QStringLiteral(" lines read in ") + name;
}

QString loadCancelledText(int lines, const QString &name)
{
    return QStringLiteral("cancelled after %1 lines of ").arg(lines) + name;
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
        .arg(port, clockText(since), QString::number(frames), QString::number(SerialPortEx::kReopenMs / 1000.0));
}

QString portBackText(const QDateTime &since)
{
    return QStringLiteral("; port back since ") + clockText(since);
}

QString openFailedText(const QString &port, const QString &error)
{
    return QStringLiteral("Can not open ") + port + QStringLiteral(": ") + error;
}

QString readerEndText(const QString &port, const ReaderCounts &counts, bool gaveUp)
{
    if (!gaveUp)
        return QStringLiteral("Captured from ") + port + QStringLiteral(": ") + countsText(counts);
    return QStringLiteral("Reading stopped: no valid frame came in ")
           + QString::number(CSerialPortThread::kNoFrameLimit) + QStringLiteral(" reads from ") + port
           + QStringLiteral(" (") + countsText(counts)
           + QCoreApplication::translate("statusline", "). Check the baud rate, the checksum option (校验数据) and the wiring.");
}

QString countsText(const ReaderCounts &counts, const QString &rate)
{
    return QString::number(counts.frames.load(std::memory_order_relaxed)) + QStringLiteral(" frames, ")
           + (rate.isEmpty() ? QString() : rate + QStringLiteral(" frames/s, "))
           + QString::number(counts.rejected.load(std::memory_order_relaxed))
           + QStringLiteral(" dropped by the checksum, ")
           + QString::number(counts.skippedBytes.load(std::memory_order_relaxed))
           + QStringLiteral(" bytes skipped looking for a frame start");
}

QString captureText(const CaptureFigures &f, const ReaderCounts &counts)
{
    if (f.goneSince.isValid())
        return portGoneText(f.port, f.goneSince, counts.frames.load(std::memory_order_relaxed));
    QString text = QStringLiteral("Capturing from ") + f.port + QStringLiteral(": ")
                   + countsText(counts, QString::number(f.framesPerSecond, 'f', 1));
    if (f.backSince.isValid())
        text += portBackText(f.backSince);
    const qint64 quiet = statusfigures::noDataSeconds(f.quietMs);
    if (quiet > 0)
        text += QStringLiteral("; no data for ") + QString::number(quiet) + QStringLiteral(" s");
    return text;
}

void CaptureStatus::begin(quint32 now)
{
    *this = CaptureStatus();
    m_dataTick = now;
    m_rateTick = now;
}

bool CaptureStatus::due(quint32 now) const
{
    return !m_shown || quint32(now - m_shownTick) >= 250;
}

QString CaptureStatus::update(quint32 now, const QString &port, const ReaderCounts &counts)
{
    const quint64 nowBytes = counts.bytes.load(std::memory_order_relaxed);
    const quint64 frames = counts.frames.load(std::memory_order_relaxed);
    if (nowBytes != m_bytes) {
        m_bytes = nowBytes;
        m_dataTick = now;
    }
    // The rate over the last second or so, steadier than one update's worth.
    const quint32 rateSpan = quint32(now - m_rateTick);
    if (rateSpan >= 1000) {
        m_figures.framesPerSecond = double(frames - m_rateFrames) * 1000.0 / rateSpan;
        m_rateFrames = frames;
        m_rateTick = now;
    }
    m_figures.port = port;
    m_figures.quietMs = quint32(now - m_dataTick);
    m_shown = true;
    m_shownTick = now;
    return captureText(m_figures, counts);
}

void CaptureStatus::portLost(const QDateTime &at)
{
    m_figures.goneSince = at;
    // Said at once, not at the next quarter second.
    m_shown = false;
}

void CaptureStatus::portBack(const QDateTime &at, quint32 now)
{
    m_figures.goneSince = QDateTime();
    m_figures.backSince = at;
    // A quiet line is counted from the return, not from before the loss.
    m_dataTick = now;
    m_shown = false;
}

} // namespace statusline
