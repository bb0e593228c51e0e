// SPDX-License-Identifier: GPL-3.0-or-later
// The report's plots: level labels never cover one another, however close
// the levels lie, and each key's verdict is drawn.

#include "clitest.h"
#include "report/levellabels.h"
#include "report/reportpage.h"
#include "report/reportplot.h"

#include <qcustomplot.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Compares each pair once, j starting past i, and stops at the first that meets, leaving why
// untouched when none does. QRectF::intersects does not count a shared edge, so labels stacked
// edge to edge pass.
bool apart(const QVector<QRectF> &rects, QString *why)
{
    for (int i = 0; i < rects.size(); ++i)
        for (int j = i + 1; j < rects.size(); ++j)
            if (rects[i].intersects(rects[j])) {
                *why = QStringLiteral("labels %1 and %2 meet").arg(i).arg(j);
                return false;
            }
    return true;
}

// The key model's frames at rate a second from start on, stamped as Save
// writes them.
QByteArray stampedCapture(touchsim::KeyModelConfig model, int frames, double rate, const QDateTime &start)
{
    touchsim::KeyModel km(model);
    const int blocks = km.blocks();
    QByteArray out;
    // One buffer serves all frames, key by key: with 4 blocks, key 1's block 2 is at 1 * 4 + 2 =
    // 6. The fill loops overwrite every slot, so nothing carries over from the frame before.
    QVector<int> f(model.keys * blocks);
    for (int i = 0; i < frames; ++i) {
        const std::vector<uint8_t> scan = km.scanFrame(i / rate);
        for (int b = 0; b < blocks; ++b)
            for (int k = 0; k < model.keys; ++k)
                f[k * blocks + b] = km.layout().value(scan.data(), k, b);
        // The stamp is counted from start by frame number, not from the stamp before, so cutting
        // to whole milliseconds cannot add up over 144000 frames. At rate 5, frame 3 is 600 ms
        // after start.
        out += toHexText(debugframes::makeFrame(f)).toLatin1() + " | "
            + start.addMSecs(qint64(i * 1000.0 / rate)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1()
            + "\r\n";
    }
    return out;
}

} // namespace

// Qt Test runs each slot once per row of its _data partner. The tests go from bare rectangles out
// of placeLabels, through labels measured on a drawn plot, to every text of the whole report and
// the PNG written from it.
class TestReportPlot : public QObject
{
    Q_OBJECT

private slots:
    void placedApart_data();
    void placedApart();
    void drawnLabelsApart_data();
    void drawnLabelsApart();
    void nothingCovered_data();
    void nothingCovered();
};

void TestReportPlot::placedApart_data()
{
    QTest::addColumn<QVector<double>>("levels");
    QTest::addColumn<bool>("onLevels"); // room enough: each label on its level

    QTest::newRow("far apart") << QVector<double>{40, 120, 200} << true;
    // Out of order on purpose: the rectangles must come back in the order of the levels given,
    // since the test pairs them by index.
    QTest::newRow("one pixel apart") << QVector<double>{100, 101, 102, 99} << false;
    QTest::newRow("the same level") << QVector<double>{150, 150, 150} << false;
    // A label 16 high with its bottom on level 2 would start at -14, so it has to move down and
    // push its neighbours.
    QTest::newRow("at the top edge") << QVector<double>{2, 3, 60} << false;
    QTest::newRow("at the bottom edge") << QVector<double>{240, 249, 250} << false;
    // 30 labels of height 16 need 480 of the 250 there are, so this row asks only that they stay
    // apart.
    QTest::newRow("more than fit") << QVector<double>(30, 125.0) << false;
}

void TestReportPlot::placedApart()
{
    QFETCH(QVector<double>, levels);
    QFETCH(bool, onLevels);
    const QVector<QSizeF> sizes(levels.size(), QSizeF(180, 16));
    const QVector<QRectF> rects = report::placeLabels(levels, sizes, 10, 0, 250);
    QString why;
    QVERIFY2(apart(rects, &why), qPrintable(why));
    // Height 16 plus a gap of 1 for each label: 14 labels take 238 and count as fitting, 15 take
    // 255 and do not. Only when they fit must they stay within 0 to 250.
    const bool fit = levels.size() * 17 <= 250;
    for (int i = 0; i < rects.size(); ++i) {
        // With room enough a label stands on its level, its bottom edge at the level's own
        // coordinate.
        if (onLevels)
            QCOMPARE(rects[i].bottom(), levels[i]);
        if (fit)
            QVERIFY(rects[i].top() >= 0 && rects[i].bottom() <= 250);
        // The order of the levels is kept.
        for (int j = 0; j < rects.size(); ++j)
            if (levels[i] < levels[j])
                QVERIFY(rects[i].top() < rects[j].top());
    }
}

void TestReportPlot::drawnLabelsApart_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("verdicts");

    // The model's keys rest 5 to 11 below the reference, touches go 60 down:
    // triggers at the lowest quiet and the highest touched values.
    QTest::newRow("triggers on the worst cases") << QStringList{"--dif", "62,8,30,30"}
                                                 << QStringList{"FAIL", "FAIL", "pass", "pass"};
    // 0, 1 and 2 are shallower than the 5 to 11 the keys rest at, so those keys fail; 30 lies
    // between rest and the touch depth of 60 and passes.
    QTest::newRow("triggers on the reference") << QStringList{"--dif", "0,1,2,30"}
                                               << QStringList{"FAIL", "FAIL", "FAIL", "pass"};
}

void TestReportPlot::drawnLabelsApart()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, verdicts);
    touchsim::KeyModelConfig model;
    model.touches = {{0, 1.0, 2.5, -1, 0}, {1, 3.0, 4.0, -1, 0}};
    cli::Analysis a;
    QString error;
    QVERIFY2(clitest::analyse(clitest::modelCapture(model, 300, 50), options, &a, &error), qPrintable(error));
    // The verdicts are checked before anything is drawn, so a wrong analysis shows here and not as
    // a miscounted text below. Only the start is compared, as more may follow the word.
    for (int k = 0; k < 4; ++k)
        QVERIFY2(report::keyVerdict(a.keys[size_t(k)]).text.startsWith(verdicts[k]),
                 qPrintable(report::keyVerdict(a.keys[size_t(k)]).text));

    QCustomPlot plot;
    report::drawReportPlots(&plot, QStringLiteral("capture.txt"), a, 1200, 1080);
    QImage image(1200, 1080, QImage::Format_RGB32);
    QCPPainter painter(&image);
    // Drawing lays the plot out at this size; the pixel positions read below hold only after it.
    plot.toPainter(&painter, 1200, 1080);
    painter.end();
    QVector<QRectF> rects;
    int verdictTexts = 0;
    for (int i = 0; i < plot.itemCount(); ++i) {
        auto *text = qobject_cast<QCPItemText *>(plot.item(i));
        if (!text)
            continue;
        // Level labels are told from the other texts by object name alone. Of the rest only those
        // starting with pass or FAIL are counted, so notes do not disturb the count.
        if (text->objectName() != QLatin1String(report::kLevelLabelName)) {
            verdictTexts += text->text().startsWith("pass") || text->text().startsWith("FAIL");
            continue;
        }
        const QFontMetricsF metrics(text->font());
        // The box takes the item's position as its top left corner and the text as a single line,
        // with 2 pixels of width to spare.
        rects << QRectF(text->position->pixelPosition(),
                        QSizeF(metrics.horizontalAdvance(text->text()) + 2, metrics.height()));
    }
    QCOMPARE(verdictTexts, 4);
    // Without a least number, an empty list would pass the check for overlaps.
    QVERIFY(rects.size() >= 4 * 2);
    QString why;
    QVERIFY2(apart(rects, &why), qPrintable(why));
}

void TestReportPlot::nothingCovered_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("span");   // in the title
    QTest::addColumn<QString>("tick");   // a tick label there must be
    QTest::addColumn<int>("width");
    // Shallow triggers and noise: FAIL verdicts, long ones, and drift notes.
    QTest::newRow("a minute, failing") << 3000 << 50.0 << QStringList{"--dif", "62,8,30,30"} << "(1 min 00 s, "
                                       << "23:59:00" << 1600;
    // 144000 frames at 5 a second are 28800 s, 8 hours. The last frame is 0.2 s short of 06:00,
    // hence 05:59 in the title. Midnight falls inside, so its tick carries the new date.
    QTest::newRow("8 hours across midnight") << 144000 << 5.0 << QStringList{"--dif", "30,9,30,30", "--debounce", "1"}
                                             << "(8 h 00 min, 2026-03-05 22:00 to 2026-03-06 05:59)"
                                             << "00:00\n2026-03-06" << 1600;
    QTest::newRow("8 hours, narrow") << 144000 << 5.0 << QStringList{"--dif", "30,9,30,30", "--debounce", "1"}
                                     << "(8 h 00 min, " << "04:00" << 800;
}

// Every text of the report (title, legend, verdicts, notes, level labels)
// clear of the others and of the plots, so none covers a curve, its extremes
// or the safe band; the frame axis in clock time, the date under the tick
// where it changes; the span in the title; the picture exactly as wide as
// asked, its tables included.
void TestReportPlot::nothingCovered()
{
    QFETCH(int, frames);
    QFETCH(double, rate);
    QFETCH(QStringList, options);
    QFETCH(QString, span);
    QFETCH(QString, tick);
    QFETCH(int, width);
    touchsim::KeyModelConfig model;
    model.noise = 6;
    model.loopPeriod = 600;
    model.touches = {{0, 20, 21, -1, 0}, {1, 40, 41, -1, 0}, {2, 60, 61, -1, 0}, {3, 80, 81, -1, 0}};
    model.faults.drift = -0.05;
    model.faults.keys = 0x08;
    cli::Analysis a;
    QString error;
    const QDateTime start(QDate(2026, 3, 5), QTime(22, 0), Qt::UTC);
    // The short capture starts 7110 s after 22:00, at 23:58:30, and lasts 3000 / 50 = 60 s. That
    // puts the 23:59:00 tick in its middle and ends it before midnight.
    const QByteArray text = stampedCapture(model, frames, rate, frames > 10000 ? start : start.addSecs(7110));
    QVERIFY2(clitest::analyse(text, options, &a, &error, true), qPrintable(error));

    QCustomPlot plot;
    // The height follows from the analysis and the width; drawing, pixmap and the bounds check
    // below must all use this same pair.
    const int height = report::plotsHeight(a, width);
    report::drawReportPlots(&plot, QStringLiteral("capture.txt"), a, width, height);
    plot.toPixmap(width, height); // laid out and drawn as the report is
    QVector<QRectF> texts;
    QStringList names;
    bool failing = false;
    for (int i = 0; i < plot.itemCount(); ++i)
        if (auto *t = qobject_cast<QCPItemText *>(plot.item(i))) {
            texts << report::textBox(t);
            names << t->text();
            failing |= t->text().contains(QStringLiteral("FAIL"));
        }
    // Makes sure the row did produce a FAIL text, or its layout would go untested.
    QVERIFY(failing);
    auto *title = qobject_cast<QCPTextElement *>(plot.plotLayout()->element(0, 0));
    QVERIFY(title);
    // The title may be broken into lines, so line breaks are read as spaces before the span is
    // looked for.
    QVERIFY2(title->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).contains(span), qPrintable(title->text()));
    // Title and legend are layout elements, not items, so the loop above misses them. texts and
    // names must grow together, as the messages below take a name by its text's index.
    texts << title->outerRect() << plot.legend->outerRect();
    names << QStringLiteral("title") << QStringLiteral("legend");
    for (int i = 0; i < texts.size(); ++i) {
        QVERIFY2(QRectF(0, 0, width, height).contains(texts[i]), qPrintable(names[i]));
        for (int j = i + 1; j < texts.size(); ++j)
            QVERIFY2(!texts[i].intersects(texts[j]), qPrintable(names[i] + QStringLiteral(" / ") + names[j]));
        // Every axis rect is tried, the spectra too. Each is shrunk by 1 pixel a side, so a text
        // may touch a plot's frame but not reach inside.
        for (int r = 0; r < plot.axisRectCount(); ++r)
            QVERIFY2(!texts[i].intersects(QRectF(plot.axisRect(r)->rect()).adjusted(1, 1, -1, -1)),
                     qPrintable(names[i] + QStringLiteral(" over plot %1: %2,%3 %4x%5").arg(r)
                                    .arg(texts[i].x()).arg(texts[i].y()).arg(texts[i].width()).arg(texts[i].height())));
    }
    // Takes 04:00, 23:59:00 or 00:00 with 2026-03-06 on a second line; a bare frame number such as
    // 1500 does not match.
    const QRegularExpression clock(QStringLiteral("^[0-2][0-9]:[0-5][0-9](:[0-5][0-9])?(\\n2026-03-0[56])?$"));
    // The keys' plots, under the title and the legend (their spectra beside them).
    for (int r = 0; r < int(a.keys.size()); ++r) {
        // Rows 0 and 1 of the layout hold title and legend, so key 0 is in row 2. The labels exist
        // only once the plot has been drawn.
        auto *rect = qobject_cast<QCPAxisRect *>(plot.plotLayout()->element(r + 2, 0));
        QVERIFY(rect);
        const QVector<QString> labels = rect->axis(QCPAxis::atBottom)->tickVectorLabels();
        QVERIFY(labels.size() >= 2);
        QVERIFY2(labels.first().contains(QLatin1Char('\n')), qPrintable(labels.first())); // the date at the start
        for (const QString &label : labels)
            QVERIFY2(clock.match(label).hasMatch(), qPrintable(label));
        // The whole label must be equal, so a tick expected with a date needs its second line and
        // one without must have none.
        QVERIFY2(labels.contains(tick), qPrintable(QStringList(labels.toList()).join(QLatin1Char(' '))));
    }

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("report.png"));
    QVERIFY(report::writeReport(QStringLiteral("capture.txt"), a, width, png, QString()));
    // An image that cannot be read has width 0, so this also fails on a missing or broken PNG.
    QCOMPARE(QImage(png).width(), width);
}

// The plot widget, fonts and pixmaps need a GUI application, which this main creates before the
// tests run.
QTEST_MAIN(TestReportPlot)
#include "tst_reportplot.moc"
