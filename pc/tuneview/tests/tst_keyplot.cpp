// The shared key plot pieces the key view and the companion's report draw
// with: reported frames shaded run by run, or merged where the curves drawn
// with a bucket cannot tell the runs apart, and the channel pens.
#include "keyplot.h"

#include <qcustomplot.h>

#include <QtTest>

using Spans = QVector<QPair<qint64, qint64>>;
Q_DECLARE_METATYPE(Spans)

class TestKeyPlot : public QObject
{
    Q_OBJECT
private slots:
    void shadedRuns_data();
    void shadedRuns();
    void channelPens();
};

void TestKeyPlot::shadedRuns_data()
{
    QTest::addColumn<QString>("reported"); // one character a frame, '1' when key 1 is reported
    QTest::addColumn<qint64>("bucket");
    QTest::addColumn<Spans>("shades"); // frames from 1, both ends included
    QTest::newRow("none") << "0000" << qint64(1) << Spans{};
    QTest::newRow("runs one frame apart stay apart")
        << "0110100111" << qint64(1) << Spans{{2, 3}, {5, 5}, {8, 10}};
    QTest::newRow("first and last frame") << "1000001" << qint64(1) << Spans{{1, 1}, {7, 7}};
    QTest::newRow("closer than the bucket merge") << "0110100111" << qint64(3) << Spans{{2, 10}};
    QTest::newRow("a bucket's width apart stay apart")
        << "1100011000" << qint64(3) << Spans{{1, 2}, {6, 7}};
    QTest::newRow("chain of close runs") << "10101010001" << qint64(2) << Spans{{1, 7}, {11, 11}};
}

void TestKeyPlot::shadedRuns()
{
    QFETCH(QString, reported);
    QFETCH(qint64, bucket);
    QFETCH(Spans, shades);
    std::vector<uint8_t> results;
    for (QChar c : reported)
        results.push_back(c == QLatin1Char('1') ? 0x02 | 0x04 : 0x04); // key 2 reported throughout
    QCustomPlot plot;
    keyplot::shadeReportedFrames(&plot, plot.axisRect(), results, 1, bucket);
    Spans drawn;
    for (int i = 0; i < plot.itemCount(); ++i) {
        auto *shade = qobject_cast<QCPItemRect *>(plot.item(i));
        QVERIFY(shade);
        QCOMPARE(shade->layer()->name(), QStringLiteral("background"));
        drawn.append({qRound64(shade->topLeft->coords().x() + 0.5), qRound64(shade->bottomRight->coords().x() - 0.5)});
    }
    QCOMPARE(drawn, shades);
}

// One pixel wide for every channel (wider pens are slow on long captures);
// the channels the decision does not read paler, in the same colour.
void TestKeyPlot::channelPens()
{
    for (int f = 0; f < 4; ++f) {
        const QPen decision = keyplot::channelPen(f, true), other = keyplot::channelPen(f, false);
        QCOMPARE(decision.widthF(), 1.0);
        QCOMPARE(other.widthF(), 1.0);
        QCOMPARE(decision.color(), keyplot::frequencyColor(f));
        QCOMPARE(other.color().rgb(), decision.color().rgb());
        QVERIFY(other.color().alpha() < decision.color().alpha());
    }
}

QTEST_MAIN(TestKeyPlot)
#include "tst_keyplot.moc"
