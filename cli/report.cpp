#include "analysis.h"
#include "capturestream.h"
#include "commands.h"
#include "common.h"

#include <qcustomplot.h>

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPdfWriter>

namespace cli {

namespace {

const QColor kFrequencyColors[4] = {QColor(31, 119, 180), QColor(44, 160, 44), QColor(255, 127, 14),
                                    QColor(148, 103, 189)};

// More frames than this are drawn as the lowest and highest value of each
// of about half as many buckets, which looks the same at report width.
constexpr qint64 MaxPoints = 6000;

// One key's channels relative to their reference levels, so the four
// frequencies share one axis and one trigger line.
void drawKey(QCustomPlot *plot, QCPAxisRect *rect, const Analysis &a, const KeyStats &ks, bool legend)
{
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    x->setLabel(QStringLiteral("frame"));
    y->setLabel(QStringLiteral("key %1: value - reference").arg(ks.key));
    const qint64 n = a.frames;
    const qint64 bucket = n > MaxPoints ? (2 * n + MaxPoints - 1) / MaxPoints : 1;
    double lowest = 0, highest = 0;
    for (const KeyChannelStats &cs : ks.channels) {
        QCPGraph *g = plot->addGraph(x, y);
        QColor color = kFrequencyColors[cs.frequency];
        g->setPen(QPen(color, cs.decision ? 1.6 : 1.0));
        g->setName(QStringLiteral("%1%2").arg(frequencyName(cs.frequency), cs.decision ? QStringLiteral(" *") : QString()));
        const int ref = a.config.references[cs.frequency];
        QVector<double> keys, values;
        keys.reserve(int(2 * n / bucket + 2));
        values.reserve(int(2 * n / bucket + 2));
        for (qint64 i = 0; i < n; i += bucket) {
            int lo = 65535, hi = 0;
            qint64 loAt = i, hiAt = i;
            for (qint64 j = i; j < qMin(n, i + bucket); ++j) {
                const int v = a.values.at(j, cs.channel);
                if (v < lo) {
                    lo = v;
                    loAt = j;
                }
                if (v > hi) {
                    hi = v;
                    hiAt = j;
                }
            }
            const qint64 first = qMin(loAt, hiAt), second = qMax(loAt, hiAt);
            const int firstV = first == loAt ? lo : hi, secondV = first == loAt ? hi : lo;
            keys << double(first + 1);
            values << double(firstV - ref);
            if (second != first) {
                keys << double(second + 1);
                values << double(secondV - ref);
            }
            lowest = qMin(lowest, double(lo - ref));
            highest = qMax(highest, double(hi - ref));
        }
        g->setData(keys, values, true);
        if (!legend)
            g->removeFromLegend();
    }
    const double trigger = -double(ks.difference & 0xFF);
    lowest = qMin(lowest, trigger);

    // The frames the replay reports the key, shaded.
    const uint8_t bit = uint8_t(1u << ks.key);
    for (qint64 i = 0; i < n;) {
        if (!(a.results[size_t(i)] & bit)) {
            ++i;
            continue;
        }
        qint64 j = i;
        while (j < n && (a.results[size_t(j)] & bit))
            ++j;
        auto *shade = new QCPItemRect(plot);
        shade->setClipAxisRect(rect);
        shade->setLayer(QStringLiteral("background"));
        for (QCPItemPosition *p : {shade->topLeft, shade->bottomRight}) {
            p->setAxes(x, y);
            p->setAxisRect(rect);
            p->setTypeX(QCPItemPosition::ptPlotCoords);
            p->setTypeY(QCPItemPosition::ptAxisRectRatio);
        }
        shade->topLeft->setCoords(double(i + 1) - 0.5, 0);
        shade->bottomRight->setCoords(double(j) + 0.5, 1);
        shade->setPen(Qt::NoPen);
        shade->setBrush(QColor(214, 39, 40, 45));
        i = j;
    }

    const auto level = [&](double at, const QPen &pen, const QString &label) {
        auto *line = new QCPItemStraightLine(plot);
        line->setClipAxisRect(rect);
        for (QCPItemPosition *p : {line->point1, line->point2}) {
            p->setAxes(x, y);
            p->setAxisRect(rect);
        }
        line->point1->setCoords(0, at);
        line->point2->setCoords(1, at);
        line->setPen(pen);
        auto *text = new QCPItemText(plot);
        text->setClipAxisRect(rect);
        text->position->setAxes(x, y);
        text->position->setAxisRect(rect);
        text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(0.005, at);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        text->setText(label);
        text->setColor(pen.color());
    };
    QStringList refs;
    for (const KeyChannelStats &cs : ks.channels)
        refs << QStringLiteral("%1 %2").arg(frequencyName(cs.frequency)).arg(a.config.references[cs.frequency]);
    level(0, QPen(Qt::darkGray, 1.2, Qt::DashLine), QStringLiteral("reference (") + refs.join(QStringLiteral(", ")) + QLatin1Char(')'));
    level(trigger, QPen(QColor(214, 39, 40), 1.4, Qt::DashDotLine),
          QStringLiteral("trigger: reference - %1").arg(ks.difference));
    if (ks.hasSuggestion && ks.suggested != ks.difference)
        level(-ks.suggested, QPen(QColor(23, 190, 207), 1.2, Qt::DotLine),
              QStringLiteral("suggested trigger: reference - %1").arg(ks.suggested));
    const double span = qMax(1.0, highest - lowest);
    y->setRange(lowest - 0.12 * span, highest + 0.12 * span);
    x->setRange(0.5, double(qMax<qint64>(n, 1)) + 0.5);
}

} // namespace

int report(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Draws a capture for tuning as a PNG picture (and a PDF when asked): per key its channels "
                       "over the frames, drawn relative to their reference levels so that all frequencies share "
                       "one axis; the reference level and the trigger level (reference minus the touch "
                       "difference) as lines, the suggested trigger level too where it differs; the frames where "
                       "the replay reports the key shaded; and below, the tables of the stats subcommand, which "
                       "explains the figures and the options --quiet and --touch. Needs no display.\n\n")
        + tuneOptionsNote());
    addTuneOptions(&parser);
    addRangeOptions(&parser);
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                      QStringLiteral("The PNG picture to write (default: the capture's name with .png in place of "
                                     "its suffix; needed when reading standard input)."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("pdf"), QStringLiteral("Also write the report as a PDF to FILE."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("Width of the picture in pixels, 800 to 6000 (default 1600)."),
                      QStringLiteral("PIXELS")});
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("Capture as Palvitra saves it (with or without time stamps, CR LF or "
                                                "LF line ends); standard input when absent or -."),
                                 QStringLiteral("[file]"));
    const int parsed = parseArguments(&parser, QStringLiteral("report"), args);
    if (parsed >= 0)
        return parsed;
    AnalysisOptions options;
    QString error;
    if (!readTuneOptions(parser, &options.config, &error) || !readRangeOptions(parser, &options, &error))
        return fail(QStringLiteral("report: ") + error, ExitUsage);
    int width = 1600;
    if (parser.isSet(QStringLiteral("width"))) {
        bool ok = false;
        width = parser.value(QStringLiteral("width")).toInt(&ok);
        if (!ok || width < 800 || width > 6000)
            return fail(QStringLiteral("report: --width: expected 800 to 6000 pixels, not '%1'")
                            .arg(parser.value(QStringLiteral("width"))),
                        ExitUsage);
    }
    const QString input = parser.positionalArguments().value(0);
    QString output = parser.value(QStringLiteral("output"));
    if (output.isEmpty()) {
        if (input.isEmpty() || input == QLatin1String("-"))
            return fail(QStringLiteral("report: reading standard input needs --output FILE"), ExitUsage);
        const QFileInfo info(input);
        output = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".png");
    }

    QFile file;
    QString name;
    if (!openInput(input, &file, &name, &error))
        return fail(error);
    CaptureStream stream(&file, name);
    Analysis a;
    if (!analyseCapture(&stream, options, &a))
        return fail(stream.error());

    QCustomPlot plot;
    plot.plotLayout()->clear();
    auto *title = new QCPTextElement(&plot,
                                     QStringLiteral("%1: %2 frames, %3 mode, %4 keys; shaded: frames the replay "
                                                    "reports the key")
                                         .arg(QFileInfo(name).fileName())
                                         .arg(a.frames)
                                         .arg(a.config.reliability ? QStringLiteral("reliability")
                                                                   : QStringLiteral("sensitivity"))
                                         .arg(a.config.keys),
                                     QFont(QStringLiteral("sans"), 12, QFont::Bold));
    plot.plotLayout()->addElement(0, 0, title);
    for (size_t k = 0; k < a.keys.size(); ++k) {
        auto *rect = new QCPAxisRect(&plot);
        plot.plotLayout()->addElement(int(k) + 1, 0, rect);
        if (k == 0) {
            plot.legend = new QCPLegend;
            rect->insetLayout()->addElement(plot.legend, Qt::AlignRight | Qt::AlignBottom);
            plot.legend->setLayer(QStringLiteral("legend"));
            plot.legend->setVisible(true);
            plot.legend->setBrush(QColor(255, 255, 255, 220));
        }
        drawKey(&plot, rect, a, a.keys[k], k == 0);
    }
    const int plotHeight = 40 + 260 * int(a.keys.size());

    const QString table = analysisTable(a);
    // The tables line up only in a fixed-pitch font.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPixelSize(13);
    if (!QFontInfo(mono).fixedPitch())
        mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics metrics(mono);
    const QStringList lines = table.split(QLatin1Char('\n'));
    int tableWidth = 0;
    for (const QString &line : lines)
        tableWidth = qMax(tableWidth, metrics.horizontalAdvance(line));
    width = qMax(width, tableWidth + 40);
    const int height = plotHeight + 20 + metrics.lineSpacing() * lines.size() + 20;

    const auto paint = [&](QPaintDevice *device) {
        QCPPainter painter(device);
        painter.fillRect(QRect(0, 0, width, height), Qt::white);
        plot.toPainter(&painter, width, plotHeight);
        painter.setPen(Qt::black);
        painter.setFont(mono);
        int y = plotHeight + 20 + metrics.ascent();
        for (const QString &line : lines) {
            painter.drawText(20, y, line);
            y += metrics.lineSpacing();
        }
        return painter.isActive();
    };

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    paint(&image);
    if (!image.save(output, "PNG"))
        return fail(QStringLiteral("%1: cannot write the picture").arg(output));
    if (parser.isSet(QStringLiteral("pdf"))) {
        const QString pdf = parser.value(QStringLiteral("pdf"));
        {
            QFile probe(pdf);
            if (!probe.open(QIODevice::WriteOnly))
                return fail(pdf + QStringLiteral(": ") + probe.errorString());
        }
        QPdfWriter writer(pdf);
        writer.setResolution(96);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QSizeF(width * 72.0 / 96, height * 72.0 / 96), QPageSize::Point));
        if (!paint(&writer))
            return fail(pdf + QStringLiteral(": cannot write the PDF"));
    }
    return ExitOk;
}

} // namespace cli
