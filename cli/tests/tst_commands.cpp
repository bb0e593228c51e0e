// SPDX-License-Identifier: GPL-3.0-or-later
// The real palvitra-cli: help, errors, standard input, and each
// subcommand's output on a capture recorded from the simulator.

#include "core/checksum.h"
#include "clitest.h"
#include "fulldisk.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using clitest::Frame;

// QtTest calls initTestCase() before the other slots, and later ones read the m_demo and m_record
// it makes. m_dir is also the working folder of several runs, so relative names in their arguments
// and messages resolve there; it is removed with the object.
class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void help_data();
    void help();
    void errors_data();
    void errors();
    void badFiles_data();
    void badFiles();
    void replay();
    void csv_data();
    void csv();
    void stats();
    void report();
    void neverOverInput_data();
    void neverOverInput();
    void fullDisk_data();
    void fullDisk();
    void onlyRegularInput_data();
    void onlyRegularInput();

private:
    QTemporaryDir m_dir;
    // Holds 360 lines of 16 values, four channels for each of four keys, without time stamps.
    // Tests that need another text change a copy, so the file stays the same for the slots after
    // them.
    QString m_demo;      // the demo scenario, recorded from the simulator
    QString m_record;    // what the simulator recorded meanwhile
};

void TestCommands::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString link = m_dir.filePath(QStringLiteral("link.bin"));
    m_record = m_dir.filePath(QStringLiteral("record.txt"));
    // 360 frames at 30 a second last 12 s, two rounds of the 6 s loop, so each key is touched
    // twice. replay() and stats() count on those two touches.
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
    // The link file holds the bytes as the simulator sent them; the subcommands read the text form
    // made from them here. The file is closed when out goes out of scope, so its contents are
    // written before another slot opens it.
    out.write(clitest::captureFromLink(in.readAll()));
}

void TestCommands::help_data()
{
    QTest::addColumn<QString>("subcommand");
    QTest::addColumn<QStringList>("options");
    // Options shared by the subcommands that judge keys. csv just converts values, so its row
    // lists none of them.
    const QStringList tune{"--mode", "--keys", "--ths", "--dif", "--tkfs", "--debounce"};
    QTest::newRow("replay") << "replay" << (tune + QStringList{"--changes", "--no-checksum"});
    QTest::newRow("stats") << "stats" << (tune + QStringList{"--quiet", "--touch", "--json", "--header", "--no-checksum"});
    QTest::newRow("report") << "report" << (tune + QStringList{"--quiet", "--touch", "--output", "--pdf", "--width",
                                                               "--no-checksum"});
    QTest::newRow("csv") << "csv" << QStringList{"--no-checksum"};
    QTest::newRow("verify") << "verify"
                            << (tune + QStringList{"--quiet", "--touch", "--quiet-time", "--touch-time", "--rate",
                                                   "--header", "--no-checksum"});
}

void TestCommands::help()
{
    QFETCH(QString, subcommand);
    QFETCH(QStringList, options);
    const clitest::Run r = clitest::cli({subcommand, "--help"});
    // Help that was asked for is a result, not an error: it goes to standard output with exit code
    // 0 and leaves standard error empty.
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.isEmpty());
    QVERIFY(r.out.startsWith("Usage: palvitra-cli " + subcommand.toLatin1() + " [options] [file]"));
    QVERIFY(r.out.contains("standard input"));
    for (const QString &o : options)
        QVERIFY2(r.out.contains(o.toLatin1()), qPrintable(o));
}

// Exit code 1 stands for a fault in the input, 2 for one in the command line. The second kind is
// found before any capture is opened: the "two files" row names files that do not exist and still
// gets the message about its arguments.
void TestCommands::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    // Two frames of 16 values, as the default four keys need, so the rows that are given this
    // input fail by their options and not by the capture.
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
    // 0x21 is 33, and the 67 zero bytes are 33 values of two bytes plus the checksum byte. The
    // length thus agrees with the count byte, and it is the limit of 32 that refuses the line.
    QTest::newRow("33 channels") << QStringList{"csv"} << QByteArray("AA 55 21" + QByteArray(" 00").repeated(67) + "\r\n")
                                 << 1 << "palvitra-cli: standard input: line 1: the count byte says 33 values; a frame carries at most 32";
    QTest::newRow("bad --keys") << QStringList{"replay", "--keys", "9"} << good << 2
                                << "palvitra-cli: replay: --keys: expected 1 to 8, not '9'";
    // Without --keys there are four keys, so two differences fit neither of the accepted forms.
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
    QTest::newRow("option where a value is due") << QStringList{"stats", "--keys", "--json"} << good << 2
                                                 << "palvitra-cli: stats: --keys needs a value, not the option "
                                                    "'--json' (see palvitra-cli stats --help)";
    QTest::newRow("short option where a value is due")
        << QStringList{"report", "-o", "--pdf", "x.pdf"} << good << 2
        << "palvitra-cli: report: -o needs a value, not the option '--pdf' (see palvitra-cli report --help)";
    QTest::newRow("two files") << QStringList{"replay", "a.txt", "b.txt"} << good << 2
                               << "palvitra-cli: replay: unexpected argument 'b.txt' (see palvitra-cli replay --help)";
    // For a file the picture's name is derived from the capture's, as report() shows with demo.txt
    // and demo.png. Standard input has no name to derive one from.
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
    // A failed run must leave standard output empty, so that a pipe behind it gets no partial
    // result. Standard error is compared whole, which rules out any further line.
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QString::fromLocal8Bit(r.err), error + QLatin1Char('\n'));
}

// The demo capture spoilt as real files get spoilt: each subcommand that
// analyses a capture refuses it with the same line, or reads it when told to.
void TestCommands::badFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");

    QFile demo(m_demo);
    QVERIFY(demo.open(QIODevice::ReadOnly));
    const QByteArray text = demo.readAll();
    QList<QByteArray> lines = text.split('\n');
    // The text ends in LF, so split() leaves an empty last element. Without it lines[n - 1] is
    // line n, still ending in its CR, and join() puts back the LFs, the last one included.
    lines.removeLast();
    const auto join = [](const QList<QByteArray> &ls) { return ls.join('\n') + '\n'; };
    // Takes the line number as the messages count it, from 1, and edits a copy of the list, so the
    // damage of one row does not reach the next.
    const auto edited = [&](int line, const std::function<void(QByteArray &)> &edit) {
        QList<QByteArray> ls = lines;
        edit(ls[line - 1]);
        return join(ls);
    };
    const QString at = QStringLiteral("palvitra-cli: bad.txt: line %1: %2");
    const QByteArray stamp = " | 2026-03-05 14:07:00.000";

    // A file saved after an overlay of a 2-key run, or two captures joined.
    QByteArray eight = clitest::capture({Frame(8, 1400), Frame(8, 1400)});
    QTest::newRow("joined captures") << QByteArray(text + eight) << QStringList()
                                     << at.arg(361).arg("the line carries 8 values, the first line 16");
    QList<QByteArray> stamped = lines;
    for (int i = 1; i < stamped.size(); ++i)
        stamped[i].insert(stamped[i].size() - 1, stamp);
    QTest::newRow("first line without the others' time stamp")
        << join(stamped) << QStringList() << at.arg(2).arg("a time stamp; the first line has none");
    QTest::newRow("one line with a time stamp")
        << edited(100, [&](QByteArray &l) { l.insert(l.size() - 1, stamp); }) << QStringList()
        << at.arg(100).arg("a time stamp; the first line has none");
    // Line 150's stamp names no day: refused, not the whole file read as
    // one without stamps.
    QList<QByteArray> impossible = stamped;
    impossible[0].insert(impossible[0].size() - 1, stamp);
    impossible[149].replace("2026-03-05", "2026-02-30");
    QTest::newRow("a day that does not exist")
        << join(impossible) << QStringList()
        << at.arg(150).arg("time stamp '2026-02-30 14:07:00.000' is not a real date and time");
    // A token takes three characters with its space, so offset 9 is the start of the fourth.
    // Removing it leaves 35 of the 3 + 32 + 1 = 36 bytes.
    QTest::newRow("token removed") << edited(100, [](QByteArray &l) { l.remove(9, 3); }) << QStringList()
                                   << at.arg(100).arg("the count byte says 16 values (36 bytes), the line has 35 bytes");
    QList<QByteArray> merged = lines;
    merged[99] += merged.takeAt(100);
    QTest::newRow("line ended by CR alone") << join(merged) << QStringList()
                                            << at.arg(100).arg("a CR alone at column 108 (two lines run together?)");
    QTest::newRow("NUL byte") << edited(100, [](QByteArray &l) { l[20] = '\0'; }) << QStringList()
                              << at.arg(100).arg("control byte 0x00 at column 21");
    // Offset 15 is token 6, counted from 1 (15 / 3 = 5 tokens before it). A lenient hex parser
    // would take each of these texts as a number, so the rows hold the reader to exactly two
    // digits. The second arg() brings in the message with its own %1, which the last one fills.
    for (const char *token : {"105", "-1", "0x7"})
        QTest::newRow(token) << edited(7, [&](QByteArray &l) { l.replace(15, 2, token); }) << QStringList()
                             << at.arg(7).arg("token 6 '%1' is not two hex digits").arg(token);
    // Bit 2 of the low byte of the first value: only the checksum tells.
    const QByteArray flipped = edited(50, [](QByteArray &l) {
        // XOR with 4 changes one bit, as 78 to 7C. The result is padded to two digits and put in
        // capitals, so the line keeps its length and shape and passes the checks that come before
        // the checksum.
        l.replace(12, 2, QByteArray::number(l.mid(12, 2).toInt(nullptr, 16) ^ 4, 16).rightJustified(2, '0').toUpper());
    });
    // fromHex() skips the spaces and the CR. The values come from the simulator, so the two
    // checksum figures in the expected message are worked out from the changed line instead of
    // being written down.
    const QByteArray bytes = QByteArray::fromHex(flipped.split('\n').at(49));
    const auto hex = [](int b) { return QByteArray::number(b, 16).rightJustified(2, '0').toUpper(); };
    QTest::newRow("flipped bit") << flipped << QStringList()
                                 << at.arg(50).arg(QStringLiteral("checksum byte %1, the bytes before it sum to %2 "
                                                                  "(--no-checksum reads the frame as it is)")
                                                       .arg(hex(uchar(bytes.back())),
                                                            hex(checkSumOf(bytes.constData(), bytes.size() - 1))));
    // The same text as in the row before; the empty error tells badFiles() that the file must now
    // be read.
    QTest::newRow("flipped bit, --no-checksum") << flipped << QStringList{"--no-checksum"} << QString();
    QList<QByteArray> counted = lines;
    for (QByteArray &l : counted) {
        QByteArray frame = QByteArray::fromHex(l);
        frame[2] = 8;
        // The old checksum byte is dropped and a new one made over the changed bytes, so the count
        // byte is the one fault left. Every line is changed alike, and the first is reported.
        frame.chop(1);
        frame.append(char(checkSumOf(frame.constData(), frame.size())));
        l = frame.toHex(' ').toUpper() + '\r';
    }
    QTest::newRow("count byte 8 with 16 values") << join(counted) << QStringList()
                                                 << at.arg(1).arg("the count byte says 8 values, the line carries 16");
}

void TestCommands::badFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    QFile file(m_dir.filePath(QStringLiteral("bad.txt")));
    // Opening for writing empties the file of the row before. It is closed before the loop so that
    // the child processes find the whole text.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    for (const QStringList &command : {QStringList{"replay"}, QStringList{"stats"}, QStringList{"csv"},
                                       QStringList{"verify"}, QStringList{"report", "-o", "bad.png"}}) {
        const clitest::Run r = clitest::cli(command + options + QStringList{"bad.txt"}, QByteArray(), m_dir.path());
        // verify's verdict on the file read is no matter here.
        QVERIFY2(error.isEmpty() ? r.exitCode == 0 || (command[0] == "verify" && r.exitCode == 5) : r.exitCode == 1,
                 qPrintable(command[0] + QString::number(r.exitCode)));
        if (!error.isEmpty()) {
            QVERIFY(r.out.isEmpty());
            QCOMPARE(QString::fromLocal8Bit(r.err), error + QLatin1Char('\n'));
        }
    }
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
        // Field 0 is the frame number and field 2 the result in hexadecimal, which the CSV gives
        // in decimal.
        const QList<QByteArray> f = line.split(' ');
        const int r = f[2].toInt(nullptr, 16);
        all += f[0] + ',' + QByteArray::number(r) + '\n';
        // last starts at 0, so results 0, 0, 1, 1, 0 give rows for frames 3 and 5 alone, and a
        // capture that starts untouched gets no row for its first frame.
        if (r != last)
            changes += f[0] + ',' + QByteArray::number(r) + '\n';
        last = r;
    }
    clitest::Run r = clitest::cli({"replay", m_demo});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, all);
    // The frames held follow from the touches: 1 s at 30 a second is 30 frames, 60 for two
    // touches, and 54 are three fewer for each. Key 3 is touched for 0.8 s, 24 frames, so 48 less
    // the same 6 gives 42.
    const QByteArray clean = "; 2 touches: 0 presses outside them, 0 reported more than once, 0 not reported, 0 presses "
                             "shorter than the debounce, 0 frames triggered with another key and none reported\n";
    // The CSV does not carry the rate, so its summary says it was assumed.
    QCOMPARE(r.err, "key 0: 2 presses, 54 frames held" + clean + "key 1: 2 presses, 54 frames held" + clean
                        + "key 2: 2 presses, 54 frames held" + clean + "key 3: 2 presses, 42 frames held" + clean
                        + "palvitra-cli: replay: 50 frames a second assumed (no time stamps; give the rate with "
                          "--rate)\n");

    // The same capture again, now through standard input and with LF line ends: neither may alter
    // the results.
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
    // 0 and 65535 are the ends of a 16-bit value. A capture without stamps keeps the time column
    // and leaves it empty, so the channels stand in the same columns in both rows.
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
    // The figures under "check" belong to the suggested settings: both touches of the key are
    // there, with two presses and none outside them. The 16 channels are shared out as four to
    // each key.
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
    // The line break and the indent tie the match to a line that begins with the option, not to a
    // mention of it within other text.
    QVERIFY(r.out.contains("\n  --dif "));
}

void TestCommands::report()
{
    const QString pdf = m_dir.filePath(QStringLiteral("demo.pdf"));
    const clitest::Run r = clitest::cli({"report", m_demo, "--pdf", pdf});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.isEmpty());
    // Without --output the picture takes the capture's name with the ending .png and lands beside
    // it, so demo.txt gives demo.png.
    const QImage image(m_dir.filePath(QStringLiteral("demo.png")));
    QCOMPARE(image.width(), 1600);
    // More than 1040 pixels, that is, over 260 for each of the four keys.
    QVERIFY(image.height() > 4 * 260);
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
}

// No output may land on the capture it is made from, however it is spelt;
// report FILE picks a name of its own beside a capture called *.png.
void TestCommands::neverOverInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // empty: runs, writing run.report.png
    // %1 is the subcommand and %2 the output as spelt on the command line, which may differ from
    // the name of the input it leads to.
    const QString over = QStringLiteral("palvitra-cli: %1: %2: would overwrite the input run.png");
    // Swapping the ending for .png would give run.png again, the capture itself, so the picture
    // has to go to run.report.png.
    QTest::newRow("report run.png") << QStringList{"report", "run.png"} << QString();
    QTest::newRow("report -o the capture") << QStringList{"report", "-o", "run.png", "run.png"}
                                           << over.arg("report", "run.png");
    QTest::newRow("report --pdf onto the capture by another path")
        << QStringList{"report", "--pdf", "../same/run.png", "run.png"} << over.arg("report", "../same/run.png");
    // A hard link has a path of its own and nothing to resolve, so comparing names cannot find it;
    // the two names share one device and inode number.
    QTest::newRow("csv -o a hard link of the capture") << QStringList{"csv", "-o", "hard.csv", "run.png"}
                                                       << over.arg("csv", "hard.csv");
    // For capture the port is what is read, so the rule covers it like a capture file. The leading
    // ./ makes the two spellings differ.
    QTest::newRow("capture -o its port") << QStringList{"capture", "--port", "run.png", "-o", "./run.png"}
                                         << QStringLiteral("palvitra-cli: capture: ./run.png: would overwrite the input run.png");
}

void TestCommands::neverOverInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    // Each row gets a folder of its own, removed at the end of the row, so a picture written by
    // one row cannot pass for that of another.
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("same-XXXXXX")));
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("same"))));
    const QString run = dir.filePath(QStringLiteral("run.png"));
    // The link left by the row before points into a folder that is gone by now, and QFile::link()
    // does not replace an existing name.
    QFile::remove(m_dir.filePath(QStringLiteral("same/run.png")));
    QVERIFY(QFile::copy(m_demo, run));
    // Reached from the run's folder as ../same/run.png.
    QVERIFY(QFile::link(run, m_dir.filePath(QStringLiteral("same/run.png"))));
    QCOMPARE(::link(QFile::encodeName(run).constData(), QFile::encodeName(dir.filePath("hard.csv")).constData()), 0);
    QFile demo(m_demo);
    QVERIFY(demo.open(QIODevice::ReadOnly));
    const QByteArray capture = demo.readAll();

    const clitest::Run r = clitest::cli(args, QByteArray(), dir.path());
    QFile after(run);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Checked before the exit code, so a damaged capture shows whatever the run returned. The
    // bytes come from m_demo, which the command is not given.
    QCOMPARE(after.readAll(), capture);
    if (error.isEmpty()) {
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!QImage(dir.filePath(QStringLiteral("run.report.png"))).isNull());
    } else {
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(QString::fromLocal8Bit(r.err), error + QLatin1Char('\n'));
    }
}

// Each file palvitra-cli saves, onto a full disk: the system's reason, exit
// 1, the earlier file as it was and nothing left beside it.
void TestCommands::fullDisk_data()
{
    QTest::addColumn<QStringList>("args"); // OUT stands for the file saved
    QTest::newRow("report PNG") << QStringList{"report", "-o", "OUT"};
    // fullDisk() moves picture.png to m_dir, off the full disk, so the PDF is the file that fails.
    QTest::newRow("report PDF") << QStringList{"report", "-o", "picture.png", "--pdf", "OUT"};
    QTest::newRow("csv -o") << QStringList{"csv", "-o", "OUT"};
}

void TestCommands::fullDisk()
{
    QFETCH(QStringList, args);
    // Room for a report picture once the filler is gone.
    FullDisk disk("2m");
    QVERIFY(disk.isValid());
    if (!disk.mounted() && args.contains(QStringLiteral("--pdf")))
        QSKIP("an injected file-size limit stops the PNG before the PDF");
    const QString out = disk.path(QStringLiteral("saved"));
    QFile earlier(out);
    // Written and closed before fill(), while there is still room. Its 8 bytes show afterwards
    // whether the failed run touched it.
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier\n") == 8);
    earlier.close();
    // The anchors limit the replacement to whole arguments, so options and other names stay as
    // they are.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), out);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^picture.png$")), m_dir.filePath("picture.png"));
    QVERIFY(disk.fill());
    const clitest::Run r = clitest::cli(args + QStringList{m_demo});
    // The filler goes before names() is checked, so the folder must then hold the earlier file and
    // nothing else: a temporary file left by the failed run would show up in the list.
    disk.unfill();
    QCOMPARE(QString::fromLocal8Bit(r.err), QStringLiteral("palvitra-cli: ") + out + ": " + disk.reason() + "\n");
    QCOMPARE(r.exitCode, 1);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier\n"));
    QCOMPARE(disk.names(), QStringList{QStringLiteral("saved")});

    // With room, the same command replaces it whole.
    const clitest::Run again = clitest::cli(args + QStringList{m_demo});
    QCOMPARE(again.exitCode, 0);
    // The earlier file had 8 bytes, so a size above 1000 means that new contents took its place.
    QVERIFY(QFileInfo(out).size() > 1000);
    QCOMPARE(disk.names(), QStringList{QStringLiteral("saved")});
}

void TestCommands::onlyRegularInput_data()
{
    QTest::addColumn<QString>("name"); // fifo: a FIFO made for the test
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo" << "a FIFO";
    // /dev/zero can be opened and read without end, so a reader that did not look at the kind of
    // file first would not come back. The folder "." is the working folder of the run, m_dir.
    QTest::newRow("device") << "/dev/zero" << "a device";
    QTest::newRow("folder") << "." << "a folder";
}

// Refused at once, without waiting on the FIFO's writer, by every
// subcommand that reads a capture.
void TestCommands::onlyRegularInput()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    if (name == QLatin1String("fifo")) {
        name = m_dir.filePath(QStringLiteral("fifo.txt"));
        // mkfifo() fails on a name that exists. Nothing writes to this FIFO, so a plain blocking
        // open for reading would wait for ever; that each run comes back at all is part of the
        // test.
        QFile::remove(name);
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    }
    for (const QStringList &command : {QStringList{"replay"}, QStringList{"stats"}, QStringList{"csv"},
                                       QStringList{"verify"}, QStringList{"report", "-o", "x.png"}}) {
        const clitest::Run r = clitest::cli(command + QStringList{name}, QByteArray(), m_dir.path());
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QString::fromLocal8Bit(r.err),
                 QStringLiteral("palvitra-cli: %1: is %2, not a regular file\n").arg(name, kind));
    }
}

// The tests use QImage but no windows, so a core application is enough and they run without a
// display.
QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
