// SPDX-License-Identifier: GPL-3.0-or-later
#include "reportpage.h"

#include "reportplot.h"
#include "core/savefile.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QPdfWriter>

namespace report {

namespace {

// The tables line up only in a fixed-pitch font.
QFont tableFont()
{
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPixelSize(13);
    // QFontInfo tells of the font really matched, which may not be fixed-pitch even though the
    // request was.
    if (!QFontInfo(mono).fixedPitch()) {
        mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Set again because the system font replaced the whole object. The size must be in pixels,
        // since writeReport shrinks it through pixelSize().
        mono.setPixelSize(13);
    }
    return mono;
}

// The plots above the tables, and the page size they take.
struct Page {
    // Not owned: it points to the plot on writeReport's stack.
    QCustomPlot *plot = nullptr;
    int plotHeight = 0;
    QFont mono;
    QStringList lines;
    int width = 0;
    int height = 0;
};

bool paintPage(QPaintDevice *device, const Page &page)
{
    const QFontMetrics metrics(page.mono);
    QCPPainter painter(device);
    painter.fillRect(QRect(0, 0, page.width, page.height), Qt::white);
    page.plot->toPainter(&painter, page.width, page.plotHeight);
    painter.setPen(Qt::black);
    painter.setFont(page.mono);
    // drawText places the baseline, so the ascent is added to the 20 pixel gap. This gap and the
    // line spacing must match the page height worked out in writeReport.
    int y = page.plotHeight + 20 + metrics.ascent();
    for (const QString &line : page.lines) {
        painter.drawText(20, y, line);
        y += metrics.lineSpacing();
    }
    // A painter that could not start on the device is inactive, which pdfBytes takes as failure.
    return painter.isActive();
}

// The PDF of the page, in memory.
bool pdfBytes(const Page &page, QByteArray *bytes)
{
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 96 dots per inch one painter unit is one page pixel, so paintPage can use the same
    // coordinates as for the picture.
    writer.setResolution(96);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Pixels become points of 1/72 inch: 960 pixels are 720 points.
    writer.setPageSize(QPageSize(QSizeF(page.width * 72.0 / 96, page.height * 72.0 / 96), QPageSize::Point));
    // The order matters: paintPage's painter ends when it returns, which finishes the PDF before
    // the bytes are looked at.
    return paintPage(&writer, page) && !bytes->isEmpty();
}

bool pngBytes(const Page &page, QByteArray *bytes)
{
    QImage image(page.width, page.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    paintPage(&image, page);
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly);
    // An image too large to allocate is null, and saving it returns false.
    return image.save(&buffer, "PNG");
}

} // namespace

Result<QString> writeReport(const QString &name, const Analysis &a, int width, const QString &png, const QString &pdf,
                            const QStringList &more)
{
    return writeReport(name, a, width, png, pdf, savefile::save, more);
}

Result<QString> writeReport(const QString &name, const Analysis &a, int width, const QString &png, const QString &pdf,
                            SaveBytes save, const QStringList &more)
{
    QCustomPlot plot;
    Page page;
    page.plot = &plot;
    page.plotHeight = plotsHeight(a, width);
    page.mono = tableFont();
    page.lines = analysisTable(a).split(QLatin1Char('\n'));
    if (!more.isEmpty())
        page.lines += QStringList{QString()} + more;
    // The picture is width pixels wide: tables wider than that are set in
    // a smaller size of their font, down to one still read on screen, and
    // beyond it cut at the picture's edge.
    const auto tableWidth = [&page] {
        // Measured afresh on every call, because the loop below changes the font between calls.
        const QFontMetrics metrics(page.mono);
        int widest = 0;
        for (const QString &line : page.lines)
            widest = qMax(widest, metrics.horizontalAdvance(line));
        return widest;
    };
    // The 40 is the 20 pixel margin on both sides.
    while (tableWidth() + 40 > width && page.mono.pixelSize() > 8)
        page.mono.setPixelSize(page.mono.pixelSize() - 1);
    // Taken after the loop, so the height fits the final font size: plots of 1000 pixels and 30
    // lines spaced 15 apart make 1490.
    const QFontMetrics metrics(page.mono);
    page.width = width;
    page.height = page.plotHeight + 20 + metrics.lineSpacing() * page.lines.size() + 20;
    drawReportPlots(&plot, name, a, page.width, page.plotHeight);

    QByteArray bytes;
    if (!png.isEmpty()) {
        if (!pngBytes(page, &bytes))
            return Result<QString>::failure(png + QStringLiteral(": cannot draw the picture"));
        // A failed save ends here, before the PDF is tried; a picture already saved stays if the
        // PDF fails later.
        if (const auto saved = save(png, bytes); !saved)
            return saved;
    }
    if (!pdf.isEmpty()) {
        // Emptied so that the check in pdfBytes cannot be met by the PNG's bytes.
        bytes.clear();
        if (!pdfBytes(page, &bytes))
            return Result<QString>::failure(pdf + QStringLiteral(": cannot draw the PDF"));
        return save(pdf, bytes);
    }
    return Result<QString>::success();
}

} // namespace report
