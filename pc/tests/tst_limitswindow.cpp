// SPDX-License-Identifier: GPL-3.0-or-later
// A limits file in the real window: palvitra-cli limits from three golden
// boards of the simulator, read with the panel's 读取限值, then a loaded
// capture judged in the 数据 tab key by key and limit by limit, as
// palvitra-cli verify --limits judges it; the report's lines carry it.
#include "mainwindow.h"
#include "modaldriver.h"
#include "ptywindow.h"
#include "simrecording.h"
#include "tuneview/limitsview.h"
#include "tuneview/tuningpanel.h"
#include "tuneviewtest.h"
#include "tuningwiring.h"
#include "windowtest.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using simrecording::Recording;
using simrecording::Script;

namespace {

// Each key pressed in turn, 1.2 s a key, in a loop; 30 s at 50 frames a second.
Script board(int seed, QStringList extra = {})
{
    Script s;
    s.rate = 50;
    s.seconds = 30;
    // The loop length is 4 keys × 1.2 s = 4.8 s, so the pattern repeats evenly. Key 3 is down from
    // 3.9 s to 4.7 s, and key 0 follows 0.4 s after it lifts.
    s.loop = 4.8;
    for (int k = 0; k < 4; ++k)
        s.touches.append({k, 0.3 + 1.2 * k, 1.1 + 1.2 * k});
    s.extra = QStringList{"--seed", QString::number(seed)} + extra;
    return s;
}

TuningWiring *wiring(MainWindow &w) { return w.findChild<TuningWiring *>(); }

// Runs palvitra-cli to its end and returns its standard output alone. A crash is reported as -1,
// which differs from the codes the tests expect, 0 and 5.
QByteArray cli(const QStringList &args, int *exitCode)
{
    QProcess p;
    p.start(QStringLiteral(PALVITRA_CLI_PATH), args);
    p.waitForFinished(120000);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// Meant for a window without frames, since a frame count left from earlier data would already meet
// the last condition. The click is posted through a zero timer, so the event loop of the wait is
// running when the dialog opens and the driver can answer it.
bool loadFile(MainWindow &w, const QString &path)
{
    ModalDriver driver;
    driver.answers = QStringList{path};
    QTimer::singleShot(0, child<QPushButton>(&w, "pushButtonLoad"), &QPushButton::click);
    return QTest::qWaitFor([&] { return driver.answers.isEmpty() && !w.loadingWidget && w.frameCount > 0; }, 60000);
}

// "KEY NAME" of each failing row of the limits table, after checking that
// every row's result is PASS or FAIL in its colour.
QStringList failsInTable(QTableWidget *table)
{
    QStringList fails;
    // QCOMPARE and QVERIFY leave by a plain return, which a function returning a list can't
    // contain; hence the void lambda. A failure ends just the lambda, so the caller has to look at
    // currentTestFailed() before using the list.
    [&] {
        QCOMPARE(table->rowCount(), 4 * 7);
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString result = table->item(row, tuneview::LimitsView::Result)->text();
            const QColor colour = table->item(row, tuneview::LimitsView::Result)->background().color();
            QVERIFY(result == QLatin1String("PASS") || result == QLatin1String("FAIL"));
            // Red outweighing green stands for a failing colour, so the exact shade can change
            // without breaking this.
            QCOMPARE(colour.red() > colour.green(), result == QLatin1String("FAIL"));
            // The limit's name is taken from the item's user data instead of its shown text, so
            // that it can equal the "name" in the JSON of verify.
            if (result == QLatin1String("FAIL"))
                fails << table->item(row, tuneview::LimitsView::Key)->text() + QLatin1Char(' ')
                             + table->item(row, tuneview::LimitsView::Limit)->data(Qt::UserRole).toString();
        }
    }();
    return fails;
}

// "KEY NAME" of each failing check of palvitra-cli verify --limits --json.
QStringList failsOfVerify(const QString &limits, const QString &capture, int exitCode)
{
    QStringList fails;
    [&] {
        int code = -1;
        const QJsonArray boards = QJsonDocument::fromJson(cli({"verify", "--limits", limits, "--json", capture}, &code))
                                      .object()
                                      .value("boards")
                                      .toArray();
        // Compared before the keys are read. An empty or unreadable reply would otherwise give an
        // empty list, which looks like a board without failures.
        QCOMPARE(code, exitCode);
        for (const QJsonValue &kv : boards.at(0).toObject().value("keys").toArray())
            for (const QJsonValue &c : kv.toObject().value("checks").toArray())
                if (!c.toObject().value("pass").toBool())
                    fails << QString::number(kv.toObject().value("key").toInt()) + QLatin1Char(' ')
                                 + c.toObject().value("name").toString();
    }();
    return fails;
}

} // namespace

// The limits file is made once in initTestCase and shared by the tests, which judge boards of
// other seeds (9 and 10) against it.
class TestLimitsWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { endAcquisitionTest(); }
    void verdictInFiguresTab_data();
    void verdictInFiguresTab();
    void liveVerdict();

private:
    // Holds the captures, the limits file and the settings, and removes them when the test object
    // goes.
    QTemporaryDir dir;
    QString limits;
};

void TestLimitsWindow::initTestCase()
{
    prepareAcquisitionTests();
    QVERIFY(dir.isValid());
    // Has to come before the first MainWindow, so that user settings in INI format are read from
    // and written to the temporary folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QStringList golden;
    for (int seed = 1; seed <= 3; ++seed) {
        Recording r;
        QString error;
        QVERIFY2(simrecording::record(board(seed), &r, &error), qPrintable(error));
        golden << dir.filePath(QStringLiteral("golden%1.txt").arg(seed));
        QVERIFY(tuneviewtest::writeCapture(r, golden.last(), true));
    }
    limits = dir.filePath(QStringLiteral("limits.toml"));
    int code = -1;
    // The command line becomes limits -o limits.toml golden1.txt golden2.txt golden3.txt, with
    // full paths.
    cli(QStringList{"limits", "-o", limits} + golden, &code);
    QCOMPARE(code, 0);
}

void TestLimitsWindow::verdictInFiguresTab_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("failingKey"); // -1: none
    QTest::newRow("a good board") << QStringList() << -1;
    QTest::newRow("hum on key 1") << QStringList{"--interference", "10@0.2", "--fault-keys", "1"} << 1;
}

void TestLimitsWindow::verdictInFiguresTab()
{
    QFETCH(QStringList, faults);
    QFETCH(int, failingKey);
    Recording r;
    QString error;
    QVERIFY2(simrecording::record(board(9, faults), &r, &error), qPrintable(error));
    const QString capture = dir.filePath(QStringLiteral("board.txt"));
    QVERIFY(tuneviewtest::writeCapture(r, capture, true));

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    auto *view = child<tuneview::LimitsView>(&w, "widgetLimits");
    // Hidden for now, because its tab is not the current one until the index is set to 1 further
    // down.
    QVERIFY(!view->isVisible());
    // 读取限值 on the panel, its dialog answered with the file.
    auto *button = child<QPushButton>(&w, "pushLoadLimits");
    QVERIFY(!button->toolTip().isEmpty());
    {
        ModalDriver driver;
        driver.answers = QStringList{limits};
        QTimer::singleShot(0, button, &QPushButton::click);
        QVERIFY(QTest::qWaitFor([&] { return driver.answers.isEmpty() && view->hasLimits(); }, 10000));
    }
    QVERIFY(loadFile(w, capture));
    // Idle alone could also be true before the figures have been started, so the four keys are
    // waited for too.
    QTRY_VERIFY_WITH_TIMEOUT(!wiring(w)->decision()->figuresRunning() && wiring(w)->figures().keys.size() == 4, 60000);
    QTRY_VERIFY(view->summary()->text().contains(QStringLiteral("整段数据")));
    child<QTabWidget>(&w, "tabTuning")->setCurrentIndex(1);
    QVERIFY(view->isVisible());

    // The table as the user reads it: per key and limit the result in
    // colour; the same checks that verify --limits fails.
    const QStringList windowFails = failsInTable(view->table());
    // A failed check inside the helper does not stop this function; without this return the
    // comparisons below would run on a partial list.
    if (QTest::currentTestFailed())
        return;
    // verify is expected to exit with 0 when all checks pass and with 5 when some fail.
    const QStringList cliFails = failsOfVerify(limits, capture, failingKey < 0 ? 0 : 5);
    if (QTest::currentTestFailed())
        return;
    // The lists are compared in order, so the table's rows must follow the keys and checks as
    // verify prints them.
    QCOMPARE(windowFails, cliFails);
    QCOMPARE(windowFails.isEmpty(), failingKey < 0);
    for (const QString &f : windowFails)
        QVERIFY(f.startsWith(QString::number(failingKey) + QLatin1Char(' ')));
    // Hum on key 1 may fail further limits of that key, but its noise has to be among them.
    QVERIFY(windowFails.isEmpty() || windowFails.contains(QStringLiteral("1 noise_p2p")));
    QVERIFY(view->summary()->text().contains(failingKey < 0 ? QStringLiteral("PASS") : QStringLiteral("FAIL")));
    // The report picture's lines carry the same verdict.
    const QStringList report = view->reportLines();
    QVERIFY(!report.isEmpty());
    // 28 is 4 keys × 7 limits, the same product as the table's row count.
    QVERIFY2(report.first().contains(failingKey < 0 ? QStringLiteral(": PASS, all 28 checks")
                                                    : QStringLiteral(": FAIL, 4 of 28 checks failing")),
             qPrintable(report.first()));
    // Pictures are saved only when the variable names a folder: limits--1.png for the good board,
    // limits-1.png for the hum.
    const QString folder = qEnvironmentVariable("PALVITRA_SHOTS");
    if (!folder.isEmpty()) {
        QTest::qWait(300);
        w.grab().save(folder + QStringLiteral("/limits-%1.png").arg(failingKey));
    }
}

// While capturing from the board on a pseudo-terminal, the verdict of the
// last seconds: hum on key 1 fails key 1's noise, live.
void TestLimitsWindow::liveVerdict()
{
    QProcess sim;
    sim.start(QStringLiteral(TOUCHBOARD_SIM_PATH),
              simrecording::scriptArgs(board(10, {"--interference", "10@0.2", "--fault-keys", "1"}))
                  + QStringList{"--fast", "--frames", "1000"});
    QVERIFY(sim.waitForStarted());
    // Ends on a full line or when the simulator exits. If it exits without a line, the empty
    // string fails the check for "port: ".
    while (sim.state() == QProcess::Running && !sim.canReadLine())
        sim.waitForReadyRead(1000);
    const QByteArray line = sim.readLine().trimmed();
    QVERIFY(line.startsWith("port: "));
    // "port: " is 6 characters long; the rest of the line is the name of the pseudo-terminal.
    const QString port = QString::fromLocal8Bit(line.mid(6));
    // Set before the window is built, so the name is in place whenever the window reads it.
    qputenv("PALVITRA_PORTS", port.toUtf8());
    MainWindow w;
    w.show();
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    QVERIFY(wiring(w)->loadLimits(limits).contains(limits));
    auto *view = child<tuneview::LimitsView>(&w, "widgetLimits");
    startOn(w, port);
    QTRY_VERIFY_WITH_TIMEOUT(view->summary()->text().contains(QStringLiteral("最近 10 秒")), 60000);
    // The simulator sends 1000 frames. Waiting until all are decided makes the verdict below the
    // final one, not one that still changes.
    QTRY_VERIFY_WITH_TIMEOUT(wiring(w)->decision()->decided() == 1000 && !view->verdict().pass()
                                 && view->verdict().keys.size() == 4,
                             60000);
    for (const tuning::KeyVerdict &kv : view->verdict().keys) {
        // Starts as true, so if key 1 had no noise_p2p check at all, the comparison below would
        // fail for it.
        bool noise = true;
        for (const tuning::LimitCheck &c : kv.checks)
            if (c.name == QLatin1String("noise_p2p"))
                noise = c.pass;
        QCOMPARE(noise, kv.key != 1);
    }
    child<QPushButton>(&w, "pushButtonStop")->click();
    // Ended and waited for here, so the process is gone before its QProcess is destroyed.
    sim.kill();
    sim.waitForFinished();
}

QTEST_MAIN(TestLimitsWindow)
#include "tst_limitswindow.moc"
