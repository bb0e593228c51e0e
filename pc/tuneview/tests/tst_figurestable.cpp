// SPDX-License-Identifier: GPL-3.0-or-later
// The figures table on a board whose keys differ: a shallow key and a noisy
// one are marked, a sound one is not and shows its checked suggestion.
#include "tuneview/figurestable.h"
#include "tuneviewtest.h"

#include <QtTest>

// Feeds a recording with one shallow and one disturbed key through a live decision, computes the
// figures of the whole capture and checks what the table shows for each of the four keys. Marks,
// measured signal and suggestion are compared with the script's settings or with the analysis
// itself.
class TestFiguresTable : public QObject
{
    Q_OBJECT
private slots:
    void marks();
};

void TestFiguresTable::marks()
{
    simrecording::Script s = tuneviewtest::demo(50, 24, {"--noise", "4", "--depth", "80"});
    s.touches[1].depth = 35; // shallow: signal below 50
    s.extra << "--interference" << "12@0.3" << "--fault-keys" << "3"; // noisy: SNR below 5
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    tuneview::LiveDecision d;
    QVERIFY(d.start(tuning::TuneConfig::moduleDefaults()));
    tuneviewtest::feed(r, 0, r.frames.size(), true, &d);
    tuning::Analysis a;
    // Needs the whole recording fed first; it fills the analysis that both the table and the later
    // comparisons use.
    const Result<QString> wholeMade = d.wholeFigures(&a);
    QVERIFY2(wholeMade, qPrintable(wholeMade.reason()));

    tuneview::FiguresTable table;
    table.setFigures(a, true);
    QCOMPARE(table.objectName(), QStringLiteral("tableFigures"));
    QCOMPARE(table.rowCount(), 4);
    QVERIFY(!table.isMarked(0));
    QVERIFY(table.isMarked(1));
    QVERIFY(!table.isMarked(2));
    QVERIFY(table.isMarked(3));
    const auto cell = [&](int row, int column) { return table.item(row, column)->text(); };
    // Noise moves the measured signal, so a depth of 80 may show as 77 to 83. Text that is not a
    // number converts to 0 and fails.
    QVERIFY(std::abs(cell(0, tuneview::FiguresTable::Signal).toDouble() - 80) <= 3);
    QVERIFY(std::abs(cell(1, tuneview::FiguresTable::Signal).toDouble() - 35) <= 3);
    QCOMPARE(cell(0, tuneview::FiguresTable::NoiseP2p), QStringLiteral("8"));
    QCOMPARE(cell(0, tuneview::FiguresTable::Suggested), QString::number(a.keys[0].suggested));
    QVERIFY(a.keys[0].hasSuggestion);
    // A key without a suggestion must show the analysis's reason in that column instead of a
    // number.
    for (int k = 0; k < 4; ++k)
        if (!a.keys[size_t(k)].hasSuggestion)
            QCOMPARE(cell(k, tuneview::FiguresTable::Suggested), a.keys[size_t(k)].noSuggestion);
    table.resize(1000, 200);
    const QString png = QDir::temp().filePath(QStringLiteral("tuneview_figures.png"));
    // Saved under a fixed name in the temporary folder, so each run replaces the last picture.
    QVERIFY(table.grab().save(png));
    qInfo("figures table: %s", qPrintable(png));
}

QTEST_MAIN(TestFiguresTable)
#include "tst_figurestable.moc"
