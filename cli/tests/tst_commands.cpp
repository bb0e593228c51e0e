// The real palvitra-cli: help, errors, standard input, and each
// subcommand's output on a capture recorded from the simulator.

#include "clitest.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using clitest::Frame;

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void help_data();
    void help();
    void errors_data();
    void errors();
    void replay();
    void csv_data();
    void csv();
    void stats();
    void report();

private:
    QTemporaryDir m_dir;
    QString m_demo;      // the demo scenario, recorded from the simulator
    QString m_record;    // what the simulator recorded meanwhile
};

void TestCommands::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString link = m_dir.filePath(QStringLiteral("link.bin"));
    m_record = m_dir.filePath(QStringLiteral("record.txt"));
    const clitest::Run sim = clitest::run(
        QStringLiteral(TOUCHBOARD_SIM_PATH),
        {"--keys", "4", "--mode", "reliability", "--rate", "30", "--loop", "6", "--touch", "0@0.5-1.5", "--touch",
         "1@2.0-3.0", "--touch", "2@3.5-4.5", "--touch", "3@5.0-5.8:90", "--fast", "--frames", "360", "--device",
         link, "--record", m_record});
    QCOMPARE(sim.exitCode, 0);
    QFile in(link);
    QVERIFY(in.open(QIODevice::ReadOnly));
    m_demo = m_dir.filePath(QStringLiteral("demo.txt"));
    QFile out(m_demo);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(clitest::captureFromLink(in.readAll()));
}

void TestCommands::help_data()
{
    QTest::addColumn<QString>("subcommand");
    QTest::addColumn<QStringList>("options");
    const QStringList tune{"--mode", "--keys", "--ths", "--dif", "--tkfs", "--debounce"};
    QTest::newRow("replay") << "replay" << (tune + QStringList{"--changes"});
    QTest::newRow("stats") << "stats" << (tune + QStringList{"--quiet", "--touch", "--json"});
    QTest::newRow("report") << "report" << (tune + QStringList{"--quiet", "--touch", "--output", "--pdf", "--width"});
    QTest::newRow("csv") << "csv" << QStringList();
    QTest::newRow("verify") << "verify"
                            << (tune + QStringList{"--quiet", "--touch", "--quiet-time", "--touch-time", "--rate"});
}

void TestCommands::help()
{
    QFETCH(QString, subcommand);
    QFETCH(QStringList, options);
    const clitest::Run r = clitest::cli({subcommand, "--help"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.isEmpty());
    QVERIFY(r.out.startsWith("Usage: palvitra-cli " + subcommand.toLatin1() + " [options] [file]"));
    QVERIFY(r.out.contains("standard input"));
    for (const QString &o : options)
        QVERIFY2(r.out.contains(o.toLatin1()), qPrintable(o));
}

void TestCommands::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    const QByteArray good = clitest::capture({Frame(16, 1400), Frame(16, 1400)});
    QTest::newRow("missing file") << QStringList{"stats", "no-such.txt"} << QByteArray() << 1
                                  << "palvitra-cli: no-such.txt: No such file or directory";
    QTest::newRow("empty standard input") << QStringList{"csv"} << QByteArray() << 1
                                          << "palvitra-cli: standard input: empty file";
    QTest::newRow("format error names the line") << QStringList{"replay", "-"} << QByteArray("aa 55 00 FF\r\n") << 1
                                                 << "palvitra-cli: standard input: line 1: format error (1): the first "
                                                    "token is not AA";
    QTest::newRow("frame that does not fit") << QStringList{"stats", "--keys", "2"} << good << 1
                                             << "palvitra-cli: standard input: line 1: the frame holds 16 values; "
                                                "reliability mode with 2 keys needs 8 (see --mode and --keys)";
    QTest::newRow("33 channels") << QStringList{"csv"} << QByteArray("AA 55 21" + QByteArray(" 00").repeated(67) + "\r\n")
                                 << 1 << "palvitra-cli: standard input: line 1: count byte 33 names more than 32 channels";
    QTest::newRow("bad --keys") << QStringList{"replay", "--keys", "9"} << good << 2
                                << "palvitra-cli: replay: --keys: expected 1 to 8, not '9'";
    QTest::newRow("--dif of another key count") << QStringList{"stats", "--dif", "30,30"} << good << 2
                                                << "palvitra-cli: stats: --dif: expected one difference or 4 (one per "
                                                   "key), not '30,30'";
    QTest::newRow("--dif above 8 bits") << QStringList{"replay", "--dif", "300"} << good << 2
                                        << "palvitra-cli: replay: --dif: expected differences 0 to 255 (the module "
                                           "keeps 8 bits), not '300'";
    QTest::newRow("--ths of three") << QStringList{"report", "--ths", "1,2,3", "-o", "x.png"} << good << 2
                                    << "palvitra-cli: report: --ths: expected four levels 0 to 65535 (1M,3M,7M,11M), "
                                       "not '1,2,3'";
    QTest::newRow("--touch of a missing key") << QStringList{"stats", "--touch", "4@1-2"} << good << 2
                                              << "palvitra-cli: stats: --touch: expected K@A-B with a key 0 to 3 and "
                                                 "frames 1 <= A <= B, not '4@1-2'";
    QTest::newRow("unknown option") << QStringList{"csv", "--bogus"} << good << 2
                                    << "palvitra-cli: csv: Unknown option 'bogus'. (see palvitra-cli csv --help)";
    QTest::newRow("two files") << QStringList{"replay", "a.txt", "b.txt"} << good << 2
                               << "palvitra-cli: replay: unexpected argument 'b.txt' (see palvitra-cli replay --help)";
    QTest::newRow("report of standard input needs --output") << QStringList{"report"} << good << 2
                                                             << "palvitra-cli: report: reading standard input needs "
                                                                "--output FILE";
}

void TestCommands::errors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    const clitest::Run r = clitest::cli(args, input, m_dir.path());
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QString::fromLocal8Bit(r.err), error + QLatin1Char('\n'));
}

void TestCommands::replay()
{
    // What the simulator recorded: TouchResult after every frame.
    QFile record(m_record);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QByteArray all = "frame,touch_result\n", changes = all;
    int last = 0;
    for (const QByteArray &line : record.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.split(' ');
        const int r = f[2].toInt(nullptr, 16);
        all += f[0] + ',' + QByteArray::number(r) + '\n';
        if (r != last)
            changes += f[0] + ',' + QByteArray::number(r) + '\n';
        last = r;
    }
    clitest::Run r = clitest::cli({"replay", m_demo});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, all);
    const QByteArray clean = "; 2 touches: 0 presses outside them, 0 reported more than once, 0 not reported, 0 presses "
                             "shorter than the debounce, 0 frames triggered with another key and none reported\n";
    QCOMPARE(r.err, "key 0: 2 presses, 54 frames held" + clean + "key 1: 2 presses, 54 frames held" + clean
                        + "key 2: 2 presses, 54 frames held" + clean + "key 3: 2 presses, 42 frames held" + clean);

    QFile demo(m_demo);
    QVERIFY(demo.open(QIODevice::ReadOnly));
    QByteArray lf = demo.readAll();
    lf.replace("\r\n", "\n");
    r = clitest::cli({"replay", "--changes", "-"}, lf);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, changes);
}

void TestCommands::csv_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    const QVector<Frame> frames{{300, 500}, {0, 65535}};
    QTest::newRow("CR LF") << clitest::capture(frames) << QByteArray("frame,time,ch1,ch2\n1,,300,500\n2,,0,65535\n");
    QTest::newRow("LF, time stamps") << clitest::capture(frames, true, "\n")
                                     << QByteArray("frame,time,ch1,ch2\n1,2026-03-05 14:07:00.000,300,500\n"
                                                   "2,2026-03-05 14:07:00.001,0,65535\n");
}

void TestCommands::csv()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const clitest::Run r = clitest::cli({"csv"}, input);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.isEmpty());
    QCOMPARE(r.out, expected);
}

void TestCommands::stats()
{
    clitest::Run r = clitest::cli({"stats", "--json", m_demo});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.isEmpty());
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value("frames").toInt(), 360);
    QCOMPARE(o.value("channels").toArray().size(), 16);
    const QJsonArray keys = o.value("keys").toArray();
    QCOMPARE(keys.size(), 4);
    for (const QJsonValue &k : keys) {
        const QJsonObject suggested = k.toObject().value("suggested").toObject();
        QVERIFY(suggested.value("dif").toInt() > 30);
        const QJsonObject check = suggested.value("check").toObject();
        QCOMPARE(check.value("touches").toInt(), 2);
        QCOMPARE(check.value("presses").toInt(), 2);
        QCOMPARE(check.value("outside").toInt(), 0);
        QCOMPARE(k.toObject().value("channels").toArray().size(), 4);
    }

    r = clitest::cli({"stats", m_demo});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.isEmpty());
    QVERIFY(r.out.contains("baseline"));
    QVERIFY(r.out.contains("\n  --dif "));
}

void TestCommands::report()
{
    const QString pdf = m_dir.filePath(QStringLiteral("demo.pdf"));
    const clitest::Run r = clitest::cli({"report", m_demo, "--pdf", pdf});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.isEmpty());
    const QImage image(m_dir.filePath(QStringLiteral("demo.png")));
    QCOMPARE(image.width(), 1600);
    QVERIFY(image.height() > 4 * 260);
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
}

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
