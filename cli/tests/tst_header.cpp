// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration lines of stats --header and verify --header, pasted in
// front of the touch module's sources and compiled: the module so built,
// its configuration record filled by those macros alone, replays the
// capture frame by frame as palvitra-cli replay does with the same
// parameters.

#include "clitest.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The module, its simulated board and the runner, compiled with the header
// in front of every source; the runner's path, or empty with the
// compiler's complaint in *log.
QString buildModule(const QString &header, const QString &dir, QString *log)
{
    const QString fw = QStringLiteral(FIRMWARE_DIR);
    const QStringList common{"-O1", "-w", "-DNW6P040_HOST_SIM=1", "-include", header, "-I", fw + "/inc",
                             "-I", fw + "/hal", "-I", fw + "/hal/sim"};
    QStringList sources;
    for (const QString &c : QDir(fw + "/src").entryList({"*.c"}, QDir::Files))
        sources << fw + "/src/" + c;
    sources << fw + "/port/tsc_lib_parameter.c";
    QStringList objects;
    for (const QString &src : sources) {
        objects << QDir(dir).filePath(QFileInfo(src).completeBaseName() + ".o");
        const clitest::Run r = clitest::run(QStringLiteral(C_COMPILER), common + QStringList{"-c", src, "-o", objects.last()});
        if (r.exitCode != 0) {
            *log = QString::fromLocal8Bit(r.err);
            return QString();
        }
    }
    QStringList board;
    for (const QString &c : QDir(fw + "/hal/sim").entryList({"*.cpp"}, QDir::Files))
        board << fw + "/hal/sim/" + c;
    const QString runner = QDir(dir).filePath(QStringLiteral("module"));
    const clitest::Run r = clitest::run(QStringLiteral(CXX_COMPILER),
                                        common + board + QStringList{RUNNER_SOURCE} + objects
                                            + QStringList{"-o", runner});
    *log = QString::fromLocal8Bit(r.err);
    return r.exitCode == 0 ? runner : QString();
}

} // namespace

class TestHeader : public QObject
{
    Q_OBJECT

private slots:
    void compiledModuleReplaysAlike_data();
    void compiledModuleReplaysAlike();
};

void TestHeader::compiledModuleReplaysAlike_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("command"); // subcommand and parameters

    // The suggested differences of a noisy board.
    QTest::newRow("stats, suggested")
        << QStringList{"--rate", "50", "--noise", "15", "--depth", "40", "--loop", "6", "--touch", "0@0.5-1.5",
                       "--touch", "1@2.0-3.0", "--touch", "2@3.5-4.5", "--touch", "3@5.0-5.8", "--frames", "900"}
        << QStringList{"stats"};
    // Every parameter given, in the other mode.
    QTest::newRow("verify, sensitivity")
        << QStringList{"--mode", "sensitivity", "--rate", "40", "--debounce", "2", "--touch", "0@0.5-1.0",
                       "--touch", "2@1.5-2.5", "--touch", "3@2.0-2.2", "--frames", "160"}
        << QStringList{"verify", "--mode", "sensitivity", "--tkfs", "0", "--debounce", "2", "--ths",
                       "1402,1800,2200,3600", "--dif", "25,28,31,40"};
}

void TestHeader::compiledModuleReplaysAlike()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, command);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    const clitest::Run sim =
        clitest::run(QStringLiteral(TOUCHBOARD_SIM_PATH), simulator + QStringList{"--fast", "--device", link});
    QCOMPARE(sim.exitCode, 0);
    QFile in(link);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QString capture = dir.filePath(QStringLiteral("capture.txt"));
    QFile out(capture);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(clitest::captureFromLink(in.readAll()));
    out.close();

    const clitest::Run printed = clitest::cli(command + QStringList{"--header", capture});
    QVERIFY2(printed.exitCode == 0 || (command[0] == "verify" && printed.exitCode == 5), printed.err.constData());
    // The header does not carry the rate: standard error says it was assumed.
    QCOMPARE(printed.err, "palvitra-cli: " + command[0].toLatin1()
                              + ": 50 frames a second assumed (no time stamps; give the rate with --rate)\n");
    const QStringList lines = QString::fromLatin1(printed.out).split('\n', Qt::SkipEmptyParts);
    const QRegularExpression define(QStringLiteral("^#define (NW6P040_[A-Z0-9_]+) (\\d+)$"));
    QStringList names, difs;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = define.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        names << m.captured(1);
        if (m.captured(1).endsWith("_DIF"))
            difs << m.captured(2);
    }
    QCOMPARE(names, (QStringList{"NW6P040_TSC_NUM", "NW6P040_TSC_REMOVE_JITTER_TIMS", "NW6P040_TSC_THS_1M",
                                 "NW6P040_TSC_THS_3M", "NW6P040_TSC_THS_7M", "NW6P040_TSC_THS_11M",
                                 "NW6P040_TSC_TKFS_SET", "NW6P040_TSC_HIGH_SENSITIVITY_MODE_EN",
                                 "NW6P040_TSC_RELIABILITY_MODE_EN", "NW6P040_TOUCH0_DIF", "NW6P040_TOUCH1_DIF",
                                 "NW6P040_TOUCH2_DIF", "NW6P040_TOUCH3_DIF"}));
    const QString header = dir.filePath(QStringLiteral("tuning.h"));
    QFile h(header);
    QVERIFY(h.open(QIODevice::WriteOnly));
    h.write(printed.out);
    h.close();

    QString log;
    const QString module = buildModule(header, dir.path(), &log);
    QVERIFY2(!module.isEmpty(), qPrintable(log));
    QFile text(capture);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const clitest::Run built = clitest::run(module, {}, text.readAll());
    QCOMPARE(built.exitCode, 0);

    // The differences the lines hold (suggested ones for stats), the other
    // parameters as given.
    QStringList options = command.mid(1);
    const int given = options.indexOf("--dif");
    if (given >= 0)
        options.erase(options.begin() + given, options.begin() + given + 2);
    const clitest::Run replay =
        clitest::cli(QStringList{"replay"} + options + QStringList{"--dif", difs.join(','), capture});
    QCOMPARE(replay.exitCode, 0);
    QVERIFY(replay.out.count('\n') > 100);
    QCOMPARE(built.out, replay.out);
    // The replay is not all zeros: the parameters are tested on real presses.
    QVERIFY(replay.err.contains("presses") && !replay.err.contains("key 0: 0 presses"));
}

QTEST_GUILESS_MAIN(TestHeader)
#include "tst_header.moc"
