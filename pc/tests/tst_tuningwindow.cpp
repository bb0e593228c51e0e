// SPDX-License-Identifier: GPL-3.0-or-later
// Tuning in the real window: the module's decision on a capture from the
// simulated board through a pseudo-terminal and on the same capture loaded
// from a file, set against what the board itself recorded; new parameters
// against palvitra-cli replay; the key view's levels; the live figures
// against the board's key model.
#include "core/capturefile.h"
#include "tuneview/decisionlanes.h"
#include "tuneview/eventlist.h"
#include "tuneview/figurestable.h"
#include "tuning/figurestext.h"
#include "tuneview/keylamps.h"
#include "tuneview/keyview.h"
#include "tuneview/livedecision.h"
#include "tuneview/spectrumview.h"
#include "tuning/moduleheader.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "portlist.h"
#include "ptywindow.h"
#include "simrecording.h"
#include "tuneviewtest.h"
#include "tuningwiring.h"
#include "tuningexport.h"
#include "tuneview/tuningpanel.h"
#include "tuneview/touchmarks.h"
#include "windowtest.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabWidget>
#include <QDateTime>
#include <QComboBox>
#include <QLabel>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using simrecording::Recording;
using simrecording::Script;

Q_DECLARE_METATYPE(Script)

namespace {

// Each key pressed in turn for keys x 1.2 s, in a loop.
Script inTurn(int keys, bool reliability, double rate, double seconds, QStringList extra)
{
    Script s;
    s.keys = keys;
    s.reliability = reliability;
    s.rate = rate;
    s.seconds = seconds;
    s.loop = 1.2 * keys;
    for (int k = 0; k < keys; ++k)
        s.touches.append({k, 0.3 + 1.2 * k, 1.1 + 1.2 * k});
    s.extra = extra;
    return s;
}

tuning::TuneConfig configFor(const Script &s)
{
    tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    c.reliability = s.reliability;
    c.keys = s.keys;
    return c;
}

TuningWiring *wiring(MainWindow &w) { return w.findChild<TuningWiring *>(); }

// The board on a pseudo-terminal of its own, as ./run starts it.
struct PtyBoard {
    QProcess process;
    QString port;
    bool start(const QStringList &args)
    {
        process.start(QStringLiteral(TOUCHBOARD_SIM_PATH), args);
        if (!process.waitForStarted(30000))
            return false;
        while (process.state() == QProcess::Running && !process.canReadLine())
            process.waitForReadyRead(1000);
        const QByteArray line = process.readLine().trimmed();
        port = QString::fromLocal8Bit(line.mid(6));
        return line.startsWith("port: ");
    }
    // Every frame sent and the recording closed; the board then waits for
    // the reader to let go of its port.
    bool allSent()
    {
        return QTest::qWaitFor([this] {
            err += process.readAllStandardError();
            return err.contains("all frames sent");
        }, 60000);
    }
    QByteArray err;
    ~PtyBoard()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// TouchResult runs of key's bit as frames from 1, both ends included.
QVector<QPair<qint64, qint64>> runsOf(const std::vector<uint8_t> &results, int key)
{
    QVector<QPair<qint64, qint64>> runs;
    for (size_t i = 0; i < results.size(); ++i) {
        if (!(results[i] & (1u << key)))
            continue;
        if (!runs.isEmpty() && runs.last().second == qint64(i))
            runs.last().second = qint64(i) + 1;
        else
            runs.append({qint64(i) + 1, qint64(i) + 1});
    }
    return runs;
}

// The window's lanes and event rows against TouchResult after each frame.
void compareDecision(MainWindow &w, const std::vector<uint8_t> &expected, bool stamped)
{
    TuningWiring *b = wiring(w);
    QTRY_COMPARE_WITH_TIMEOUT(b->decision()->decided(), qint64(expected.size()), 60000);
    QCOMPARE(b->decision()->results(), expected);
    // It read the values in the window's series: no copy of them.
    const tuning::ValueStore &values = b->decision()->values();
    QVERIFY(values.viewing());
    for (int c = 0; c < values.channels(); ++c)
        QCOMPARE(values.viewedList(c), &w.channelSeries.constFind(c).value());
    auto *events = child<tuneview::EventList>(&w, "tableEvents");
    tuneview::EventModel *m = events->events();
    QVector<size_t> changes;
    uint8_t last = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != last)
            changes << i, last = expected[i];
    // The rows of changes, the failing events among them left aside.
    const auto changeRows = [m] {
        QVector<int> rows;
        for (int row = 0; row < m->rowCount(); ++row)
            if (!m->isFailure(row))
                rows << row;
        return rows;
    };
    QTRY_COMPARE(changeRows().size(), changes.size());
    const QVector<int> rows = changeRows();
    for (int n = 0; n < changes.size(); ++n) {
        const int row = rows[n];
        const uint8_t result = expected[changes[n]];
        QCOMPARE(m->index(row, 0).data().toLongLong(), qint64(changes[n]) + 1);
        QCOMPARE(m->index(row, 1).data().toString().isEmpty(), !stamped);
        QCOMPARE(m->index(row, 2).data().toString(), QStringLiteral("0x%1").arg(result, 2, 16, QLatin1Char('0')));
    }
    for (int k = 0; k < b->decision()->config().keys; ++k)
        QTRY_COMPARE(b->keyView()->lanes()->spans(k), runsOf(expected, k));
}

// With PALVITRA_SHOTS set, the window as a picture in that folder, to look at.
void shot(QWidget &w, const QString &name)
{
    const QString folder = qEnvironmentVariable("PALVITRA_SHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(300);
    w.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Load pressed, the dialog answered with path; true once the load is done.
bool loadFile(MainWindow &w, const QString &path)
{
    ModalDriver driver;
    driver.answers = QStringList{path};
    QTimer::singleShot(0, child<QPushButton>(&w, "pushButtonLoad"), &QPushButton::click);
    return QTest::qWaitFor([&] { return driver.answers.isEmpty() && !w.loadingWidget && w.frameCount > 0; }, 60000);
}

// The 事件 tab's failing events, once the whole capture's figures exist:
// verify's event lines for the capture with options, in the same order, each
// row in frame order among the changes; a click on one goes to its frame.
void failingEventsAsVerify(MainWindow &w, const QString &capture, const QStringList &options)
{
    QTRY_VERIFY_WITH_TIMEOUT(!wiring(w)->decision()->figuresRunning(), 60000);
    QProcess p;
    p.start(QStringLiteral(PALVITRA_CLI_PATH), QStringList{"verify"} + options + QStringList{capture});
    QVERIFY(p.waitForFinished(120000));
    QStringList named;
    for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("frame ")))
            named << line;
    QCOMPARE(p.exitCode() == 0, named.isEmpty());
    auto *events = child<tuneview::EventList>(&w, "tableEvents");
    tuneview::EventModel *m = events->events();
    QStringList listed;
    int first = -1;
    qint64 previous = 0;
    for (int row = 0; row < m->rowCount(); ++row) {
        QVERIFY(m->frameAt(row) >= previous);
        previous = m->frameAt(row);
        if (!m->isFailure(row))
            continue;
        listed << m->index(row, 3).data(Qt::ToolTipRole).toString();
        QVERIFY(listed.last().endsWith(m->index(row, 3).data().toString()));
        QVERIFY(m->index(row, 0).data(Qt::BackgroundRole).value<QColor>().isValid());
        first = first < 0 ? row : first;
    }
    QCOMPARE(listed, named);
    if (first < 0)
        return;
    child<QTabWidget>(&w, "tabTuning")->setCurrentWidget(events);
    events->scrollTo(m->index(first, 3));
    shot(w, QStringLiteral("events-failing-%1").arg(QTest::currentDataTag()));
    const qint64 frame = m->frameAt(first);
    QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, events->visualRect(m->index(first, 3)).center());
    QCOMPARE(wiring(w)->keyView()->keyRect(0)->axis(QCPAxis::atBottom)->range().center(), double(frame));
    QCOMPARE(pane(w)->textCursor().selectedText(), QStringLiteral("%1: ").arg(frame) + w.frameLines.at(int(frame) - 1));
}

} // namespace

class TestTuningWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void opensInTodaysView();
    void configOut();
    void liveThenLoaded_data();
    void liveThenLoaded();
    void changedDifference_data();
    void changedDifference();
    void badStoredParameters();
    void namesTheCapture();
    void tablesReadWhole_data();
    void tablesReadWhole();
    void panelChangedAfterLoad_data();
    void panelChangedAfterLoad();
    void keyViewLevels_data();
    void keyViewLevels();
    void rateField();
    void liveFiguresMatchKeyModel_data();
    void liveFiguresMatchKeyModel();
    void spectrumTab();
    void touchesMarkedLive();

private:
    QTemporaryDir dir;
};

void TestTuningWindow::initTestCase()
{
    prepareAcquisitionTests();
    QVERIFY(dir.isValid());
    // The panel remembers its parameters: not in the user's settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

void TestTuningWindow::cleanup()
{
    endAcquisitionTest();
}

// Today's plot is what the window opens with; the switch brings the key
// view and the side panel, and takes them away again.
void TestTuningWindow::opensInTodaysView()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *keyView = child(&w, "keyView");
    QWidget *dock = child(&w, "widgetTuning");
    QVERIFY(plot(w)->isVisible());
    QVERIFY(!keyView->isVisible());
    QVERIFY(!dock->isVisible());
    auto *keySwitch = child<QCheckBox>(&w, "checkBoxKeyView");
    QVERIFY(!keySwitch->isChecked());
    QVERIFY(!keySwitch->toolTip().isEmpty());
    keySwitch->click();
    QVERIFY(keyView->isVisible() && dock->isVisible() && !plot(w)->isVisible());
    keySwitch->click();
    QVERIFY(!keyView->isVisible() && !dock->isVisible() && plot(w)->isVisible());
}

// The panel's parameters as the module's configuration lines, on the
// clipboard and in a file, as palvitra-cli stats --header prints them.
void TestTuningWindow::configOut()
{
    MainWindow w;
    w.show();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    tuneview::TuningPanel *panel = wiring(w)->panel();
    tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    c.keys = 3;
    c.debounce = 5;
    c.differences[2] = 44;
    panel->setConfig(c);
    const QString lines = tuning::moduleHeaderLines(c).join(QLatin1Char('\n')) + QLatin1Char('\n');
    QVERIFY(lines.contains(QLatin1String("44")));
    child<QPushButton>(&w, "pushCopyConfig")->click();
    QCOMPARE(QApplication::clipboard()->text(), lines);

    const QString header = dir.filePath(QStringLiteral("tsc_config"));
    ModalDriver driver;
    driver.answers = QStringList{header};
    child<QPushButton>(&w, "pushSaveConfig")->click();
    QFile f(header + QStringLiteral(".h"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), lines);
}

void TestTuningWindow::liveThenLoaded_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("stamps");
    QTest::newRow("reliability, 4 keys, stamped") << inTurn(4, true, 50, 12, {}) << true;
    QTest::newRow("sensitivity, noisy shallow keys, fast scan")
        << inTurn(3, false, 500, 8, {"--noise", "12", "--depth", "38"}) << false;
    QTest::newRow("reliability, 8 keys, bursts")
        << inTurn(8, true, 100, 11, {"--bursts", "2@50:3"}) << true;
}

// The board's own TouchResult, frame by frame, live and from the file.
void TestTuningWindow::liveThenLoaded()
{
    QFETCH(Script, script);
    QFETCH(bool, stamps);
    const int frames = int(script.seconds * script.rate);
    const QString record = dir.filePath(QStringLiteral("live.rec"));
    PtyBoard board;
    QVERIFY(board.start(simrecording::scriptArgs(script)
                        + QStringList{"--fast", "--frames", QString::number(frames), "--record", record}));
    qputenv("PALVITRA_PORTS", board.port.toUtf8());
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    wiring(w)->panel()->setConfig(configFor(script));
    child<QCheckBox>(&w, "checkBoxTime")->setChecked(stamps);
    // The live key view spans 显示时长 seconds at the rate the frames come.
    wiring(w)->panel()->rateBox()->setValue(script.rate);
    wiring(w)->panel()->spanBox()->setValue(2);
    startOn(w, board.port);
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, frames, 120000);
    // To a frame a pixel column, a whole number of them each, the newest in
    // the last column.
    QCPAxisRect *keys = wiring(w)->keyView()->keyRect(0);
    const auto spansTheNewest = [keys, frames, rate = script.rate] {
        const QCPRange x = keys->axis(QCPAxis::atBottom)->range();
        const double each = x.size() / keys->width();
        return std::abs(x.size() - 2 * rate) <= 0.75 * keys->width() && x.upper >= frames + 0.5
            && x.upper - each < frames + 0.5;
    };
    QTRY_VERIFY(spansTheNewest());
    QVERIFY(board.allSent());
    Recording r;
    QString error;
    QVERIFY2(simrecording::readRecord(record, &r, &error), qPrintable(error));
    QCOMPARE(r.frames.size(), frames);
    const std::vector<uint8_t> recorded(r.results.begin(), r.results.end());

    compareDecision(w, recorded, stamps);
    auto *lamps = child<tuneview::KeyLamps>(&w, "keyLamps");
    for (int k = 0; k < script.keys; ++k)
        QTRY_COMPARE(lamps->isLit(k), bool(recorded.back() & (1u << k)));
    shot(w, QStringLiteral("live-keys-%1").arg(QTest::currentDataTag()));
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    shot(w, QStringLiteral("live-plain-%1").arg(QTest::currentDataTag()));
    child<QCheckBox>(&w, "checkBoxKeyView")->click();

    child<QPushButton>(&w, "pushButtonStop")->click();
    const QString capture = dir.filePath(QStringLiteral("live.txt"));
    QVERIFY(capturefile::saveCapture(capture, w.frameLines).ok());
    QTRY_VERIFY_WITH_TIMEOUT(!wiring(w)->decision()->figuresRunning(), 60000);
    QTRY_COMPARE(wiring(w)->figures().values.frames(), qint64(frames));
    child<QPushButton>(&w, "pushButtonReset")->click();
    // The figures shown no longer hold the capture's values beside the next one's.
    QCOMPARE(wiring(w)->figures().values.frames(), qint64(0));
    QVERIFY(loadFile(w, capture));
    compareDecision(w, recorded, stamps);
    shot(w, QStringLiteral("loaded-keys-%1").arg(QTest::currentDataTag()));

    // An event's row takes both plots to its frame, up close (half a second
    // either side at the figures' rate) from the whole capture's zoom, and
    // selects its log line.
    wiring(w)->keyView()->fit();
    plot(w)->xAxis->setRange(-double(frames) / 2, double(frames));
    QTRY_VERIFY(wiring(w)->figures().frames == frames);
    // The whole capture's figures, not the last live ones of as many frames.
    QTRY_VERIFY_WITH_TIMEOUT(!wiring(w)->decision()->figuresRunning(), 60000);
    const double half = std::max(5.0, std::ceil(0.5 / wiring(w)->figures().truth.secondsPerFrame));
    auto *events = child<tuneview::EventList>(&w, "tableEvents");
    const QModelIndex second = events->model()->index(1, 0);
    const qint64 frame = second.data().toLongLong();
    QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, events->visualRect(second).center());
    for (const QCPRange &shown : {wiring(w)->keyView()->keyRect(0)->axis(QCPAxis::atBottom)->range(), plot(w)->xAxis->range()}) {
        QCOMPARE(shown.center(), double(frame));
        QCOMPARE(shown.size(), 2 * half);
    }
    shot(w, QStringLiteral("event-up-close-%1").arg(QTest::currentDataTag()));
    // The figures tab gives verify's verdict per key and the rate's source.
    child<QTabWidget>(&w, "tabTuning")->setCurrentIndex(1);
    auto *verdict = child<QLabel>(&w, "labelFiguresVerdict");
    QVERIFY2(verdict->text().startsWith(QStringLiteral("帧率：") + tuning::rateText(wiring(w)->figures().truth, QStringLiteral("the 帧率 field"))),
             qPrintable(verdict->text()));
    for (int k = 0; k < script.keys; ++k)
        QVERIFY(verdict->text().contains(QRegularExpression(QStringLiteral("按键 %1：(PASS|FAIL)，").arg(k))));
    shot(w, QStringLiteral("figures-verdict-%1").arg(QTest::currentDataTag()));
    QCOMPARE(pane(w)->textCursor().selectedText(), QStringLiteral("%1: ").arg(frame) + w.frameLines.at(int(frame) - 1));
}

void TestTuningWindow::changedDifference_data()
{
    QTest::addColumn<QVector<int>>("differences");
    QTest::addColumn<int>("debounce");
    QTest::newRow("key 1 deeper") << QVector<int>{30, 48, 30, 30} << 3;
    QTest::newRow("every key shallower, no debounce") << QVector<int>{12, 12, 12, 12} << 0;
    QTest::newRow("key 2 beyond its touches") << QVector<int>{30, 30, 90, 30} << 5;
}

// Differences and debounce set in the panel replay the whole loaded capture:
// the lanes and events palvitra-cli replay gives with them.
void TestTuningWindow::changedDifference()
{
    QFETCH(QVector<int>, differences);
    QFETCH(int, debounce);
    Script s = inTurn(4, true, 50, 14, {"--noise", "8"});
    s.touches[1].depth = 45;
    s.touches[2].depth = 36;
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    const QString capture = dir.filePath(QStringLiteral("noisy.txt"));
    QVERIFY(tuneviewtest::writeCapture(r, capture, true));

    MainWindow w;
    w.show();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    tuneview::TuningPanel *panel = wiring(w)->panel();
    panel->setConfig(configFor(s));
    QVERIFY(loadFile(w, capture));
    compareDecision(w, std::vector<uint8_t>(r.results.begin(), r.results.end()), true);

    QSignalSpy retuned(wiring(w)->decision(), &tuneview::LiveDecision::retuned);
    for (int k = 0; k < 4; ++k)
        panel->differenceBox(k)->setValue(differences[k]);
    child<QSpinBox>(&w, "spinDebounce")->setValue(debounce);
    QVERIFY(retuned.count() > 0 || retuned.wait(60000));
    QStringList difs;
    for (int d : differences)
        difs << QString::number(d);
    const std::vector<uint8_t> cli = tuneviewtest::cliReplay(
        capture, {"--dif", difs.join(','), "--debounce", QString::number(debounce)}, &error);
    QVERIFY2(!cli.empty(), qPrintable(error));
    compareDecision(w, cli, true);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(wiring(w)->keyView()->triggerLine(k)->point1->coords().y(), double(-differences[k]));
    failingEventsAsVerify(w, capture, {"--dif", difs.join(','), "--debounce", QString::number(debounce)});
    // The key view's safe bands are the figures' safe ranges.
    for (int k = 0; k < 4; ++k) {
        const tuning::SafeRange safe = wiring(w)->figures().keys[size_t(k)].safe;
        QCPItemRect *band = wiring(w)->keyView()->safeBand(k);
        QCOMPARE(band != nullptr, safe.found());
        if (band) {
            QCOMPARE(band->topLeft->coords().y(), -double(safe.lo));
            QCOMPARE(band->bottomRight->coords().y(), -double(safe.hi));
        }
    }
    shot(*wiring(w)->keyView(), QStringLiteral("key-view-bands-%1").arg(QTest::currentDataTag()));

    // The report picture of what is loaded, with the panel's parameters: the
    // one palvitra-cli report draws.
    QTRY_VERIFY_WITH_TIMEOUT(!wiring(w)->decision()->figuresRunning(), 60000);
    const QString picture = dir.filePath(QStringLiteral("window-report.png"));
    ModalDriver driver;
    driver.answers = QStringList{picture};
    child<QPushButton>(&w, "pushSaveReport")->click();
    const QString cliPicture = dir.filePath(QStringLiteral("cli-report.png"));
    const QStringList tune{"--dif", difs.join(','), "--debounce", QString::number(debounce)};
    QProcess p;
    p.start(QStringLiteral(PALVITRA_CLI_PATH), QStringList{"report"} + tune + QStringList{"-o", cliPicture, capture});
    QVERIFY(p.waitForFinished(120000) && p.exitCode() == 0);
    const QImage fromWindow(picture), fromCli(cliPicture);
    QVERIFY(!fromWindow.isNull());
    // Pixel for pixel only where the processes' fonts agree: the same size,
    // and the tables below the plots are palvitra-cli stats' to the letter.
    QCOMPARE(fromWindow.width(), fromCli.width());
    p.start(QStringLiteral(PALVITRA_CLI_PATH), QStringList{"stats"} + tune + QStringList{capture});
    QVERIFY(p.waitForFinished(120000) && p.exitCode() == 0);
    QCOMPARE(tuning::analysisTable(wiring(w)->figures()).trimmed(), QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed());

    // The suggested differences applied: the lanes palvitra-cli replay gives
    // with them.
    const tuning::Analysis &figures = wiring(w)->figures();
    QStringList suggested;
    for (int k = 0; k < 4; ++k)
        suggested << QString::number(figures.keys[size_t(k)].hasSuggestion ? figures.keys[size_t(k)].suggested
                                                                            : differences[k]);
    retuned.clear();
    child<QPushButton>(&w, "pushApplySuggested")->click();
    QVERIFY(retuned.count() > 0 || retuned.wait(60000));
    for (int k = 0; k < 4; ++k)
        QCOMPARE(panel->differenceBox(k)->value(), suggested[k].toInt());
    const std::vector<uint8_t> applied = tuneviewtest::cliReplay(
        capture, {"--dif", suggested.join(','), "--debounce", QString::number(debounce)}, &error);
    QVERIFY2(!applied.empty(), qPrintable(error));
    compareDecision(w, applied, true);
}

// A live capture is "live capture" and its start time in the report's
// title (the port's "/dev/pts/0" was "0:"), then the file it is saved to;
// 保存配置 offers the capture's name with .h in its folder.
void TestTuningWindow::namesTheCapture()
{
    MainWindow w;
    w.show();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    TuningWiring *dock = wiring(w);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    dock->start(QStringLiteral("/dev/pts/0"));
    const QString live = dock->decision()->name();
    QVERIFY2(live.startsWith(QStringLiteral("live capture ")), qPrintable(live));
    const QDateTime at = QDateTime::fromString(live.mid(13), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY2(at.isValid() && at >= before && at <= QDateTime::currentDateTime(), qPrintable(live));
    dock->stop();
    QCOMPARE(tuningexport::proposedConfigName(live), QString());

    const QString capture = dir.filePath(QStringLiteral("bench run.txt"));
    QVERIFY(QFile(capture).open(QIODevice::WriteOnly));
    dock->captureSaved(capture);
    QCOMPARE(dock->decision()->name(), capture);
    QCOMPARE(dock->figures().name, capture);
    ModalDriver driver;
    driver.answers = QStringList{ModalDriver::keepOffered};
    child<QPushButton>(&w, "pushSaveConfig")->click();
    QVERIFY(QTest::qWaitFor([&] { return driver.answers.isEmpty(); }, 10000));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("bench run.h"))));
}

void TestTuningWindow::tablesReadWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("seconds"); // from 23:59:55
    QTest::newRow("default size, within one day") << QSize() << 4.0;
    QTest::newRow("1024 x 600, across midnight") << QSize(1024, 600) << 12.0;
}

// Noisy shallow keys: the figures' nine columns fit the panel without a
// scroll bar, headers whole; a marked key's tooltip keeps its reason for no
// suggestion; events show the time alone when they lie within one day.
void TestTuningWindow::tablesReadWhole()
{
    QFETCH(QSize, size);
    QFETCH(double, seconds);
    Script s = inTurn(4, true, 50, seconds, {"--noise", "15", "--depth", "40"});
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    const QString capture = dir.filePath(QStringLiteral("tables.txt"));
    QVERIFY(tuneviewtest::writeCapture(r, capture, true));
    MainWindow w;
    if (size.isValid())
        w.resize(size);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    wiring(w)->panel()->setConfig(configFor(s));
    QVERIFY(loadFile(w, capture));
    QTRY_VERIFY_WITH_TIMEOUT(!wiring(w)->decision()->figuresRunning() && wiring(w)->figures().keys.size() == 4, 60000);
    auto *tabs = child<QTabWidget>(&w, "tabTuning");
    auto *table = child<tuneview::FiguresTable>(&w, "tableFigures");
    tabs->setCurrentWidget(table);
    QTest::qWait(100);
    const auto headersWhole = [](QHeaderView *h) {
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QString text = h->model()->headerData(c, Qt::Horizontal).toString();
            for (const QString &line : text.split(QLatin1Char('\n'))) // a header may take two lines
                if (h->sectionSize(c) < h->fontMetrics().horizontalAdvance(line) + 6)
                    return text;
        }
        return QString();
    };
    shot(w, QStringLiteral("figures-%1").arg(QTest::currentDataTag()));
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    QVERIFY2(table->horizontalHeader()->length() <= table->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2: %3 %4 %5 %6 %7 %8 %9").arg(table->horizontalHeader()->length()).arg(table->viewport()->width()).arg(table->columnWidth(0)).arg(table->columnWidth(1)).arg(table->columnWidth(2)).arg(table->columnWidth(4)).arg(table->columnWidth(6)).arg(table->columnWidth(8)).arg(table->item(0, 8)->text())));
    QCOMPARE(headersWhole(table->horizontalHeader()), QString());
    int marked = 0;
    for (int k = 0; k < 4; ++k) {
        const tuning::KeyStats &ks = wiring(w)->figures().keys[size_t(k)];
        const QString tip = table->item(k, tuneview::FiguresTable::Suggested)->toolTip();
        if (!ks.hasSuggestion)
            QVERIFY2(tip.contains(ks.noSuggestion), qPrintable(tip));
        if (table->isMarked(k))
            QVERIFY2(tip.contains(QStringLiteral("SNR 低于 5")), qPrintable(tip));
        marked += table->isMarked(k);
    }
    QVERIFY(marked > 0);

    auto *events = child<tuneview::EventList>(&w, "tableEvents");
    tabs->setCurrentWidget(events);
    QTest::qWait(100);
    QVERIFY(events->model()->rowCount() > 0);
    const bool oneDay = r.ms.last() < 5000;
    for (int row = 0; row < events->model()->rowCount(); ++row) {
        const QString time = events->model()->index(row, 1).data().toString();
        QCOMPARE(time.contains(QLatin1Char('-')), !oneDay);
        QVERIFY(events->model()->index(row, 1).data(Qt::ToolTipRole).toString().contains(QLatin1Char('-')));
    }
    QCOMPARE(headersWhole(events->horizontalHeader()), QString());
    shot(w, QStringLiteral("events-%1").arg(QTest::currentDataTag()));
    tabs->setCurrentIndex(0);
    shot(w, QStringLiteral("panel-%1").arg(QTest::currentDataTag()));
}

// A stored parameter that is not a valid value: the module's default in
// the panel, the status line saying which and why, once.
void TestTuningWindow::badStoredParameters()
{
    {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Palvitra"), QStringLiteral("Palvitra"));
        s.setValue(QStringLiteral("tuning/references"), QStringLiteral("abc"));
        s.setValue(QStringLiteral("tuning/mode"), 7);
    }
    {
        MainWindow w;
        const QString status = child<QLabel>(&w, "labelStatus")->text();
        QVERIFY2(status.contains(QStringLiteral("references=abc")) && status.contains(QStringLiteral("mode=7")),
                 qPrintable(status));
        const tuning::TuneConfig d = tuning::TuneConfig::moduleDefaults();
        QCOMPARE(wiring(w)->panel()->config().references[1], d.references[1]);
        QCOMPARE(wiring(w)->panel()->config().reliability, d.reliability);
    }
    MainWindow again;
    QVERIFY(!child<QLabel>(&again, "labelStatus")->text().contains(QStringLiteral("references")));
}

void TestTuningWindow::panelChangedAfterLoad_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("keysAtLoad");
    QTest::addColumn<bool>("modeAtLoad");
    QTest::addColumn<int>("keysBetween"); // then set, then the capture's own again
    QTest::addColumn<bool>("modeBetween");
    QTest::newRow("8 keys loaded with 4, then 8") << inTurn(8, true, 50, 10, {}) << 4 << true << 8 << true;
    QTest::newRow("demo: 2 keys and back") << inTurn(4, true, 50, 6, {}) << 4 << true << 2 << true;
    QTest::newRow("demo: sensitivity and back") << inTurn(4, true, 50, 6, {}) << 4 << true << 4 << false;
}

// Any change of mode or key count re-decides the loaded capture as a new
// difference does, and the note speaks of the parameters in the panel.
void TestTuningWindow::panelChangedAfterLoad()
{
    QFETCH(Script, script);
    QFETCH(int, keysAtLoad);
    QFETCH(bool, modeAtLoad);
    QFETCH(int, keysBetween);
    QFETCH(bool, modeBetween);
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(script, &r, &error), qPrintable(error));
    const QString capture = dir.filePath(QStringLiteral("panel.txt"));
    QVERIFY(tuneviewtest::writeCapture(r, capture, false));
    const std::vector<uint8_t> expected(r.results.begin(), r.results.end());
    MainWindow w;
    w.show();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    tuneview::TuningPanel *panel = wiring(w)->panel();
    auto *keys = child<QSpinBox>(&w, "spinTuneKeys");
    auto *mode = child<QComboBox>(&w, "comboTuneMode");
    auto *note = child<QLabel>(&w, "labelTuningNote");
    const auto set = [&](int k, bool reliability) {
        mode->setCurrentIndex(reliability ? 0 : 1);
        keys->setValue(k);
    };
    tuning::TuneConfig c = configFor(script);
    c.keys = keysAtLoad;
    c.reliability = modeAtLoad;
    panel->setConfig(c);
    QVERIFY(loadFile(w, capture));
    if (c.keys == script.keys && c.reliability == script.reliability) {
        compareDecision(w, expected, false);
        set(keysBetween, modeBetween);
    }
    QTRY_VERIFY(note->isVisible());
    QVERIFY2(note->text().contains(QStringLiteral("needs %1").arg(panel->config().valuesPerFrame())),
             qPrintable(note->text()));
    QTRY_COMPARE(child<tuneview::EventList>(&w, "tableEvents")->model()->rowCount(), 0);
    QCOMPARE(wiring(w)->keyView()->plot()->axisRectCount(), panel->config().keys);

    set(script.keys, script.reliability);
    compareDecision(w, expected, false);
    QVERIFY(!note->isVisible());
}

void TestTuningWindow::keyViewLevels_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("difference");
    QTest::addColumn<int>("reference");
    QTest::newRow("reliability, 2 keys") << inTurn(2, true, 50, 6, {}) << 40 << 1400;
    QTest::newRow("sensitivity, 5 keys, low reference") << inTurn(5, false, 50, 7, {"--depth", "30"}) << 20 << 1380;
}

// Levels where the parameters put them, curves relative to the reference,
// names like "K1 3M", and Fit around the data rather than zero.
void TestTuningWindow::keyViewLevels()
{
    QFETCH(Script, script);
    QFETCH(int, difference);
    QFETCH(int, reference);
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(script, &r, &error), qPrintable(error));
    const QString capture = dir.filePath(QStringLiteral("levels.txt"));
    QVERIFY(tuneviewtest::writeCapture(r, capture, false));
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    tuning::TuneConfig c = configFor(script);
    wiring(w)->panel()->setConfig(c);
    QVERIFY(loadFile(w, capture));
    wiring(w)->panel()->differenceBox(script.keys - 1)->setValue(difference);
    child<QSpinBox>(&w, "spinReference1M")->setValue(reference);
    c.differences[script.keys - 1] = difference;
    c.references[0] = reference;

    tuneview::KeyView *view = wiring(w)->keyView();
    QCOMPARE(view->plot()->axisRectCount(), script.keys);
    // A channel box hides the channel in both views, and Fit leaves it out.
    const int hidden = c.reliability ? 2 : 1; // 7M of key 0, or key 1
    child<QCheckBox>(&w, QStringLiteral("QCheckBox_1-%1").arg(hidden + 1).toLatin1())->click();
    QVERIFY(!view->channelGraph(hidden)->visible());
    QVERIFY(!plot(w)->graph(hidden)->visible());
    child<QPushButton>(&w, "pushButtonFull")->click();
    for (int k = 0; k < script.keys; ++k) {
        QCPAxis *y = view->keyRect(k)->axis(QCPAxis::atLeft);
        const double trigger = -double(c.differences[k]);
        QCOMPARE(view->referenceLine(k)->point1->coords().y(), 0.0);
        QCOMPARE(view->triggerLine(k)->point1->coords().y(), trigger);
        QCOMPARE(view->triggerLine(k)->point1->pixelPosition().y(), y->coordToPixel(trigger));
        const int channel = c.decisionChannels(k).front();
        if (channel == hidden)
            continue;
        QCPGraph *g = view->channelGraph(channel);
        QVERIFY(g->name().startsWith(tuneview::KeyView::channelName(c, channel)));
        const int ref = c.references[c.channelFrequency(channel)];
        QCOMPARE(g->data()->at(0)->value, double(r.frames[0][channel]) - ref);
        bool ok = false;
        const QCPRange data = g->getValueRange(ok);
        QVERIFY(ok);
        QVERIFY(y->range().contains(data.lower) && y->range().contains(data.upper));
        // The levels are in sight too, and the fit is no wider than the
        // values and levels together with room for the levels' labels.
        const QCPRange shown(qMin(data.lower, trigger), qMax(data.upper, 0.0));
        QVERIFY(y->range().contains(shown.lower) && y->range().contains(shown.upper));
        QVERIFY2(y->range().size() < 2 * shown.size() + 3, qPrintable(QString::number(y->range().size())));
        // Whole frame numbers on the frame axis, as the log numbers them,
        // also a million frames in.
        view->keyRect(k)->axis(QCPAxis::atBottom)->setRange(999000, 1001000);
        view->plot()->replot();
        for (const QString &label : view->keyRect(k)->axis(QCPAxis::atBottom)->tickVectorLabels())
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+$")).match(label).hasMatch(), qPrintable(label));
    }
}

// A loaded capture without time stamps: the figures say the rate is
// assumed and point at 帧率; given there, the figures follow and say so, and
// the landings judged by the values give the same suggestions either way.
void TestTuningWindow::rateField()
{
    const Script script = inTurn(4, true, 1000, 6, {});
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(script, &r, &error), qPrintable(error));
    const QString capture = dir.filePath(QStringLiteral("unstamped.txt"));
    QVERIFY(tuneviewtest::writeCapture(r, capture, false));
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    wiring(w)->panel()->setConfig(configFor(script));
    wiring(w)->panel()->rateBox()->setValue(0);
    QVERIFY(loadFile(w, capture));
    auto *verdict = child<QLabel>(&w, "labelFiguresVerdict");
    QTRY_VERIFY_WITH_TIMEOUT(verdict->text().contains(QStringLiteral("按键 3：")), 60000);
    QVERIFY2(verdict->text().startsWith(QStringLiteral(
                 "帧率：50 frames a second assumed (no time stamps; give the rate with the 帧率 field)")),
             qPrintable(verdict->text()));
    std::vector<int> assumed;
    for (const tuning::KeyStats &ks : wiring(w)->figures().keys)
        assumed.push_back(ks.hasSuggestion ? ks.suggested : -100);
    wiring(w)->panel()->rateBox()->setValue(1000);
    QTRY_VERIFY_WITH_TIMEOUT(verdict->text().startsWith(QStringLiteral("帧率：1000 frames a second (the 帧率 field)"))
                                 && verdict->text().contains(QStringLiteral("按键 3：")),
                             60000);
    const tuning::Analysis &given = wiring(w)->figures();
    for (int k = 0; k < 4; ++k) {
        QVERIFY(given.keys[size_t(k)].hasSuggestion);
        QVERIFY2(std::abs(assumed[size_t(k)] - given.keys[size_t(k)].suggested) <= 2,
                 qPrintable(QStringLiteral("key %1: %2 assumed, %3 given").arg(k).arg(assumed[size_t(k)]).arg(given.keys[size_t(k)].suggested)));
    }
    child<QTabWidget>(&w, "tabTuning")->setCurrentIndex(1);
    shot(w, QStringLiteral("rate-field"));
}

void TestTuningWindow::liveFiguresMatchKeyModel_data()
{
    QTest::addColumn<int>("noise");
    QTest::addColumn<int>("depth");
    QTest::newRow("quiet board, deep touches") << 3 << 90;
    QTest::newRow("noisy board, shallow touches") << 10 << 40;
}

// The figures of the last ten seconds while capturing (without time stamps
// the window counts 50 frames a second): the board's noise, uniform
// +/- noise, and its touch depth.
void TestTuningWindow::liveFiguresMatchKeyModel()
{
    QFETCH(int, noise);
    QFETCH(int, depth);
    const Script s = inTurn(4, true, 50, 20, {"--noise", QString::number(noise), "--depth", QString::number(depth)});
    PtyBoard board;
    QVERIFY(board.start(simrecording::scriptArgs(s) + QStringList{"--fast", "--frames", "1000"}));
    qputenv("PALVITRA_PORTS", board.port.toUtf8());
    MainWindow w;
    w.show();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    wiring(w)->panel()->setConfig(configFor(s));
    child<QCheckBox>(&w, "checkBoxTime")->setChecked(false);
    startOn(w, board.port);
    QTRY_COMPARE_WITH_TIMEOUT(wiring(w)->decision()->decided(), qint64(1000), 120000);
    auto *table = child<tuneview::FiguresTable>(&w, "tableFigures");
    const double sd = std::sqrt(noise * (noise + 1) / 3.0);
    const auto cell = [table](int key, int column) { return table->item(key, column)->text().toDouble(); };
    // Figures come every half second; the first after the last frame covers it.
    QTRY_VERIFY_WITH_TIMEOUT(table->rowCount() == 4 && std::abs(cell(0, tuneview::FiguresTable::NoiseSd) - sd) < 0.2 * sd,
                             10000);
    for (int k = 0; k < 4; ++k) {
        QVERIFY2(std::abs(cell(k, tuneview::FiguresTable::NoiseSd) - sd) < 0.2 * sd, qPrintable(QString::number(k)));
        QVERIFY(cell(k, tuneview::FiguresTable::NoiseP2p) <= 2 * noise);
        QVERIFY2(std::abs(cell(k, tuneview::FiguresTable::Signal) - depth) <= 4,
                 qPrintable(table->item(k, tuneview::FiguresTable::Signal)->text()));
        QCOMPARE(table->isMarked(k), depth < tuneview::FiguresTable::kMinSignal || (depth / (2.0 * noise)) < 5);
    }
    child<QPushButton>(&w, "pushButtonStop")->click();
}

// 50 Hz hum on key 1 of a board scanned 30 times a second: the 频谱 tab
// shows it at 10 Hz named as mains, over the last seconds while capturing
// and over the whole capture after Stop; key 0 has no peak.
void TestTuningWindow::spectrumTab()
{
    Script script;
    script.keys = 2;
    script.rate = 30;
    script.seconds = 60;
    script.touches = {{0, 20, 21.5}, {1, 40, 41}};
    script.extra = QStringList{"--interference", "3@0.02", "--fault-keys", "1"};
    const int frames = int(script.seconds * script.rate);
    PtyBoard board;
    QVERIFY(board.start(simrecording::scriptArgs(script) + QStringList{"--fast", "--frames", QString::number(frames)}));
    qputenv("PALVITRA_PORTS", board.port.toUtf8());
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    wiring(w)->panel()->setConfig(configFor(script));
    wiring(w)->panel()->rateBox()->setValue(script.rate);
    auto *tabs = child<QTabWidget>(&w, "tabTuning");
    auto *view = child<tuneview::SpectrumView>(&w, "spectrumView");
    tabs->setCurrentWidget(view);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("频谱"));
    startOn(w, board.port);
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, frames, 120000);
    auto *what = child<QLabel>(&w, "labelSpectrumWhat");
    QTRY_VERIFY2_WITH_TIMEOUT(what->text().contains(QStringLiteral("last seconds"))
                                  && view->peaksText().contains(QStringLiteral("50 Hz mains seen at 30 frames/s")),
                              qPrintable(what->text() + QLatin1Char('\n') + view->peaksText()), 30000);
    shot(w, QStringLiteral("spectrum-live"));
    child<QPushButton>(&w, "pushButtonStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(what->text().contains(QStringLiteral("whole capture")), 60000);
    const tuning::Analysis &a = wiring(w)->figures();
    QCOMPARE(int(a.spectra.size()), 2);
    QVERIFY(a.spectra[0].peaks.empty());
    QVERIFY(!a.spectra[1].peaks.empty());
    QVERIFY(std::abs(a.spectra[1].peaks.front().hz - 10) <= a.spectra[1].binHz);
    QVERIFY2(view->peaksText().contains(QStringLiteral("key 0: no peak above the noise")), qPrintable(view->peaksText()));
    QVERIFY2(view->peaksText().contains(QStringLiteral("10.00 Hz")), qPrintable(view->peaksText()));
    // A plot a key, a curve each of its decision channels.
    QCOMPARE(view->plot()->axisRectCount(), 2);
    QCOMPARE(view->plot()->graphCount(), 4);
    shot(w, QStringLiteral("spectrum-whole"));
}

// Touches marked with the keyboard while a paced board is captured: the
// digit held while the finger is on, whatever has the focus (the text field
// does not type it); saved as NAME.touches.csv beside the saved capture,
// read back when the capture is loaded, and the figures' touches of the
// marked keys are the board's own.
void TestTuningWindow::touchesMarkedLive()
{
    Script script = inTurn(4, true, 50, 9, {});
    script.loop = 0;
    script.touches = {{0, 2, 3}, {1, 5, 6}, {2, 7, 8}};
    const int frames = int(script.seconds * script.rate);
    PtyBoard board;
    QVERIFY(board.start(simrecording::scriptArgs(script) + QStringList{"--frames", QString::number(frames)}));
    qputenv("PALVITRA_PORTS", board.port.toUtf8());
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    wiring(w)->panel()->setConfig(configFor(script));
    child<QCheckBox>(&w, "checkBoxTime")->setChecked(true);
    startOn(w, board.port);
    // A text field has the focus: the digits mark and are not typed.
    QSpinBox *field = wiring(w)->panel()->differenceBox(0);
    field->setFocus();
    const QString before = field->text();
    // Held while the board's finger is on key 0, then key 1.
    for (const auto &touch : {std::make_pair(Qt::Key_1, script.touches[0]), std::make_pair(Qt::Key_2, script.touches[1])}) {
        QTRY_VERIFY_WITH_TIMEOUT(w.frameCount >= touch.second.start * script.rate, 60000);
        QTest::keyPress(QApplication::focusWidget(), touch.first);
        QTRY_VERIFY_WITH_TIMEOUT(w.frameCount >= touch.second.end * script.rate, 60000);
        QTest::keyRelease(QApplication::focusWidget(), touch.first);
    }
    QCOMPARE(field->text(), before);
    QCOMPARE(int(wiring(w)->marks()->list().touches.size()), 2);
    // Drawn in the key view as they are made.
    QCOMPARE(wiring(w)->keyView()->touchMarkCount(0), 1);
    QCOMPARE(wiring(w)->keyView()->touchMarkCount(1), 1);
    QCOMPARE(wiring(w)->keyView()->touchMarkCount(2), 0);
    QTRY_COMPARE_WITH_TIMEOUT(w.frameCount, frames, 60000);
    child<QPushButton>(&w, "pushButtonStop")->click();
    const QString capture = dir.filePath(QStringLiteral("marked.txt"));
    QVERIFY(capturefile::saveCapture(capture, w.frameLines).ok());
    wiring(w)->captureSaved(capture);
    child<QPushButton>(&w, "pushSaveTouches")->click();
    const QString list = dir.filePath(QStringLiteral("marked.touches.csv"));
    QVERIFY(QFileInfo::exists(list));

    child<QPushButton>(&w, "pushButtonReset")->click();
    wiring(w)->marks()->clear();
    QVERIFY(loadFile(w, capture));
    QTRY_VERIFY_WITH_TIMEOUT(wiring(w)->figures().frames == frames, 60000);
    QCOMPARE(int(wiring(w)->marks()->list().touches.size()), 2);
    QVERIFY2(child<QLabel>(&w, "labelTouchList")->text().contains(QStringLiteral("marked.touches.csv")),
             qPrintable(child<QLabel>(&w, "labelTouchList")->text()));
    const tuning::Analysis &a = wiring(w)->figures();
    const double spf = a.truth.secondsPerFrame;
    for (int k = 0; k < 3; ++k) {
        const tuning::KeyTruth &kt = a.truth.keys[size_t(k)];
        QCOMPARE(kt.listed, k < 2);
        QCOMPARE(int(kt.spans.size()), 1);
        QVERIFY2(std::abs((kt.spans[0].first - 1) * spf - script.touches[k].start) < 0.1
                     && std::abs(kt.spans[0].last * spf - script.touches[k].end) < 0.1,
                 qPrintable(QStringLiteral("key %1: frames %2-%3").arg(k).arg(kt.spans[0].first).arg(kt.spans[0].last)));
    }
    QVERIFY(a.truth.keys[3].spans.empty());
    // The named touches, as the figures take them, in the key view.
    QTRY_COMPARE(wiring(w)->keyView()->touchMarkCount(0), 1);
    QCOMPARE(wiring(w)->keyView()->touchMarkCount(1), 1);
    QCOMPARE(wiring(w)->keyView()->touchMarkCount(2), 0);
    // And among the events, at their frames.
    auto *events = child<tuneview::EventList>(&w, "tableEvents");
    QStringList named;
    for (int row = 0; row < events->events()->rowCount(); ++row)
        if (events->events()->isNamedTouch(row))
            named << events->events()->index(row, 3).data().toString();
    QCOMPARE(named.size(), 2);
    QVERIFY2(named[0].startsWith(QStringLiteral("key 0: named touch, frames %1-").arg(a.truth.keys[0].spans[0].first)),
             qPrintable(named.join(QLatin1Char('\n'))));
    child<QTabWidget>(&w, "tabTuning")->setCurrentWidget(events);
    shot(w, QStringLiteral("touches-marked"));
    // Cleared: the values' own touches again.
    child<QPushButton>(&w, "pushClearTouches")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wiring(w)->figures().truth.keys[0].listed && wiring(w)->figures().frames == frames, 60000);
    QCOMPARE(wiring(w)->keyView()->touchMarkCount(0), 0);
}

QTEST_MAIN(TestTuningWindow)
#include "tst_tuningwindow.moc"
