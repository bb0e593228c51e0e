// SPDX-License-Identifier: GPL-3.0-or-later
// The green bands show exactly the clean differences: one band per clean
// interval, in the key view and in the report, on a 1,000 frames/s board
// whose clean values are not one interval.
#include "report/reportplot.h"
#include "simrecording.h"
#include "tuneview/keyview.h"

#include <qcustomplot.h>

#include <QtTest>

namespace {

// The band rects of one axis rect, as (lo, hi) differences.
QVector<QPair<int, int>> bandsIn(QCustomPlot *plot, QCPAxisRect *rect)
{
    QVector<QPair<int, int>> out;
    for (int i = 0; i < plot->itemCount(); ++i) {
        auto *r = qobject_cast<QCPItemRect *>(plot->item(i));
        if (!r || r->clipAxisRect() != rect || r->brush().color() != QColor(0, 160, 80, 70))
            continue;
        out.append({qRound(-r->topLeft->coords().y()), qRound(-r->bottomRight->coords().y())});
    }
    std::sort(out.begin(), out.end());
    return out;
}

QVector<QPair<int, int>> setsOf(const tuning::SafeRange &safe)
{
    QVector<QPair<int, int>> out;
    for (const auto &s : safe.sets)
        out.append({s.first, s.second});
    return out;
}

} // namespace

class TestSafeSets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keyViewBands();
    void reportBands();

private:
    tuning::Analysis m_a;
};

void TestSafeSets::initTestCase()
{
    simrecording::Script s;
    s.rate = 1000;
    s.seconds = 20;
    s.loop = 3.5;
    s.touches = {{0, 0.3, 0.9, -1}, {1, 1.1, 1.7, -1}, {2, 1.9, 2.5, -1}, {3, 2.7, 3.3, -1}};
    s.extra = QStringList{QStringLiteral("--baud"), QStringLiteral("921600")};
    simrecording::Recording rec;
    QString error;
    QVERIFY2(simrecording::record(s, &rec, &error), qPrintable(error));
    tuning::AnalysisOptions o;
    o.config = tuning::TuneConfig::moduleDefaults();
    QVERIFY2(simrecording::analyse(rec, o, &m_a, &error), qPrintable(error));
    int split = 0;
    for (const tuning::KeyStats &ks : m_a.keys) {
        QVERIFY2(ks.safe.found(), qPrintable(ks.noSuggestion));
        split += ks.safe.sets.size() > 1;
    }
    QVERIFY(split > 0); // the case the bands are for
}

void TestSafeSets::keyViewBands()
{
    tuneview::KeyView view;
    view.resize(900, 700);
    view.setConfig(m_a.config);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    std::vector<tuning::SafeRange> safe;
    int sets = 0;
    for (const tuning::KeyStats &ks : m_a.keys) {
        safe.push_back(ks.safe);
        sets += int(ks.safe.sets.size());
    }
    const int items = view.plot()->itemCount();
    view.setSafeRanges(safe);
    QCOMPARE(view.safeBandCount(), sets);
    QCOMPARE(view.plot()->itemCount(), items + sets);
    for (int k = 0; k < m_a.config.keys; ++k) {
        QCOMPARE(bandsIn(view.plot(), view.keyRect(k)), setsOf(m_a.keys[size_t(k)].safe));
        // The interval around the suggestion is the key's own band.
        QCOMPARE(qRound(-view.safeBand(k)->topLeft->coords().y()), m_a.keys[size_t(k)].safe.lo);
    }
    view.setSafeRanges({});
    QCOMPARE(view.plot()->itemCount(), items);
    QCOMPARE(view.safeBandCount(), 0);
}

void TestSafeSets::reportBands()
{
    QCustomPlot plot;
    report::drawReportPlots(&plot, QStringLiteral("capture.txt"), m_a, 1200, 1600);
    // The keys' plots, one a row under the title and the legend.
    for (int k = 0; k < m_a.config.keys; ++k) {
        auto *rect = qobject_cast<QCPAxisRect *>(plot.plotLayout()->element(k + 2, 0));
        QVERIFY(rect);
        QCOMPARE(bandsIn(&plot, rect), setsOf(m_a.keys[size_t(k)].safe));
    }
}

QTEST_MAIN(TestSafeSets)
#include "tst_safesets.moc"
