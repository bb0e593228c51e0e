// SPDX-License-Identifier: GPL-3.0-or-later
// The channel column with many channels: it scrolls instead of raising the
// window's minimum height, every box can be brought into view whole, and the
// controls below stay inside the window.

#include "display/channelpalette.h"
#include "debugframes.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "windowtest.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Builds the text of a capture file, one frame per line. Channel k of frame i holds 1000 + 50 * k
// + i, so channel 2 reads 1103 in frame 3. With the 30 frames used below, i stays under 50 and no
// two channels ever share a value.
QByteArray captureOf(int channels, int frames)
{
    QByteArray out;
    for (int i = 0; i < frames; ++i) {
        QVector<int> values;
        for (int k = 0; k < channels; ++k)
            values.append(1000 + 50 * k + i);
        out += debugframes::makeFrame(values).toHex(' ').toUpper() + "\r\n";
    }
    return out;
}

} // namespace

class TestChannelColumn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manyChannelsScroll_data();
    void manyChannelsScroll();

private:
    // A member, so the directory outlives the data rows: it holds the settings and the batch
    // files, and is removed with the test object.
    QTemporaryDir dir;
};

void TestChannelColumn::initTestCase()
{
    QVERIFY(dir.isValid());
    // Must run before a QSettings object is created, since setPath does not affect existing ones.
    // Both formats are redirected, so where the platform honours the path the test neither reads
    // nor changes the user's own settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
}

void TestChannelColumn::manyChannelsScroll_data()
{
    // Both rows end at 32 channels, which the fixed counts in the test rely on.
    QTest::addColumn<QList<int>>("batches"); // channels per load; empty: 32 live channels
    QTest::addColumn<QStringList>("labels");

    QStringList live;
    for (int k = 1; k <= 32; ++k)
        live << QString("0-%1").arg(k);
    QStringList overlaid;
    for (int b = 1; b <= 2; ++b)
        for (int k = 1; k <= 16; ++k)
            overlaid << QString("%1-%2").arg(b).arg(k);
    QTest::newRow("32 live channels") << QList<int>() << live;
    QTest::newRow("16 + 16 overlaid") << QList<int>{16, 16} << overlaid;
}

void TestChannelColumn::manyChannelsScroll()
{
    QFETCH(QList<int>, batches);
    QFETCH(QStringList, labels);

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The baseline has to be taken now, while the window has no channels; the height checks
    // further down compare against it.
    const int emptyMinimum = w.minimumSizeHint().height();

    if (batches.isEmpty()) {
        QVector<int> values;
        for (int k = 0; k < 32; ++k)
            values.append(1000 + 50 * k);
        for (int i = 0; i < 5; ++i)
            w.on_SerialDataReceive(debugframes::makeFrame(values));
    } else {
        ModalDriver driver;
        for (int b = 0; b < batches.size(); ++b) {
            const QString name = dir.filePath(QString("batch%1.txt").arg(b));
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(captureOf(batches.at(b), 30));
            // Closing flushes the buffered text to disk before the window opens the file by name.
            f.close();
            driver.answers = QStringList{name};
            if (b == 0)
                w.on_pushButtonLoad_clicked();
            else
                w.on_pushButtonLoad2_clicked();
            QVERIFY(driver.boxes.isEmpty());
        }
    }
    QCOMPARE(w.channelCount, 32);

    // The same boxes as ever, in channel order: names, labels, tints.
    const QList<QCheckBox *> boxes = w.findChildren<QCheckBox *>(QRegularExpression("^QCheckBox_"));
    // The pattern is anchored and case-sensitive, so checkBoxSelectAll is not counted.
    QCOMPARE(boxes.size(), 32);
    QScrollArea *area = child<QScrollArea>(&w, "scrollAreaChannels");
    QVBoxLayout *column = child<QVBoxLayout>(&w, "verticalChannels");
    for (int i = 0; i < boxes.size(); ++i) {
        // Boxes are taken from the layout by position, so the order checked is the one on screen,
        // not that of findChildren.
        QCheckBox *box = qobject_cast<QCheckBox *>(column->itemAt(i)->widget());
        QVERIFY(box);
        QCOMPARE(box->text(), labels.at(i));
        QCOMPARE(box->objectName(), "QCheckBox_" + labels.at(i));
        // The tint follows the position in the whole column, not in the batch: box 2-1 is at index
        // 16 and must have tint 16.
        QCOMPARE(box->styleSheet(), channelBoxStyleSheet(i));
        QVERIFY(area->widget()->isAncestorOf(box));
    }

    // Squeezed to its smallest, the window is no taller than an empty one.
    QVERIFY2(w.minimumSizeHint().height() <= emptyMinimum,
             qPrintable(QString("minimum height %1 with 32 channels, %2 without")
                            .arg(w.minimumSizeHint().height())
                            .arg(emptyMinimum)));
    w.resize(w.width(), emptyMinimum);
    // A resize may take effect only after events have run, hence the retrying checks.
    QTRY_COMPARE(w.height(), emptyMinimum);
    QTRY_VERIFY(area->verticalScrollBar()->isVisible());

    // The controls and the status line lie inside the window.
    for (const char *name : {"pushButtonStart", "pushButtonStop", "pushButtonSave", "pushButtonLoad",
                             "pushButtonLoad2", "checkBoxSelectAll", "labelStatus"}) {
        QWidget *c = child(&w, name);
        const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
        QVERIFY2(w.rect().contains(r), name);
    }

    // Every box can be scrolled into view whole, label uncut.
    for (int i = 0; i < 32; ++i) {
        QWidget *box = column->itemAt(i)->widget();
        // Zero margins replace the default of 50 pixels, so the area scrolls only as far as the
        // box itself needs.
        area->ensureWidgetVisible(box, 0, 0);
        QCoreApplication::processEvents();
        // Viewport coordinates change with scrolling, so the rectangle is computed after the
        // events have been processed.
        const QRect r(box->mapTo(area->viewport(), QPoint(0, 0)), box->size());
        QVERIFY2(area->viewport()->rect().contains(r),
                 qPrintable(QString("box %1 at %2,%3 %4x%5 outside the visible %6x%7")
                                .arg(i).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                .arg(area->viewport()->width()).arg(area->viewport()->height())));
        QVERIFY(box->width() >= box->sizeHint().width());
    }
}

QTEST_MAIN(TestChannelColumn)
#include "tst_channelcolumn.moc"
