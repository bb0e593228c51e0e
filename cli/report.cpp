#include "analysis.h"
#include "capturestream.h"
#include "commands.h"
#include "common.h"
#include "reportplot.h"

#include <qcustomplot.h>

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPdfWriter>

namespace cli {

namespace {

void addReportOptions(QCommandLineParser *parser)
{
    parser->setApplicationDescription(
        QStringLiteral("Draws a capture for tuning as a PNG picture (and a PDF when asked): per key its channels "
                       "over the frames, drawn relative to their reference levels so that all frequencies share "
                       "one axis; the reference level and the trigger level (reference minus the touch "
                       "difference) as lines, the suggested trigger level too where it differs, and beside them the "
                       "worst cases they must keep apart (the lowest quiet value and the highest value held inside "
                       "a touch, on the channels the decision reads); the frames where the replay reports the key "
                       "shaded; the key's verdict (pass, or what failed against the known touches); and below, the tables of the stats subcommand, which "
                       "explains the figures and the options --quiet and --touch. Needs no display.\n\n")
        + tuneOptionsNote());
    addTuneOptions(parser);
    addRangeOptions(parser);
    parser->addOption({{QStringLiteral("o"), QStringLiteral("output")},
                       QStringLiteral("The PNG picture to write (default: the capture's name with .png in place of "
                                      "its suffix; needed when reading standard input)."),
                       QStringLiteral("FILE")});
    parser->addOption({QStringLiteral("pdf"), QStringLiteral("Also write the report as a PDF to FILE."),
                       QStringLiteral("FILE")});
    parser->addOption({QStringLiteral("width"), QStringLiteral("Width of the picture in pixels, 800 to 6000 (default 1600)."),
                       QStringLiteral("PIXELS")});
}

struct ReportOptions {
    AnalysisOptions analysis;
    int width = 1600;
    QString input;
    QString output;
};

// The options beyond the parser's own checks; -1 when they are sound, else
// the exit status after the message.
int readReportOptions(const QCommandLineParser &parser, ReportOptions *options)
{
    QString error;
    if (!readTuneOptions(parser, &options->analysis.config, &error) || !readRangeOptions(parser, &options->analysis, &error))
        return fail(QStringLiteral("report: ") + error, ExitUsage);
    if (parser.isSet(QStringLiteral("width"))) {
        bool ok = false;
        options->width = parser.value(QStringLiteral("width")).toInt(&ok);
        if (!ok || options->width < 800 || options->width > 6000)
            return fail(QStringLiteral("report: --width: expected 800 to 6000 pixels, not '%1'")
                            .arg(parser.value(QStringLiteral("width"))),
                        ExitUsage);
    }
    options->input = parser.positionalArguments().value(0);
    options->output = parser.value(QStringLiteral("output"));
    if (options->output.isEmpty()) {
        if (options->input.isEmpty() || options->input == QLatin1String("-"))
            return fail(QStringLiteral("report: reading standard input needs --output FILE"), ExitUsage);
        const QFileInfo info(options->input);
        options->output = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".png");
    }
    return -1;
}

// The tables line up only in a fixed-pitch font.
QFont tableFont()
{
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPixelSize(13);
    if (!QFontInfo(mono).fixedPitch())
        mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return mono;
}

// The plots above the tables, and the page size they take.
struct Page {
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
    int y = page.plotHeight + 20 + metrics.ascent();
    for (const QString &line : page.lines) {
        painter.drawText(20, y, line);
        y += metrics.lineSpacing();
    }
    return painter.isActive();
}

int writePdf(const QString &pdf, const Page &page)
{
    {
        QFile probe(pdf);
        if (!probe.open(QIODevice::WriteOnly))
            return fail(pdf + QStringLiteral(": ") + probe.errorString());
    }
    QPdfWriter writer(pdf);
    writer.setResolution(96);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(page.width * 72.0 / 96, page.height * 72.0 / 96), QPageSize::Point));
    if (!paintPage(&writer, page))
        return fail(pdf + QStringLiteral(": cannot write the PDF"));
    return ExitOk;
}

} // namespace

int report(const QStringList &args)
{
    QCommandLineParser parser;
    addReportOptions(&parser);
    const int parsed = parseCaptureArguments(&parser, QStringLiteral("report"), args);
    if (parsed >= 0)
        return parsed;
    ReportOptions options;
    const int bad = readReportOptions(parser, &options);
    if (bad >= 0)
        return bad;

    CaptureInput input;
    QString error;
    if (!input.open(parser, &error))
        return fail(error);
    Analysis a;
    if (!analyseCapture(&input.stream(), options.analysis, &a))
        return fail(input.stream().error());

    QCustomPlot plot;
    Page page;
    page.plot = &plot;
    page.plotHeight = 40 + 260 * int(a.keys.size());
    page.mono = tableFont();
    const QFontMetrics metrics(page.mono);
    page.lines = analysisTable(a).split(QLatin1Char('\n'));
    int tableWidth = 0;
    for (const QString &line : page.lines)
        tableWidth = qMax(tableWidth, metrics.horizontalAdvance(line));
    page.width = qMax(options.width, tableWidth + 40);
    page.height = page.plotHeight + 20 + metrics.lineSpacing() * page.lines.size() + 20;
    drawReportPlots(&plot, input.name(), a, page.width, page.plotHeight);

    QImage image(page.width, page.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    paintPage(&image, page);
    if (!image.save(options.output, "PNG"))
        return fail(QStringLiteral("%1: cannot write the picture").arg(options.output));
    if (parser.isSet(QStringLiteral("pdf")))
        return writePdf(parser.value(QStringLiteral("pdf")), page);
    return ExitOk;
}

} // namespace cli
