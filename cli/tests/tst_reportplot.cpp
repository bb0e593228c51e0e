// SPDX-License-Identifier: GPL-3.0-or-later
// The report's plots: level labels never cover one another, however close
// the levels lie, and each key's verdict is drawn.

#include "clitest.h"
#include "report/levellabels.h"
#include "report/reportplot.h"

#include <qcustomplot.h>

#include <QtTest>

namespace {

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

} // namespace

class TestReportPlot : public QObject
{
    Q_OBJECT

private slots:
    void placedApart_data();
    void placedApart();
    void drawnLabelsApart_data();
    void drawnLabelsApart();
};

void TestReportPlot::placedApart_data()
{
    QTest::addColumn<QVector<double>>("levels");
    QTest::addColumn<bool>("onLevels"); // room enough: each label on its level

    QTest::newRow("far apart") << QVector<double>{40, 120, 200} << true;
    QTest::newRow("one pixel apart") << QVector<double>{100, 101, 102, 99} << false;
    QTest::newRow("the same level") << QVector<double>{150, 150, 150} << false;
    QTest::newRow("at the top edge") << QVector<double>{2, 3, 60} << false;
    QTest::newRow("at the bottom edge") << QVector<double>{240, 249, 250} << false;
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
    const bool fit = levels.size() * 17 <= 250;
    for (int i = 0; i < rects.size(); ++i) {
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
    for (int k = 0; k < 4; ++k)
        QVERIFY2(report::keyVerdict(a.keys[size_t(k)]).text.startsWith(verdicts[k]),
                 qPrintable(report::keyVerdict(a.keys[size_t(k)]).text));

    QCustomPlot plot;
    report::drawReportPlots(&plot, QStringLiteral("capture.txt"), a, 1200, 1080);
    QImage image(1200, 1080, QImage::Format_RGB32);
    QCPPainter painter(&image);
    plot.toPainter(&painter, 1200, 1080);
    painter.end();
    QVector<QRectF> rects;
    int verdictTexts = 0;
    for (int i = 0; i < plot.itemCount(); ++i) {
        auto *text = qobject_cast<QCPItemText *>(plot.item(i));
        if (!text)
            continue;
        if (text->objectName() != QLatin1String(report::kLevelLabelName)) {
            verdictTexts += text->text().startsWith("pass") || text->text().startsWith("FAIL");
            continue;
        }
        const QFontMetricsF metrics(text->font());
        rects << QRectF(text->position->pixelPosition(),
                        QSizeF(metrics.horizontalAdvance(text->text()) + 2, metrics.height()));
    }
    QCOMPARE(verdictTexts, 4);
    QVERIFY(rects.size() >= 4 * 2);
    QString why;
    QVERIFY2(apart(rects, &why), qPrintable(why));
}

QTEST_MAIN(TestReportPlot)
#include "tst_reportplot.moc"
