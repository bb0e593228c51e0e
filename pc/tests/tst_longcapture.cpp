// SPDX-License-Identifier: GPL-3.0-or-later
// Long captures in the window: a log too long to lay out in one go goes into
// the pane in pieces, and a large file is read in pieces, with the result
// exactly what the one-go way gives.

#include "core/capturefile.h"
#include "debugframes.h"
#include "core/hextext.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "windowtest.h"

#include <QBuffer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <memory>
#include <qcustomplot.h>

namespace {

QByteArray frameOf(int n)
{
    return debugframes::generateFrame(16, [n](int k) { return (n * 7 + k * 997) & 0xFFFF; });
}

// What setPlainText(log) leaves in a pane, and the same of the window's.
struct PaneState {
    QString text;
    int blocks;
    int cursor;
    int scroll;
    bool modified;
    bool undo;
    bool operator==(const PaneState &o) const
    {
        return text == o.text && blocks == o.blocks && cursor == o.cursor && scroll == o.scroll
            && modified == o.modified && undo == o.undo;
    }
};

PaneState stateOf(QPlainTextEdit *pane)
{
    QTextDocument *doc = pane->document();
    return {pane->toPlainText(), doc->blockCount(), pane->textCursor().position(),
            pane->verticalScrollBar()->value(), doc->isModified(), doc->isUndoAvailable()};
}

PaneState referenceState(const QString &log)
{
    QPlainTextEdit pane;
    pane.setPlainText(log);
    return stateOf(&pane);
}

} // namespace

class TestLongCapture : public QObject
{
    Q_OBJECT

private slots:
    void readInPiecesEqualsWhole_data();
    void readInPiecesEqualsWhole();
    void tooLongLineStopsReading_data();
    void tooLongLineStopsReading();
    void stopShowsLongLogWhole();
    void loadShowsLongFileWhole();
};

void TestLongCapture::readInPiecesEqualsWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pieceBytes");

    const QByteArray lines = "AA 55 01 00 7F 7F\r\nAA 55 01 00 80 80\r\n";
    QTest::newRow("empty") << QByteArray() << 4;
    QTest::newRow("ascii lines") << lines.repeated(5) << 7;
    QTest::newRow("one piece") << lines << 1000;
    QTest::newRow("zero byte ends the text") << lines + QByteArray("AA\0 55\r\n", 8) + lines << 5;
    QTest::newRow("zero byte first") << QByteArray("\0AA 55", 6) << 3;
    QTest::newRow("multi-byte characters at every cut")
        << QByteArray("AA 55 \xE6\xA0\xBC\xE5\xBC\x8F x\xF0\x9F\x98\x80y \xC3\xA9\r\n").repeated(7) << 3;
    QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBF") + lines << 2;
    QTest::newRow("byte-order marks inside") << (lines + "\xEF\xBB\xBF").repeated(4) << 1;
    QTest::newRow("broken sequences")
        << QByteArray("AA \xE6\xA0 55 \xBC\xBC\xFF\xFE x\xF0\x9F\r\n\xC3").repeated(5) << 2;
}

void TestLongCapture::readInPiecesEqualsWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pieceBytes);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    int steps = 0;
    const QString text = capturefile::readCaptureText(&buffer, [&steps] { ++steps; }, pieceBytes);
    QCOMPARE(text, capturefile::captureText(bytes));
    if (bytes.size() > 4 * pieceBytes && !bytes.contains('\0'))
        QVERIFY(steps > 0);
}

// A file with a line no capture can have is refused on what was read up to
// that line: the verdict and the line named are the whole file's, and the
// rest of a large file is not read.
void TestLongCapture::tooLongLineStopsReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");       // the line named, from 1; 0: not refused for length
    QTest::addColumn<bool>("stopsEarly");

    const QByteArray lines = QByteArray("AA 55 01 00 7F 7F\r\n").repeated(20000);
    const QByteArray word = QByteArray(1 << 20, 'B');
    QTest::newRow("a megabyte word on the first line")
        << QByteArray("AA 55 01 00 01 " + word + "\r\n" + lines) << 1 << true;
    QTest::newRow("a long line after frames")
        << QByteArray(lines + word + "\r\n" + lines) << 20001 << true;
    QTest::newRow("a long line of lines ending in LF alone")
        << QByteArray(lines + QByteArray("x\n").repeated(20000) + "\r\n" + lines) << 20001 << false;
    QTest::newRow("the first line's tokens come after its long part")
        << QByteArray("AA " + word + " 55 01 00\r\n" + lines) << 1 << true;
    QTest::newRow("a first line too short for a frame, then a long line")
        << QByteArray("AA 55 01\r\n" + word + "\r\n" + lines) << 0 << true;
    QTest::newRow("a line at the limit") << QByteArray(lines + QByteArray(4096, 'C') + "\r\n" + lines) << 0 << false;
}

void TestLongCapture::tooLongLineStopsReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(bool, stopsEarly);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const capturefile::CaptureReader read(capturefile::readCaptureText(&buffer, [] {}, 64 << 10));
    const capturefile::CaptureReader whole(capturefile::captureText(bytes));
    QCOMPARE(read.check(), whole.check());
    QCOMPARE(read.check() == capturefile::Check::LineTooLong ? read.longestLineIndex() + 1 : 0, line);
    QCOMPARE(buffer.atEnd(), !stopsEarly);
}

// Stop after a capture whose log is laid out in pieces: the pane, the plot
// and the stored data are what showing it in one go gives.
void TestLongCapture::stopShowsLongLogWhole()
{
    MainWindow w;
    w.show();
    w.on_pushButtonReset_clicked();
    const int frames = 30000;
    for (int n = 0; n < frames; ++n)
        w.on_SerialDataReceive(frameOf(n));
    QVERIFY(w.logText.size() > 2 * (1 << 20)); // more than one piece

    w.on_pushButtonStop_clicked();

    auto *pane = child<QPlainTextEdit>(&w, "plainTextEdit");
    QVERIFY(stateOf(pane) == referenceState(w.logText));
    QCOMPARE(pane->document()->blockCount(), frames + 1);
    QCOMPARE(pane->document()->findBlockByNumber(frames - 1).text(),
             QString::number(frames) + ": " + toHexText(frameOf(frames - 1)));
    QCOMPARE(w.loadingWidget, nullptr);
    auto *plot = child<QCustomPlot>(&w, "widgetPlot");
    for (int k : {0, 15}) {
        QCPGraph *g = plot->graph(k);
        QCOMPARE(g->dataCount(), frames);
        QCOMPARE(g->data()->at(0)->value, double(quint16(frameOf(0).mid(3 + 2 * k, 2).toHex().toInt(nullptr, 16))));
        QCOMPARE(g->data()->at(frames - 1)->key, double(frames - 1));
    }
    QCOMPARE(plot->xAxis->range().lower, double(frames - 200));
    QCOMPARE(plot->xAxis->range().upper, double(frames));
    QCOMPARE(w.frameLines.size(), frames);
}

// The same capture saved and loaded: read in pieces, laid out in pieces,
// and the window shows what it showed after Stop.
void TestLongCapture::loadShowsLongFileWhole()
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const int frames = 30000;
    QVector<QString> lines;
    for (int n = 0; n < frames; ++n)
        lines.append(toHexText(frameOf(n)));
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    QVERIFY(capturefile::saveCapture(path, lines).ok());

    MainWindow w;
    w.show();
    ModalDriver driver;
    driver.answers = QStringList{path};
    w.on_pushButtonLoad_clicked();
    QCOMPARE(driver.boxes.size(), 0);

    QCOMPARE(w.frameLines, lines);
    QString log;
    for (int n = 0; n < frames; ++n)
        log += QString::number(n + 1) + ": " + lines.at(n) + "\n";
    QCOMPARE(w.logText, log);
    QVERIFY(stateOf(child<QPlainTextEdit>(&w, "plainTextEdit")) == referenceState(log));
    QCOMPARE(w.loadingWidget, nullptr);
    auto *plot = child<QCustomPlot>(&w, "widgetPlot");
    QCOMPARE(plot->graph(3)->dataCount(), frames);
    QCOMPARE(plot->xAxis->range().upper, double(frames));
}

QTEST_MAIN(TestLongCapture)
#include "tst_longcapture.moc"
