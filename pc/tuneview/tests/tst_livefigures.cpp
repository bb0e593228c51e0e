// SPDX-License-Identifier: GPL-3.0-or-later
// The figures while capturing and after Stop, on a board recording: the
// last ten seconds without a suggestion, then the whole capture with one,
// and again after new parameters.
#include "tuneview/livefigures.h"
#include "tuneviewtest.h"

#include <QSignalSpy>
#include <QtTest>

class TestLiveFigures : public QObject
{
    Q_OBJECT
private slots:
    void captureThenStop();
};

void TestLiveFigures::captureThenStop()
{
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(tuneviewtest::demo(50, 24, {"--noise", "6"}), &r, &error), qPrintable(error));
    tuneview::LiveDecision d;
    QVERIFY(d.start(tuning::TuneConfig::moduleDefaults(), &error));
    tuneview::LiveFigures live(&d);
    QSignalSpy figures(&live, &tuneview::LiveFigures::figures);
    live.setCapturing(true);
    tuneviewtest::feed(r, 0, 900, true, &d);
    QVERIFY(figures.wait(5000));
    QCOMPARE(figures.last()[0].toBool(), false);
    // The edges kept away from touches.
    QVERIFY2(live.analysis().frames >= 300 && live.analysis().frames <= 501,
             qPrintable(QString::number(live.analysis().frames)));
    for (const tuning::KeyStats &ks : live.analysis().keys)
        QVERIFY(!ks.hasSuggestion);

    tuneviewtest::feed(r, 900, r.frames.size(), true, &d);
    figures.clear();
    live.setCapturing(false);
    QVERIFY(figures.wait(10000));
    QCOMPARE(figures.count(), 1);
    QCOMPARE(figures[0][0].toBool(), true);
    QCOMPARE(live.analysis().frames, qint64(r.frames.size()));
    QVERIFY(live.analysis().keys[0].hasSuggestion);

    tuning::TuneConfig c = d.config();
    c.differences[0] = 45;
    QVERIFY(d.retune(c, &error));
    QVERIFY(figures.wait(10000));
    QCOMPARE(live.analysis().keys[0].difference, 45);
    QCOMPARE(live.analysis().results, d.results());
}

QTEST_MAIN(TestLiveFigures)
#include "tst_livefigures.moc"
