#include "analysis.h"
#include "capturestream.h"
#include "commands.h"
#include "common.h"
#include "keyplot.h"

#include <qcustomplot.h>

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPdfWriter>

namespace cli {

namespace {

// More frames than this are drawn as the lowest and highest value of each
// of about half as many buckets, which looks the same at report width.
constexpr qint64 MaxPoints = 6000;

using keyplot::drawLevel;

// One key's channels relative to their reference levels, so the four
// frequencies share one axis and one trigger line.
void drawKey(QCustomPlot *plot, QCPAxisRect *rect, const Analysis &a, const KeyStats &ks, bool legend)
{
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    x->setLabel(QStringLiteral("frame"));
    y->setLabel(QStringLiteral("key %1: value - reference").arg(ks.key));
    const qint64 n = a.frames;
    const qint64 bucket = keyplot::bucketFor(n, MaxPoints);
    double lowest = 0, highest = 0;
    for (const KeyChannelStats &cs : ks.channels) {
        QCPGraph *g = plot->addGraph(x, y);
        QColor color = keyplot::frequencyColor(cs.frequency);
        g->setPen(QPen(color, cs.decision ? 1.6 : 1.0));
        g->setName(QStringLiteral("%1%2").arg(frequencyName(cs.frequency), cs.decision ? QStringLiteral(" *") : QString()));
        QVector<double> keys, values;
        keyplot::channelCurve(a.values, n, cs.channel, a.config.references[cs.frequency], bucket, &keys, &values, &lowest,
                              &highest);
        g->setData(keys, values, true);
        if (!legend)
            g->removeFromLegend();
    }
    const double trigger = -double(ks.difference & 0xFF);
    lowest = qMin(lowest, trigger);

    keyplot::shadeReportedFrames(plot, rect, a.results, ks.key);

    QStringList refs;
    for (const KeyChannelStats &cs : ks.channels)
        refs << QStringLiteral("%1 %2").arg(frequencyName(cs.frequency)).arg(a.config.references[cs.frequency]);
    drawLevel(plot, rect, 0, QPen(Qt::darkGray, 1.2, Qt::DashLine),
              QStringLiteral("reference (") + refs.join(QStringLiteral(", ")) + QLatin1Char(')'));
    drawLevel(plot, rect, trigger, QPen(QColor(214, 39, 40), 1.4, Qt::DashDotLine),
              QStringLiteral("trigger: reference - %1").arg(ks.difference));
    if (ks.hasSuggestion && ks.suggested != ks.difference)
        drawLevel(plot, rect, -ks.suggested, QPen(QColor(23, 190, 207), 1.2, Qt::DotLine),
                  QStringLiteral("suggested trigger: reference - %1").arg(ks.suggested));
    const double span = qMax(1.0, highest - lowest);
    y->setRange(lowest - 0.12 * span, highest + 0.12 * span);
    x->setRange(0.5, double(qMax<qint64>(n, 1)) + 0.5);
}

void addReportOptions(QCommandLineParser *parser)
{
    parser->setApplicationDescription(
        QStringLiteral("Draws a capture for tuning as a PNG picture (and a PDF when asked): per key its channels "
                       "over the frames, drawn relative to their reference levels so that all frequencies share "
                       "one axis; the reference level and the trigger level (reference minus the touch "
                       "difference) as lines, the suggested trigger level too where it differs; the frames where "
                       "the replay reports the key shaded; and below, the tables of the stats subcommand, which "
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

// The title and one plot per key, the legend inside the first.
void layoutPlots(QCustomPlot *plot, const QString &name, const Analysis &a)
{
    plot->plotLayout()->clear();
    auto *title = new QCPTextElement(plot,
                                     QStringLiteral("%1: %2 frames, %3 mode, %4 keys; shaded: frames the replay "
                                                    "reports the key")
                                         .arg(QFileInfo(name).fileName())
                                         .arg(a.frames)
                                         .arg(a.config.reliability ? QStringLiteral("reliability")
                                                                   : QStringLiteral("sensitivity"))
                                         .arg(a.config.keys),
                                     QFont(QStringLiteral("sans"), 12, QFont::Bold));
    plot->plotLayout()->addElement(0, 0, title);
    for (size_t k = 0; k < a.keys.size(); ++k) {
        auto *rect = new QCPAxisRect(plot);
        plot->plotLayout()->addElement(int(k) + 1, 0, rect);
        if (k == 0) {
            plot->legend = new QCPLegend;
            rect->insetLayout()->addElement(plot->legend, Qt::AlignRight | Qt::AlignBottom);
            plot->legend->setLayer(QStringLiteral("legend"));
            plot->legend->setVisible(true);
            plot->legend->setBrush(QColor(255, 255, 255, 220));
        }
        drawKey(plot, rect, a, a.keys[k], k == 0);
    }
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

    QFile file;
    QString name;
    QString error;
    if (!openInput(options.input, &file, &name, &error))
        return fail(error);
    CaptureStream stream(&file, name, true);
    Analysis a;
    if (!analyseCapture(&stream, options.analysis, &a))
        return fail(stream.error());

    QCustomPlot plot;
    layoutPlots(&plot, name, a);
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
