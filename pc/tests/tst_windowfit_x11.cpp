// SPDX-License-Identifier: GPL-3.0-or-later
// The window at its default size on a 1280 x 800 screen and on a small
// 1024 x 600 one (its own Xvfb each, see CMakeLists.txt): it opens within the
// screen's available area, the longest texts the status line shows never make
// the window wider, before or after Stop, and stay readable; every control
// shows its whole text and the channel column stays, in both views.

#include "core/cserialportthread.h"
#include "debugframes.h"
#include "language.h"
#include "linkedport.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "ptywindow.h"
#include "statusline.h"
#include "windowtest.h"
#include "tuningwiring.h"
#include "tuneview/keyview.h"
#include "tuneview/tuningpanel.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// How the status line gets its text.
enum class Source {
    ReaderGivesUp, // noise on the port until the reader stops
    PortGone,      // the port unplugged during a capture
    LoadSkips,     // a load that leaves lines out
    LargestCounts, // a capture's line with every count at its largest
};

// A name as long as a port path gets: a folder deep down and a long file name.
constexpr int kLongName = 120;

} // namespace

Q_DECLARE_METATYPE(Source)

class TestWindowFitX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup()
    {
        endAcquisitionTest();
        QVERIFY(language::use(language::Language::Chinese).ok());
    }

    void statusLineKeepsWidth_data();
    void statusLineKeepsWidth();
    void controlsShowTheirText();
    void keyViewFits_data();
    void keyViewFits();
    void textsWhole_data();
    void textsWhole();

private:
    QTemporaryDir dir;
    // The window shown at its default size; false when it is not on the screen whole.
    static bool fitsScreen(const MainWindow &w);
    void produce(Source source, MainWindow &w, LinkedPort &port);
};

void TestWindowFitX11::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs an X display (run through xvfb-run)");
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QVERIFY2(screen == QSize(1280, 800) || screen == QSize(1024, 600), qPrintable(QString::number(screen.width())));
    prepareAcquisitionTests();
    QVERIFY(dir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

bool TestWindowFitX11::fitsScreen(const MainWindow &w)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    bool inside = screen.contains(w.frameGeometry());
    for (const char *name : {"checkBoxSelectAll", "scrollAreaChannels", "pushButtonStop", "labelStatus"}) {
        QWidget *c = child(const_cast<MainWindow *>(&w), name);
        inside = inside && screen.contains(QRect(c->mapToGlobal(QPoint(0, 0)), c->size()));
    }
    return inside;
}

void TestWindowFitX11::statusLineKeepsWidth_data()
{
    QTest::addColumn<Source>("source");
    QTest::newRow("reader gives up on noise") << Source::ReaderGivesUp;
    QTest::newRow("port gone") << Source::PortGone;
    QTest::newRow("load with lines skipped") << Source::LoadSkips;
    QTest::newRow("largest counts") << Source::LargestCounts;
}

void TestWindowFitX11::produce(Source source, MainWindow &w, LinkedPort &port)
{
    switch (source) {
    case Source::ReaderGivesUp: {
        startOn(w, port.path());
        QTimer noise;
        connect(&noise, &QTimer::timeout, [&port] { port.pty()->write(QByteArray(300, '\x5A'), 0); });
        noise.start(1);
        QTRY_VERIFY_WITH_TIMEOUT(!w.serialThread, 120000);
        QVERIFY(status(w)->text().startsWith("Reading stopped: "));
        break;
    }
    case Source::PortGone:
        startOn(w, port.path());
        QVERIFY(port.pty()->write(debugframes::makeFrame({1, 2})));
        QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, 1, 20000);
        port.goAway();
        QTRY_VERIFY_WITH_TIMEOUT(status(w)->text().startsWith("Port "), 10000);
        break;
    case Source::LoadSkips: {
        QDir folder(dir.path());
        QVERIFY(folder.mkpath(QString(kLongName / 2, 'd')));
        const QString name = folder.filePath(QString(kLongName / 2, 'd') + "/" + QString(kLongName, 'c') + ".txt");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(debugframes::makeFrame({1, 2}).toHex(' ').toUpper() + "\r\nhello world\r\n");
        file.close();
        ModalDriver driver;
        driver.answers = QStringList{name};
        w.on_pushButtonLoad_clicked();
        QVERIFY(status(w)->text().contains("; 1 lines skipped"));
        break;
    }
    case Source::LargestCounts: {
        startAtTick(w, port.path(), 1000);
        QVERIFY(w.serialThread);
        // Opened, so the counts are not reset any more.
        QTRY_VERIFY(LinkedPort::processHolds(port.pty()->slavePath(), port.pty()->slaveFd()));
        ReaderCounts &counts = w.serialThread->serialPort.counts;
        for (std::atomic<quint64> *c : {&counts.frames, &counts.rejected, &counts.skippedBytes})
            c->store(std::numeric_limits<quint64>::max());
        // Quiet for longer than anyone waits.
        platform::setFixedTick(1000 + 999999000);
        w.on_timeout();
        QVERIFY(status(w)->text().contains("18446744073709551615 bytes skipped"));
        break;
    }
    }
}

void TestWindowFitX11::statusLineKeepsWidth()
{
    QFETCH(Source, source);
    LinkedPort port(kLongName);
    QVERIFY(port.isValid());
    qputenv("PALVITRA_PORTS", port.path().toUtf8());
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize size = w.size();
    QVERIFY(fitsScreen(w));

    produce(source, w, port);
    if (QTest::currentTestFailed())
        return;
    QLabel *line = status(w);
    QVERIFY2(line->text().size() > 150, qPrintable(line->text()));
    QTest::qWait(200); // layout and repaint
    QCOMPARE(w.size(), size);
    QVERIFY(fitsScreen(w));
    // Wrapped, every word of it shows, in as many rows as it needs.
    QVERIFY2(statusline::showsWholeText(line), qPrintable(line->text()));
    QCOMPARE(line->height(), qMax(line->minimumHeight(), line->heightForWidth(line->width())));

    // Stopped, the text stays and so does the window.
    const QString text = line->text();
    child<QPushButton>(&w, "pushButtonStop")->click();
    QTest::qWait(200);
    QCOMPARE(w.size(), size);
    QVERIFY(fitsScreen(w));
    QVERIFY(statusline::showsWholeText(line));
    if (source == Source::ReaderGivesUp)
        QCOMPARE(line->text(), text);

    // A short text takes one row again.
    line->setText("1 lines read in x.txt");
    QTRY_COMPARE(line->height(), line->minimumHeight());
    QCOMPARE(w.size(), size);
}

void TestWindowFitX11::controlsShowTheirText()
{
    // The port names the demo offers: a pseudo-terminal and an adapter.
    qputenv("PALVITRA_PORTS", "/dev/pts/12,/dev/ttyUSB10");
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The default size where the screen has room for it.
    if (QGuiApplication::primaryScreen()->availableGeometry().width() >= 1212)
        QCOMPARE(w.size(), QSize(1212, 746));
    QVERIFY(fitsScreen(w));

    QLabel *clock = child<QLabel>(&w, "labelTime");
    QComboBox *ports = child<QComboBox>(&w, "comboBoxPort");
    QStyleOptionComboBox option;
    option.initFrom(ports);
    const QRect field = ports->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, ports);
    for (const QString &name : {QStringLiteral("/dev/pts/12"), QStringLiteral("/dev/ttyUSB10")})
        QVERIFY2(field.width() >= ports->fontMetrics().horizontalAdvance(name),
                 qPrintable(QString("%1 in %2 px").arg(name).arg(field.width())));
    // The baud box shows 2000000 whole (it showed "?000000").
    QComboBox *rates = child<QComboBox>(&w, "comboBoxPortBaudRate");
    rates->setCurrentText(QStringLiteral("2000000"));
    QVERIFY2(rates->lineEdit()->width() >= rates->fontMetrics().horizontalAdvance(QStringLiteral("2000000")) + 4,
             qPrintable(QString("2000000 in %1 px").arg(rates->lineEdit()->width())));
    // Every button and box of the bottom row says what it is in Chinese
    // and English on one line.
    const QRegularExpression bilingual(QStringLiteral("^[^\\n]*\\p{Han}[^\\n]* [A-Z][a-z]+[^\\n]*$"));
    for (const char *name : {"checkBoxUseCheckSum", "comboBoxPort", "comboBoxPortBaudRate", "pushButtonStart",
                             "pushButtonStop", "pushButtonSave", "pushButtonFull", "pushButtonLoad", "pushButtonLoad2",
                             "pushButtonReset", "checkBoxMesure", "checkBoxTime", "checkBoxSelectAll",
                             "checkBoxKeyView", "pushCopyConfig", "pushSaveConfig", "pushSaveEvents", "pushSaveReport",
                             "toolMoreSettings",
                             "pushApplySuggested", "pushRestoreDefaults", "pushLoadConfig", "spinTuneKeys"}) {
        QWidget *c = child(&w, name);
        QVERIFY2(bilingual.match(c->toolTip()).hasMatch(), qPrintable(QString(name) + QStringLiteral(": ") + c->toolTip()));
    }
    for (const QString &time : {QStringLiteral("00:00:00"), QStringLiteral("23:59:59")}) {
        clock->setText(time);
        QVERIFY2(clock->contentsRect().width() >= clock->fontMetrics().horizontalAdvance(time),
                 qPrintable(QString("%1 in %2 px").arg(time).arg(clock->contentsRect().width())));
    }
}




void TestWindowFitX11::keyViewFits_data()
{
    QTest::addColumn<int>("keys");
    QTest::addColumn<bool>("english");
    QTest::newRow("4 keys") << 4 << false;
    QTest::newRow("8 keys: a difference row each") << 8 << false;
    QTest::newRow("4 keys, English") << 4 << true;
    QTest::newRow("8 keys, English") << 8 << true;
}

// The key view with the tuning panel beside it keeps the window's size, and
// the panel's tabs and buttons are on the screen.
void TestWindowFitX11::keyViewFits()
{
    QFETCH(int, keys);
    QFETCH(bool, english);
    QVERIFY(language::use(english ? language::Language::English : language::Language::Chinese).ok());
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize size = w.size();
    tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    c.keys = keys;
    w.findChild<TuningWiring *>()->panel()->setConfig(c);
    w.findChild<TuningWiring *>()->reset(); // the key view takes the panel's keys
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    QTest::qWait(100);
    QCOMPARE(w.size(), size);
    QVERIFY(fitsScreen(w));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const char *name : {"keyPlot", "keyLamps", "tabTuning", "pushCopyConfig", "pushSaveConfig", "pushSaveEvents"}) {
        QWidget *control = child(&w, name);
        QVERIFY2(control->isVisible() && screen.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())), name);
    }
    QVERIFY(child(&w, "keyPlot")->width() >= 400);
    QCOMPARE(w.findChild<tuneview::KeyView *>()->plot()->axisRectCount(), keys);
    // The panel's main controls in sight without scrolling, where the
    // screen is small with the rest folded under 更多设置.
    const QString shot = qEnvironmentVariable("PALVITRA_WINDOWFIT_SHOT");
    if (!shot.isEmpty())
        w.grab().save(QString("%1-keys%2%3.png").arg(shot).arg(keys).arg(english ? "-en" : ""));
    tuneview::TuningPanel *panel = w.findChild<TuningWiring *>()->panel();
    QCOMPARE(panel->moreShown(),
             QGuiApplication::primaryScreen()->availableGeometry().height() >= tuneview::TuningPanel::kSmallScreenHeight);
    if (!panel->moreShown()) {
        QWidget *viewport = panel->parentWidget();
        QStringList main {QStringLiteral("spinDebounce"), QStringLiteral("pushApplySuggested"),
                          QStringLiteral("toolMoreSettings")};
        for (int k = 0; k < keys; ++k)
            main << QStringLiteral("spinDif%1").arg(k);
        for (const QString &name : main) {
            auto *control = panel->findChild<QWidget *>(name);
            QVERIFY2(control && control->isVisible(), qPrintable(name));
            const QRect in(control->mapTo(viewport, QPoint(0, 0)), control->size());
            QVERIFY2(viewport->rect().contains(in), qPrintable(QStringLiteral("%1 at %2,%3 in %4 x %5").arg(name)
                                                                   .arg(in.x()).arg(in.y()).arg(viewport->width()).arg(viewport->height())));
        }
        // 应用建议, the lowest of them, not at the very edge: room to spare
        // for a font or a style a little taller than this one's.
        auto *apply = panel->findChild<QWidget *>(QStringLiteral("pushApplySuggested"));
        const int spare = viewport->height() - (apply->mapTo(viewport, QPoint(0, 0)).y() + apply->height());
        qInfo("%d keys: %d pixels under 应用建议", keys, spare);
        QVERIFY2(spare >= apply->height() / 2, qPrintable(QString::number(spare)));
        // Unfolded, the rest is there again.
        child<QToolButton>(&w, "toolMoreSettings")->click();
        QVERIFY(child(&w, "spinFrameRate")->isVisible() && child(&w, "spinReference1M")->isVisible());
        QTest::qWait(100);
        if (!shot.isEmpty())
            w.grab().save(QString("%1-keys%2%3-more.png").arg(shot).arg(keys).arg(english ? "-en" : ""));
    }
}

namespace {

// The room a button or check box has for its text: its contents without the
// indicator and the frame the style draws.
int textRoom(QAbstractButton *b)
{
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    const bool box = qobject_cast<QCheckBox *>(b);
    return b->style()->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, b)
        .width();
}

// The first control whose text is cut, with its room; empty when all show
// whole. Controls inside a scrolling area scroll rather than cut.
QString firstCutText(QWidget *w)
{
    for (QWidget *c : w->findChildren<QWidget *>()) {
        if (!c->isVisible() || c->objectName() == QLatin1String("labelStatus"))
            continue;
        bool scrolls = false;
        for (QWidget *p = c->parentWidget(); p && p != w; p = p->parentWidget())
            scrolls = scrolls || qobject_cast<QAbstractScrollArea *>(p);
        if (scrolls)
            continue;
        QString text;
        int room = 0;
        if (auto *b = qobject_cast<QAbstractButton *>(c)) {
            text = b->text().remove(QLatin1Char('&'));
            room = textRoom(b);
        } else if (auto *l = qobject_cast<QLabel *>(c); l && !l->wordWrap() && !l->text().contains(QLatin1Char('<'))) {
            text = l->text();
            room = l->contentsRect().width() - 2 * l->margin() - 2 * qMax(0, l->indent());
        }
        if (!text.isEmpty() && c->fontMetrics().horizontalAdvance(text) > room)
            return QString("%1 \"%2\" needs %3 px, has %4").arg(c->objectName(), text)
                .arg(c->fontMetrics().horizontalAdvance(text)).arg(room);
    }
    return QString();
}

} // namespace

void TestWindowFitX11::textsWhole_data()
{
    QTest::addColumn<bool>("keyView");
    QTest::addColumn<bool>("english");
    QTest::newRow("today's view") << false << false;
    QTest::newRow("key view") << true << false;
    QTest::newRow("today's view, English") << false << true;
    QTest::newRow("key view, English") << true << true;
}

// On whatever screen it opens, in either language (as PALVITRA_LANGUAGE
// starts it), the window stays within the available area, every control
// shows its whole text and the channel column shows its boxes.
void TestWindowFitX11::textsWhole()
{
    QFETCH(bool, keyView);
    QFETCH(bool, english);
    QVERIFY(language::use(english ? language::Language::English : language::Language::Chinese).ok());
    MainWindow w;
    w.setupChannels(16, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (keyView)
        child<QCheckBox>(&w, "checkBoxKeyView")->click();
    QTest::qWait(100);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(w.frameGeometry()),
             qPrintable(QString("%1 x %2 on %3 x %4").arg(w.frameGeometry().width()).arg(w.frameGeometry().height())
                            .arg(screen.width()).arg(screen.height())));
    QVERIFY(fitsScreen(w));
    const QString cut = firstCutText(&w);
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
    QWidget *column = child(&w, "scrollAreaChannels");
    QVERIFY(column->isVisible());
    QVERIFY2(column->width() >= w.channelBoxes.first()->sizeHint().width(), qPrintable(QString::number(column->width())));
    // The key view keeps a readable width beside its panel.
    if (keyView)
        QVERIFY(child(&w, "keyPlot")->width() >= 400);
    const QString shot = qEnvironmentVariable("PALVITRA_WINDOWFIT_SHOT");
    if (!shot.isEmpty())
        w.grab().save(QString("%1-%2%3.png").arg(shot, keyView ? "key" : "today", english ? "-en" : ""));
}

QTEST_MAIN(TestWindowFitX11)
#include "tst_windowfit_x11.moc"
