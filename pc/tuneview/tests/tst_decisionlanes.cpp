// SPDX-License-Identifier: GPL-3.0-or-later
// Lanes as strips of one shared axis rect (the plain view, frames from 0 on
// its key axis), and the lamps, on a board recording fed as it arrives.
#include "tuneview/decisionlanes.h"
#include "tuneview/keylamps.h"
#include "tuneviewtest.h"

#include <qcustomplot.h>

#include <QtTest>

class TestDecisionLanes : public QObject
{
    Q_OBJECT
private slots:
    void stripsOfOneRect();
};

void TestDecisionLanes::stripsOfOneRect()
{
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(tuneviewtest::demo(30, 6), &r, &error), qPrintable(error));
    tuneview::LiveDecision d;
    QVERIFY(d.start(tuning::TuneConfig::moduleDefaults()));
    QCustomPlot plot;
    plot.resize(800, 400);
    plot.xAxis->setRange(-0.5, r.frames.size() - 0.5);
    tuneview::DecisionLanes lanes(&plot);
    lanes.setKeyOffset(-1);
    for (int k = 0; k < 4; ++k)
        lanes.setLane(k, plot.axisRect(), 1 - 0.05 * (k + 1), 1 - 0.05 * k);
    tuneview::KeyLamps lamps;
    int litFrames[4] = {};
    for (int i = 0; i < r.frames.size(); ++i) {
        tuneviewtest::feed(r, i, i + 1, false, &d);
        lanes.update(d);
        lamps.setResult(d.current());
        for (int k = 0; k < 4; ++k)
            litFrames[k] += lamps.isLit(k);
    }
    plot.replot();
    for (int k = 0; k < 4; ++k) {
        const QVector<QPair<qint64, qint64>> spans = lanes.spans(k);
        QCOMPARE(spans.size(), 1);
        QCOMPARE(int(spans[0].second - spans[0].first + 1), litFrames[k]);
        // The first frame reported, from the board's own record.
        int first = 0;
        while (!(r.results[first] & (1 << k)))
            ++first;
        QCOMPARE(spans[0].first, qint64(first + 1));
        // Its strip, at frame index first on the key axis.
        auto *shade = qobject_cast<QCPItemRect *>(plot.item(k));
        QVERIFY(shade);
        const QRect rect = plot.axisRect()->rect();
        QCOMPARE(shade->topLeft->pixelPosition().y(), rect.top() + (1 - 0.05 * (k + 1)) * rect.height());
        QCOMPARE(shade->topLeft->pixelPosition().x(), plot.xAxis->coordToPixel(first - 0.5));
    }
}

QTEST_MAIN(TestDecisionLanes)
#include "tst_decisionlanes.moc"
