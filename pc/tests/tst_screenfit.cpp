// SPDX-License-Identifier: GPL-3.0-or-later
// The window's fit to a small screen, piece by piece: the size it opens at
// for a screen's available area, and the bottom row wrapped into two.

#include "screenfit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

// Drives the screenfit functions without showing a window. The opening size is a table test: Qt
// Test calls openingSize_data first, then openingSize once for each row. The two wrapping tests
// build a small column and row of their own, call wrapRow once, and read the result back from the
// layouts, so no test depends on another.
class TestScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void openingSize_data();
    void openingSize();
    void wrapRow();
    void wrapRowWithoutTheControl();
};

void TestScreenFit::openingSize_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("room enough") << QSize(1212, 746) << QSize(900, 400) << QSize(0, 0) << QSize(1280, 800)
                                 << QSize(1212, 746);
    QTest::newRow("small screen") << QSize(1212, 746) << QSize(900, 400) << QSize(0, 0) << QSize(1024, 600)
                                  << QSize(1024, 600);
    // The frame comes off the available area before the size is capped: 1024 - 8 = 1016 and 600 -
    // 30 = 570.
    QTest::newRow("decorations count") << QSize(1212, 746) << QSize(900, 400) << QSize(8, 30) << QSize(1024, 600)
                                       << QSize(1016, 570);
    QTest::newRow("only the height short") << QSize(1212, 746) << QSize(900, 400) << QSize(0, 0) << QSize(1280, 600)
                                           << QSize(1212, 600);
    // The minimum wins over the screen, so here the window is larger than the 800 x 300 available.
    QTest::newRow("never below the minimum") << QSize(1212, 746) << QSize(900, 400) << QSize(0, 0) << QSize(800, 300)
                                             << QSize(900, 400);
}

void TestScreenFit::openingSize()
{
    // QFETCH looks a column up by the variable's name, so these names must match the strings in
    // openingSize_data.
    QFETCH(QSize, wanted);
    QFETCH(QSize, minimum);
    QFETCH(QSize, frame);
    QFETCH(QSize, available);
    QFETCH(QSize, expected);
    QCOMPARE(screenfit::openingSize(wanted, minimum, frame, available), expected);
}

void TestScreenFit::wrapRow()
{
    QWidget w;
    auto *column = new QVBoxLayout(&w);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->setContentsMargins(3, 5, 4, 5);
    column->addLayout(row);
    auto *below = new QPushButton(QStringLiteral("below"), &w);
    column->addWidget(below);
    // The stretch takes index 0, so button i sits at index i + 1.
    row->addStretch();
    QList<QPushButton *> buttons;
    for (int i = 0; i < 4; ++i) {
        buttons << new QPushButton(QString::number(i), &w);
        row->addWidget(buttons.last());
    }
    // Taken before the wrap, which changes the row in place.
    const int rowWidth = row->minimumSize().width();

    QHBoxLayout *second = screenfit::wrapRow(column, row, buttons[2]);
    QVERIFY(second);
    QCOMPARE(second->objectName(), QStringLiteral("horizontalLayoutBottom2"));
    QCOMPARE(column->indexOf(second), column->indexOf(row) + 1);
    QCOMPARE(column->indexOf(below), column->indexOf(second) + 1);
    // The first row keeps its leading items, the second takes the rest in order.
    QCOMPARE(row->indexOf(buttons[1]), 2);
    QCOMPARE(row->indexOf(buttons[2]), -1);
    QVERIFY(second->indexOf(buttons[2]) < second->indexOf(buttons[3]));
    QCOMPARE(buttons[3]->parentWidget(), &w);
    QCOMPARE(second->spacing(), 10);
    // The outer margins are shared out: the first row keeps the top 5, the second gets the bottom
    // 5, and both keep left 3 and right 4.
    QCOMPARE(row->contentsMargins(), QMargins(3, 5, 4, 0));
    QCOMPARE(second->contentsMargins(), QMargins(3, 0, 4, 5));
    QVERIFY(row->minimumSize().width() < rowWidth);
}

void TestScreenFit::wrapRowWithoutTheControl()
{
    QWidget w;
    auto *column = new QVBoxLayout(&w);
    auto *row = new QHBoxLayout;
    column->addLayout(row);
    row->addWidget(new QPushButton(QStringLiteral("in the row"), &w));
    QPushButton elsewhere;
    // A control that is not in the row gives null, and both layouts keep their single item.
    QVERIFY(!screenfit::wrapRow(column, row, &elsewhere));
    QCOMPARE(column->count(), 1);
    QCOMPARE(row->count(), 1);
}

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
