// SPDX-License-Identifier: GPL-3.0-or-later
// Several boards of one design from the simulator (another seed each): stats
// side by side with a design suggestion that replays exactly on every
// board; limits from five golden boards; verify --limits naming the key and
// the limit of each injected fault (hum on one key, a shallow key, a board
// resting far from its references) and passing good boards, in text, JSON
// and JUnit; refusals; --config HEADER; three boards read at once from
// pseudo-terminals.

#include "clitest.h"
#include "ptypair.h"

#include "tuning/limits.h"
#include "tuning/moduleheader.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// A touch on each key in turn, every 5 s.
const QStringList Script{"--rate", "50", "--touch", "0@0.5-1.3", "--touch", "1@1.5-2.3", "--touch", "2@2.5-3.3",
                         "--touch", "3@3.5-4.3", "--loop", "5"};

// Returns Script with the touch on key 2 replaced. The search is for the exact text of that touch,
// so changing it in Script means changing it here too, or the index would be -1.
QStringList scriptWith(const QString &touch2)
{
    QStringList s = Script;
    s[s.indexOf(QStringLiteral("2@2.5-3.3"))] = touch2;
    return s;
}

// The frames a --record file names, as capture lines' hex bytes.
QByteArrayList recordedFrames(const QString &record)
{
    // A file that cannot be opened gives an empty list. The caller notices, since an empty list
    // cannot equal the frames that were kept.
    QFile rec(record);
    QByteArrayList sent;
    if (!rec.open(QIODevice::ReadOnly))
        return sent;
    for (const QByteArray &line : rec.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The channel values start at the fourth field. They go through makeFrame and toHexText,
        // as the captures built in clitest.h do, so that the result can be compared as text with a
        // capture's lines.
        const QList<QByteArray> f = line.split(' ');
        QVector<int> values;
        for (int j = 3; j < f.size(); ++j)
            values.append(f[j].toInt());
        sent << toHexText(debugframes::makeFrame(values)).toLatin1();
    }
    return sent;
}

// A capture's frames without their time stamps.
QByteArrayList capturedFrames(const QString &capture)
{
    QFile cap(capture);
    QByteArrayList kept;
    if (!cap.open(QIODevice::ReadOnly))
        return kept;
    // The text from " | " on is the time stamp. Blank lines, including the empty piece after the
    // last line end, are passed over so that the count of the list is the count of frames.
    for (const QByteArray &line : cap.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            kept << line.left(line.indexOf(" | ")).trimmed();
    return kept;
}

} // namespace

// The tests share one temporary directory and one limits file. QtTest runs initTestCase first,
// which makes the captures and derives the limits; the other slots then find them by name through
// path() and leave them unchanged. The slots ending in _data supply the rows for the slot of the
// same name. Tests that need other files write them under names of their own.
class TestBoards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void designSuggestion();
    void singleCaptureKeepsItsObject();
    void verdicts_data();
    void verdicts();
    void jsonAndJUnit();
    void refused_data();
    void refused();
    void configHeader();
    void limitsFileRoundTrip();
    void otherDesigns_data();
    void otherDesigns();
    void reportCarriesVerdict();
    void portsAtOnce();

private:
    // A capture of the simulated board, frames (30 s at 50 a second) as Save writes them.
    QString board(const QString &name, const QStringList &options, int frames = 1500);
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList golden() const;

    // Holds every file the tests make and is removed with its contents when the test object goes.
    QTemporaryDir m_dir;
    // Path of the limits derived from the golden boards; empty until initTestCase has set it.
    QString m_limits;
};

// Runs the simulator to its end with its link written to a file, then cuts those bytes into frames
// and writes them as a capture without time stamps. Returns the capture's path, or an empty string
// when the simulator or a file failed, which callers check before using the name.
QString TestBoards::board(const QString &name, const QStringList &options, int frames)
{
    const QString link = path(name + QStringLiteral(".bin"));
    const clitest::Run sim = clitest::run(QStringLiteral(TOUCHBOARD_SIM_PATH),
                                          options + QStringList{"--fast", "--baud", "3000000", "--frames",
                                                                QString::number(frames), "--device", link});
    if (sim.exitCode != 0)
        return QString();
    QFile in(link), out(path(name));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return QString();
    // The file is closed by its destructor on return, so the capture is complete on disk before a
    // caller passes its name to another process.
    out.write(clitest::captureFromLink(in.readAll()));
    return out.fileName();
}

// The paths in order of seed. limitsFileRoundTrip compares this list with the captures named in
// the limits file, so both the order and the form of the paths matter.
QStringList TestBoards::golden() const
{
    QStringList files;
    for (int s = 1; s <= 5; ++s)
        files << path(QStringLiteral("golden%1.txt").arg(s));
    return files;
}

void TestBoards::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Seeds 1 to 5 give the golden boards and seed 6 a good board that is left out of the limits
    // below, so that it can show whether limits from some boards suit another.
    for (int s = 1; s <= 6; ++s)
        QVERIFY(!board(QStringLiteral("%1%2.txt").arg(s <= 5 ? "golden" : "good").arg(s),
                       Script + QStringList{"--seed", QString::number(s)})
                     .isEmpty());
    // The three faulty boards have seeds of their own and differ from a good one in one respect
    // each: interference confined to key 1, a changed touch on key 2, or another rest level on the
    // whole board. That is what lets verdicts() say which key and which limit must fail.
    QVERIFY(!board(QStringLiteral("hum.txt"),
                   Script + QStringList{"--seed", "7", "--interference", "10@0.2", "--fault-keys", "1"})
                 .isEmpty());
    QVERIFY(!board(QStringLiteral("shallow.txt"), scriptWith(QStringLiteral("2@2.5-3.3:35")) + QStringList{"--seed", "8"})
                 .isEmpty());
    QVERIFY(!board(QStringLiteral("rest.txt"), Script + QStringList{"--seed", "9", "--rest", "15"}).isEmpty());
    m_limits = path(QStringLiteral("limits.toml"));
    // Only the golden captures go in. A faulty board among them would widen the limits it is meant
    // to break, or be refused as not golden.
    const clitest::Run r = clitest::cli(QStringList{"limits"} + golden() + QStringList{"-o", m_limits});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QFile f(m_limits);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Readable: every limit after the comment that derives it, the
    // configuration and the golden captures recorded.
    QVERIFY(text.contains("[config]\nmode = \"reliability\"\nkeys = 4\n"));
    QVERIFY(text.contains("golden1.txt"));
    // One table and one derivation of the signal limit for each of the 4 keys.
    QCOMPARE(text.count("[[key]]"), 4);
    QCOMPARE(text.count("# signal"), 4);
    // An exact text with computed figures, so it holds only while seeds 1 to 5 give the same
    // captures and the derivation keeps its rule and wording.
    QVERIFY(text.contains("guard band max(3 sd, 50 % of the mean, 2) = 4\nnoise_p2p_max = 12\n"));
}

// The design differences and both ends of each key's safe range, replayed
// on every board: every touch once, nothing else, on every key.
void TestBoards::designSuggestion()
{
    // The good board joins the five golden ones, so the design is worked out over 6 boards.
    QStringList boards = golden();
    boards << path(QStringLiteral("good6.txt"));
    const clitest::Run r = clitest::cli(QStringList{"stats", "--json"} + boards);
    QCOMPARE(r.exitCode, 0);
    const QJsonObject root = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(root.value("boards").toArray().size(), 6);
    QCOMPARE(root.value("boards").toArray().at(0).toObject().value("keys").toArray().size(), 4);
    const QJsonArray keys = root.value("design").toObject().value("keys").toArray();
    QCOMPARE(keys.size(), 4);
    int dif[4];
    int ends[4][2];
    for (int k = 0; k < 4; ++k) {
        const QJsonObject o = keys.at(k).toObject();
        QCOMPARE(o.value("key").toInt(), k);
        // Checked before the number is read: a key without a suggestion has no number here, and
        // toInt() would turn that into 0. The reason given in its place becomes the failure
        // message.
        QVERIFY2(o.value("dif").isDouble(), qPrintable(o.value("reason").toString()));
        dif[k] = o.value("dif").toInt();
        ends[k][0] = o.value("safe_dif").toArray().at(0).toInt();
        ends[k][1] = o.value("safe_dif").toArray().at(1).toInt();
        QVERIFY(ends[k][0] <= dif[k] && dif[k] <= ends[k][1]);
        QVERIFY(o.value("margin").toDouble() >= 3);
        // Placed midway: neither end of the range is much nearer.
        QVERIFY(std::abs((dif[k] - ends[k][0]) - (ends[k][1] - dif[k])) <= 4);
    }
    const auto difs = [](const int *d) {
        return QStringLiteral("%1,%2,%3,%4").arg(d[0]).arg(d[1]).arg(d[2]).arg(d[3]);
    };
    // The suggestion itself comes first, followed by two more for each key: 1 + 4 * 2 = 9
    // configurations, each replayed on 6 boards.
    QVector<QString> configs{difs(dif)};
    for (int k = 0; k < 4; ++k)
        for (int e = 0; e < 2; ++e) {
            // Only one key is moved to an end of its range while the others stay at the
            // suggestion, so a failing replay points to that key's range.
            int d[4] = {dif[0], dif[1], dif[2], dif[3]};
            d[k] = ends[k][e];
            configs << difs(d);
        }
    for (const QString &file : boards) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        for (const QString &d : configs) {
            cli::Analysis a;
            QString error;
            QVERIFY2(clitest::analyse(text, {"--dif", d}, &a, &error), qPrintable(error));
            // A capture has 1500 frames at 50 a second, which is 30 s. The script touches each key
            // once in every 5 s round, hence 6 touches a key; the last one ends 4.3 s into the
            // sixth round, at 29.3 s, inside the capture. The count guards against a replay that
            // looks right because it found no touches.
            for (const cli::KeyStats &ks : a.keys)
                QVERIFY2(ks.check.pressesRight() && ks.check.touches == 6,
                         qPrintable(QStringLiteral("%1 --dif %2 key %3").arg(file, d).arg(ks.key)));
        }
    }
    // The table names each board in a column and the design per key.
    const clitest::Run table = clitest::cli(QStringList{"stats"} + boards);
    QCOMPARE(table.exitCode, 0);
    QVERIFY(table.out.contains("golden1.txt  golden2.txt"));
    // Matches the start of key 0's row, spaces included, so a change to the table's column widths
    // shows up here.
    QVERIFY(table.out.contains(QStringLiteral("\n  0    %1").arg(dif[0]).toLatin1()));
    // --header: the design differences as the module's lines.
    const clitest::Run header = clitest::cli(QStringList{"stats", "--header"} + boards);
    QCOMPARE(header.exitCode, 0);
    for (int k = 0; k < 4; ++k)
        QVERIFY(header.out.contains(QStringLiteral("#define NW6P040_TOUCH%1_DIF %2\n").arg(k).arg(dif[k]).toLatin1()));
}

// One capture must keep the plain object with "keys" at the top; the "boards" wrapper belongs to
// runs with several captures. Scripts that read the single form depend on this.
void TestBoards::singleCaptureKeepsItsObject()
{
    const clitest::Run r = clitest::cli({"stats", "--json", path(QStringLiteral("golden1.txt"))});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject root = QJsonDocument::fromJson(r.out).object();
    QVERIFY(!root.contains("boards"));
    QVERIFY(root.contains("keys"));
}

void TestBoards::verdicts_data()
{
    QTest::addColumn<QString>("board");
    // An empty list means that the board has to pass as a whole, with exit code 0.
    QTest::addColumn<QList<int>>("failingKeys");
    QTest::addColumn<QString>("mustFail");     // on each failing key
    QTest::addColumn<QStringList>("mustPass"); // on every key

    // The seven checks made on each key. A good board must pass them all.
    const QStringList all{"replay", "signal", "noise_p2p", "snr", "rest", "quiet_margin", "touch_margin"};
    for (int s = 1; s <= 5; ++s)
        QTest::addRow("golden %d passes its own limits", s)
            << QStringLiteral("golden%1.txt").arg(s) << QList<int>() << QString() << all;
    QTest::newRow("a sixth good board") << "good6.txt" << QList<int>() << QString() << all;
    // Checks in neither column may go either way. Hum also feeds into the signal-to-noise ratio
    // and the margins, so snr, quiet_margin and touch_margin are left open here.
    QTest::newRow("hum on key 1") << "hum.txt" << QList<int>{1} << "noise_p2p"
                                  << QStringList{"replay", "signal", "rest"};
    // The quiet frames of a shallow key are like any other board's, so its noise, rest level and
    // quiet margin must still pass; snr and touch_margin depend on the touched values and are left
    // open.
    QTest::newRow("key 2 shallow") << "shallow.txt" << QList<int>{2} << "signal"
                                   << QStringList{"replay", "noise_p2p", "rest", "quiet_margin"};
    // A shifted rest level moves the quiet and touched values together against the trigger level,
    // so both margins are left open, while signal and noise, being differences, must pass.
    QTest::newRow("resting far from the references") << "rest.txt" << QList<int>{0, 1, 2, 3} << "rest"
                                                     << QStringList{"replay", "signal", "noise_p2p", "snr"};
}

void TestBoards::verdicts()
{
    QFETCH(QString, board);
    QFETCH(QList<int>, failingKeys);
    QFETCH(QString, mustFail);
    QFETCH(QStringList, mustPass);
    const clitest::Run r = clitest::cli({"verify", "--limits", m_limits, "--json", path(board)});
    // 5 is the exit code for a capture that fails the check, as opposed to 1 for one that cannot
    // be read.
    QCOMPARE(r.exitCode, failingKeys.isEmpty() ? 0 : 5);
    const QJsonArray boards = QJsonDocument::fromJson(r.out).object().value("boards").toArray();
    QCOMPARE(boards.size(), 1);
    const QJsonObject b = boards.at(0).toObject();
    QCOMPARE(b.value("verdict").toString(), failingKeys.isEmpty() ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    QCOMPARE(b.value("keys").toArray().size(), 4);
    for (const QJsonValue &kv : b.value("keys").toArray()) {
        const int key = kv.toObject().value("key").toInt();
        QStringList failed;
        for (const QJsonValue &c : kv.toObject().value("checks").toArray()) {
            const QJsonObject check = c.toObject();
            if (!check.value("pass").toBool())
                failed << check.value("name").toString();
            // The value beside its limit, and the verdict that follows.
            const double v = check.value("value").toDouble();
            // Works out the verdict again from the printed figures. A side without a limit is not
            // a number in the JSON and is skipped, and a value equal to its limit passes: with a
            // minimum of 30 and no maximum, 30 is inside and 29.9 is not.
            const bool inside = !(check.value("min").isDouble() && v < check.value("min").toDouble())
                                && !(check.value("max").isDouble() && v > check.value("max").toDouble());
            QCOMPARE(check.value("pass").toBool(), inside);
        }
        // Holds in both directions: a key in the list must fail something, and a key outside it
        // must not fail anything, so a fault on one key may not spill over to its neighbours.
        QCOMPARE(!failed.isEmpty(), failingKeys.contains(key));
        if (failingKeys.contains(key))
            QVERIFY2(failed.contains(mustFail), qPrintable(failed.join(',')));
        // Applies to the failing keys as well, so a fault has to show in the limits it affects and
        // not in unrelated ones.
        for (const QString &name : mustPass)
            QVERIFY2(!failed.contains(name), qPrintable(QStringLiteral("key %1: %2").arg(key).arg(failed.join(','))));
    }
    // The text line names the key, the limit, the measured value and the
    // limit's value.
    const clitest::Run text = clitest::cli({"verify", "--limits", m_limits, path(board)});
    QCOMPARE(text.exitCode, r.exitCode);
    // A passing board gives exactly one line. For a failing one the pattern looks for the first
    // expected key only, and the ".*" before it lets other failures of that board come earlier in
    // the line.
    if (failingKeys.isEmpty())
        QCOMPARE(text.out, "PASS " + path(board).toLocal8Bit() + '\n');
    else
        QVERIFY2(QString::fromLocal8Bit(text.out).contains(QRegularExpression(QStringLiteral("^FAIL .*: key %1 %2 -?[0-9.]+ (below its minimum|above its maximum) -?[0-9.]+")
                                                          .arg(failingKeys[0])
                                                          .arg(mustFail))),
                 text.out.constData());
}

void TestBoards::jsonAndJUnit()
{
    const QString junit = path(QStringLiteral("verdicts.xml"));
    const QStringList boards{path("good6.txt"), path("hum.txt"), path("shallow.txt")};
    // The --board names pair with the captures in order and take the place of the paths in the
    // lines checked below.
    const clitest::Run r = clitest::cli(QStringList{"verify", "--limits", m_limits, "--junit", junit, "--board", "good",
                                                    "--board", "hum", "--board", "shallow"}
                                        + boards);
    QCOMPARE(r.exitCode, 5);
    QVERIFY(r.out.startsWith("PASS good\nFAIL hum: key 1 "));
    QVERIFY(r.out.endsWith("3 boards: 1 passed, 2 failed\n"));
    QFile f(junit);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QStringList suites;
    QMap<QString, QStringList> failures; // suite -> failing testcase names
    // Hold the names from the latest testsuite and testcase start tags. A failure element sits
    // inside its testcase, so these two say which board and which check it belongs to.
    QString suite, testcase;
    int cases = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("testsuite")) {
            suite = xml.attributes().value("name").toString();
            suites << suite;
        } else if (xml.name() == QLatin1String("testcase")) {
            testcase = xml.attributes().value("name").toString();
            ++cases;
        } else if (xml.name() == QLatin1String("failure")) {
            // The fragment is common to "below its minimum" and "above its maximum", so either
            // kind of failure message is accepted.
            QVERIFY(xml.attributes().value("message").contains(QLatin1String("its m")));
            failures[suite] << testcase;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(suites, (QStringList{"good", "hum", "shallow"}));
    // 3 boards with 4 keys and 7 checks make 84. Passing checks are counted too, so they must be
    // written as testcases and not left out.
    QCOMPARE(cases, 3 * 4 * 7); // a testcase a key and limit (with the replay)
    QVERIFY(!failures.contains("good"));
    QVERIFY(failures["hum"].contains("key 1 noise_p2p"));
    // Every failure of the board has to be on the key that was given the fault.
    for (const QString &name : failures["hum"])
        QVERIFY(name.startsWith("key 1 "));
    QVERIFY(failures["shallow"].contains("key 2 signal"));
    for (const QString &name : failures["shallow"])
        QVERIFY(name.startsWith("key 2 "));
}

void TestBoards::refused_data()
{
    QTest::addColumn<QByteArray>("limits"); // empty: the derived file
    QTest::addColumn<QStringList>("args");  // FILE for the limits file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    // Exit code 2 marks a wrong command line, 5 a board that fails the check and 1 input that is
    // unreadable or wrong; the rows cover all three.
    QTest::newRow("two golden boards") << QByteArray() << QStringList{"limits", "golden1.txt", "golden2.txt"} << 2
                                       << "limits need at least 3 golden boards";
    // The captures are the golden ones that initTestCase accepts. It is the touch difference of 3
    // that makes the first of them fail its replay.
    QTest::newRow("a golden board that is not") << QByteArray()
                                                << QStringList{"limits", "golden1.txt", "golden2.txt", "golden3.txt", "--dif", "3"}
                                                << 5 << "golden1.txt is not golden: FAIL";
    // A complete configuration of 7 lines. The rows append to it, so the line numbers expected in
    // their errors count on from 7, and adding a line here shifts them.
    const QByteArray config = "[config]\nmode = \"reliability\"\nkeys = 4\nths = [1400, 1800, 2200, 3600]\n"
                              "dif = [30, 30, 30, 30]\ntkfs = 0\ndebounce = 3\n";
    QTest::newRow("unknown limit") << config + "\n[[key]]\nkey = 0\nnoise_max = 3\n" << QStringList{"verify", "--limits", "FILE", "good6.txt"}
                                   << 1 << "FILE:11: unknown limit 'noise_max'";
    QTest::newRow("not a number") << config + "[[key]]\nkey = 1\nsignal_min = lots\n"
                                  << QStringList{"verify", "--limits", "FILE", "good6.txt"} << 1
                                  << "FILE:10: signal_min: expected a number";
    QTest::newRow("no configuration") << QByteArray("[[key]]\nkey = 0\nsignal_min = 3\n")
                                      << QStringList{"verify", "--limits", "FILE", "good6.txt"} << 1 << "FILE: no [config] table";
    // Keys count from 0, so with 4 keys the highest that can be limited is 3.
    QTest::newRow("a key the design has not") << config + "[[key]]\nkey = 6\n"
                                              << QStringList{"verify", "--limits", "FILE", "good6.txt"} << 1
                                              << "FILE: key 6 is limited, but [config] has 4 keys";
    QTest::newRow("min above max") << config + "[[key]]\nkey = 0\nrest_min = 9\nrest_max = 2\n"
                                   << QStringList{"verify", "--limits", "FILE", "good6.txt"} << 1
                                   << "FILE: key 0: rest_min is above rest_max";
    // The limits file itself serves as the capture: it exists and can be read, but its lines are
    // not frames.
    QTest::newRow("a capture that is not one") << QByteArray() << QStringList{"verify", "--limits", "FILE", "limits.toml"}
                                               << 1 << "limits.toml:";
    QTest::newRow("--port without --for") << QByteArray() << QStringList{"verify", "--limits", "FILE", "--port", "/dev/null"}
                                          << 2 << "--port needs --for";
}

void TestBoards::refused()
{
    QFETCH(QByteArray, limits);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QString file = m_limits;
    // Rows with a limits text write it to bad.toml, which each such row overwrites; the others use
    // the derived file. The QFile is local to this block, so its contents are on disk before the
    // program runs.
    if (!limits.isEmpty()) {
        file = path(QStringLiteral("bad.toml"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(limits);
    }
    // FILE becomes the limits file in use, names ending in .txt or .toml become paths in the
    // temporary directory, and everything else, such as /dev/null, stays as it is.
    for (QString &a : args)
        a = a == QLatin1String("FILE") ? file : a.endsWith(QLatin1String(".txt")) || a.endsWith(QLatin1String(".toml")) ? path(a) : a;
    const clitest::Run r = clitest::cli(args);
    QCOMPARE(r.exitCode, exitCode);
    // A refused run must leave standard output empty, so that nothing piping it takes a partial
    // result for a whole one.
    QVERIFY(r.out.isEmpty());
    QVERIFY2(QString::fromLocal8Bit(r.err).contains(QString(error).replace(QStringLiteral("FILE"), file)), r.err.constData());
}

// The header the window writes gives the configuration every replaying
// subcommand runs at; an explicit option overrides it; a header that is
// not one is refused with its file and line.
void TestBoards::configHeader()
{
    // Starts from the module's defaults and changes only the differences. That is why the replay
    // with this header can be compared below with one given nothing but --dif 3.
    tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    for (int k = 0; k < 4; ++k)
        c.differences[k] = 3; // presses everywhere
    const QString header = path(QStringLiteral("tsc_config.h"));
    {
        QFile f(header);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write((tuning::moduleHeaderLines(c).join('\n') + '\n').toLatin1());
    }
    const QString board = path(QStringLiteral("good6.txt"));
    // Three runs on one board isolate the cause: it passes by itself, fails with the header's
    // differences, and passes again when --dif overrides them.
    QCOMPARE(clitest::cli({"verify", board}).exitCode, 0);
    QCOMPARE(clitest::cli({"verify", "--config", header, board}).exitCode, 5);
    QCOMPARE(clitest::cli({"verify", "--config", header, "--dif", "30", board}).exitCode, 0);
    const clitest::Run replayed = clitest::cli({"replay", "--config", header, board});
    const clitest::Run given = clitest::cli({"replay", "--dif", "3", board});
    QCOMPARE(replayed.exitCode, 0);
    // Equal output, byte for byte, shows that the other parameters survive being written to the
    // header and read back.
    QCOMPARE(replayed.out, given.out);
    const clitest::Run stats = clitest::cli({"stats", "--config", header, "--dif", "30", "--header", board});
    // The line carries the suggested 35 and not the 30 given with --dif, which is only the
    // starting point for the analysis.
    QVERIFY(stats.out.contains("#define NW6P040_TOUCH0_DIF 35"));
    // verify --limits replays at the limits' configuration, --config over it.
    QCOMPARE(clitest::cli({"verify", "--limits", m_limits, board}).exitCode, 0);
    // The same board and limits that pass above fail here only because the header's differences
    // replace those of the limits file, and the failure is one of the replay.
    const clitest::Run over = clitest::cli({"verify", "--limits", m_limits, "--config", header, board});
    QCOMPARE(over.exitCode, 5);
    QVERIFY(over.out.contains("replay"));

    QFile f(header);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bad value is on the third line, which is the number the error has to give. 0x1ffff is
    // 131071 and needs 17 bits.
    f.write("/* board 7 */\n#define NW6P040_TSC_NUM 4\n#define NW6P040_TSC_THS_1M 0x1ffff\n");
    // The file object stays in scope through the loop, so it is closed by hand to get the text to
    // disk before the first program reads it.
    f.close();
    for (const char *sub : {"replay", "stats", "verify", "report", "limits"}) {
        QStringList args{sub, "--config", header, board};
        // limits asks for at least 3 boards, so the same capture is given three times; otherwise
        // the count could be refused with exit code 2 in place of the header.
        if (QByteArray(sub) == "limits")
            args << board << board;
        const clitest::Run bad = clitest::cli(args);
        QCOMPARE(bad.exitCode, 1);
        QVERIFY2(bad.err.contains((header + ":3: NW6P040_TSC_THS_1M").toLocal8Bit()), bad.err.constData());
    }
}

void TestBoards::otherDesigns_data()
{
    QTest::addColumn<QStringList>("design"); // simulator and palvitra-cli options alike
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("rate");
    QTest::newRow("1 key, sensitivity, 50 frames/s") << QStringList{"--mode", "sensitivity", "--keys", "1"} << 1 << 50;
    QTest::newRow("8 keys, reliability, 1000 frames/s") << QStringList{"--keys", "8", "--debounce", "20"} << 8 << 1000;
}

// Golden boards of another design give limits that pass a good board and
// fail the one key with hum; the design suggestion has every touched key.
// The module reports a key from 4 on only beside one of keys 0 to 3, so
// touches go to those; the others are limited by what they show untouched.
void TestBoards::otherDesigns()
{
    QFETCH(QStringList, design);
    QFETCH(int, keys);
    QFETCH(int, rate);
    // With 1 key only that one is touched; with 8, keys 0 to 3 are.
    const int touched = std::min(keys, 4);
    // A round lasts 0.6 s for each touched key plus 0.5 s: 1.1 s for one key and 2.9 s for four.
    // Three rounds are then 3.3 s, about 165 frames at 50 a second, or 8.7 s, about 8700 at 1000.
    QStringList script{"--rate", QString::number(rate), "--loop", QString::number(0.6 * touched + 0.5)};
    // Each touch lasts 0.45 s and the next starts 0.15 s after it ends, so no two keys are held
    // together. Key 3 is touched from 2.1 s to 2.55 s, which ends before the round of 2.9 s does.
    for (int k = 0; k < touched; ++k)
        script << "--touch" << QStringLiteral("%1@%2-%3").arg(k).arg(0.3 + 0.6 * k).arg(0.75 + 0.6 * k);
    // Keeps the files of the two designs apart from each other and from those of initTestCase,
    // since all share one directory.
    const QString tag = QStringLiteral("k%1-").arg(keys);
    // Three rounds of touches.
    const int frames = int(3 * (0.6 * touched + 0.5) * rate);
    QStringList golden;
    for (int s = 1; s <= 3; ++s) {
        golden << board(tag + QStringLiteral("golden%1.txt").arg(s), script + design + QStringList{"--seed", QString::number(s)},
                        frames);
        QVERIFY(!golden.last().isEmpty());
    }
    const QString good = board(tag + "good.txt", script + design + QStringList{"--seed", "4"}, frames);
    // The last touched key: 0 in the one-key design, 3 in the eight-key one.
    const int faulty = touched - 1;
    const QString hum = board(tag + "hum.txt", script + design + QStringList{"--seed", "5", "--interference", "10@0.2",
                                                                             "--fault-keys", QString::number(faulty)},
                               frames);
    QVERIFY(!good.isEmpty() && !hum.isEmpty());
    // The rate is given because these captures are written without time stamps.
    const QStringList options = design + QStringList{"--rate", QString::number(rate)};
    const QString limits = path(tag + "limits.toml");
    const clitest::Run made = clitest::cli(QStringList{"limits", "-o", limits} + options + golden);
    QVERIFY2(made.exitCode == 0, made.err.constData());
    // The design options are not repeated: mode and number of keys come from the configuration
    // stored in the limits file.
    const clitest::Run r = clitest::cli({"verify", "--limits", limits, "--rate", QString::number(rate), good, hum});
    QCOMPARE(r.exitCode, 5);
    const QStringList lines = QString::fromLocal8Bit(r.out).split('\n', Qt::SkipEmptyParts);
    // One line for each of the two boards and a closing line with the counts.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], "PASS " + good);
    QVERIFY2(lines[1].startsWith("FAIL " + hum + QStringLiteral(": key %1 noise_p2p ").arg(faulty)), qPrintable(lines[1]));
    // The class matches any single character but the faulty key's digit, so a mention of another
    // key fails the test. This relies on key numbers having one digit, which holds for up to 8
    // keys.
    QVERIFY(!lines[1].contains(QRegularExpression(QStringLiteral("key [^%1] ").arg(faulty))));
    const clitest::Run stats = clitest::cli(QStringList{"stats", "--json"} + options + golden);
    QCOMPARE(stats.exitCode, 0);
    const QJsonArray dkeys = QJsonDocument::fromJson(stats.out).object().value("design").toObject().value("keys").toArray();
    QCOMPARE(dkeys.size(), keys);
    // The two sides must agree: a touched key has a number as its suggestion, and an untouched one
    // must have none, since there is no touched value to place the trigger level against.
    for (const QJsonValue &k : dkeys)
        QVERIFY2(k.toObject().value("dif").isDouble() == (k.toObject().value("key").toInt() < touched),
                 qPrintable(k.toObject().value("reason").toString()));
}

// What limits writes reads back to the same limits and configuration, and
// so does the file written again from what was read.
void TestBoards::limitsFileRoundTrip()
{
    QFile f(m_limits);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    tuning::Limits a, b;
    QVERIFY(tuning::readLimits(text, m_limits, &a));
    // The text made from the first reading is read once more under another name, so a value that
    // is lost or changed in writing shows up as a difference between a and b.
    QVERIFY(tuning::readLimits(tuning::limitsText(a), QStringLiteral("again.toml"), &b));
    QCOMPARE(a.captures, golden());
    QCOMPARE(b.captures, a.captures);
    QCOMPARE(b.config.keys, 4);
    QVERIFY(b.config.reliability);
    QCOMPARE(a.keys.size(), size_t(4));
    QCOMPARE(b.keys.size(), a.keys.size());
    for (size_t k = 0; k < a.keys.size(); ++k) {
        QCOMPARE(a.keys[k].key, int(k));
        for (int fig = 0; fig < tuning::kLimitFigures; ++fig) {
            const tuning::Limit &x = a.keys[k].limits[fig], &y = b.keys[k].limits[fig];
            // Makes sure that a limit was really read for each figure; two empty sets would also
            // compare as equal.
            QVERIFY(x.checked());
            // NaN does not equal itself, so a side that is NaN in both has to be accepted
            // explicitly. The other values are compared exactly, which requires the text to carry
            // enough digits to restore them.
            QVERIFY((std::isnan(x.min) && std::isnan(y.min)) || x.min == y.min);
            QVERIFY((std::isnan(x.max) && std::isnan(y.max)) || x.max == y.max);
        }
    }
}

// report --limits puts the verdict's table under the figures: the picture
// grows by its lines; a limits file that is not one is refused.
void TestBoards::reportCarriesVerdict()
{
    const QString plain = path(QStringLiteral("plain.png")), limited = path(QStringLiteral("limited.png"));
    // The board breaks its limits, yet the report exits with 0 in both runs: its exit code says
    // whether the picture was made and not what the verdict is.
    QCOMPARE(clitest::cli({"report", path("hum.txt"), "-o", plain}).exitCode, 0);
    QCOMPARE(clitest::cli({"report", "--limits", m_limits, path("hum.txt"), "-o", limited}).exitCode, 0);
    // The growth asked for is 30 * 8 = 240 pixels, a lower bound of 8 a line that leaves the font
    // size open.
    const QImage a(plain), b(limited);
    QVERIFY(!a.isNull() && !b.isNull());
    // 30 lines more: the headline, the table's head and 4 keys x 7 checks.
    QVERIFY2(b.height() > a.height() + 30 * 8, qPrintable(QStringLiteral("%1 %2").arg(a.height()).arg(b.height())));
    // A capture stands in for the limits file here, so the refusal has to come from reading
    // --limits.
    const clitest::Run bad = clitest::cli({"report", "--limits", path("hum.txt"), path("hum.txt"), "-o", limited});
    QCOMPARE(bad.exitCode, 1);
    QVERIFY(bad.err.contains("report: --limits "));
}

// Three boards on three pseudo-terminals read at once: a good one, one with
// hum on key 1, one that stops sending half way; beside them a port that
// sends nothing, one that is not there and one whose board goes away. Each verdict is right, none
// hangs, and each capture kept holds the frames its board sent, in order.
void TestBoards::portsAtOnce()
{
    // The third board sends 300 frames, which at 50 a second is 6 s and so half of the 12 s that
    // verify listens. The fourth sends normally until it is killed.
    const QStringList extra[4] = {{"--seed", "21"},
                                  {"--seed", "22", "--interference", "10@0.2", "--fault-keys", "1"},
                                  {"--seed", "23", "--frames", "300", "--hold-port"},
                                  {"--seed", "24"}};
    QProcess sims[4];
    QStringList ports, outputs;
    for (int i = 0; i < 4; ++i) {
        // Unlike in board(), the simulators run without --fast and stay alive beside the test,
        // each on a port of its own. --record keeps what was sent for the comparison at the end.
        sims[i].start(QStringLiteral(TOUCHBOARD_SIM_PATH),
                      Script + extra[i] + QStringList{"--record", path(QStringLiteral("port%1.rec").arg(i))});
        QVERIFY(sims[i].waitForStarted());
        QByteArray first;
        // The line with the port's name may arrive in pieces, so reading goes on until its line
        // end, or until 10 s pass without output.
        while (!first.contains('\n') && sims[i].waitForReadyRead(10000))
            first += sims[i].readAllStandardOutput();
        QVERIFY2(first.startsWith("port: "), first.constData());
        // "port: " takes 6 characters. In "port: /dev/pts/4" the line end is at 16, so the 10
        // characters between are the path.
        ports << QString::fromLocal8Bit(first.mid(6, first.indexOf('\n') - 6));
        outputs << path(QStringLiteral("port%1.txt").arg(i));
    }
    // A pseudo-terminal that can be opened but that nobody writes to. It has to stay in scope
    // until verify has finished.
    PtyPair silent;
    QVERIFY(silent.isValid());
    // The fourth board is unplugged 4 s in: its pseudo-terminal goes.
    QVERIFY(QProcess::startDetached(QStringLiteral("sh"),
                                    {"-c", QStringLiteral("sleep 4; kill %1").arg(sims[3].processId())}));
    // The results come in the order of the --port options and not of the simulators: 0 to 2 are
    // the first three boards, 3 the silent port, 4 the missing one and 5 the fourth simulator. The
    // three -o files go with the first three ports.
    const clitest::Run r = clitest::cli({"verify", "--limits", m_limits, "--for", "12s", "--json",
                                         "--port", ports[0], "--port", ports[1], "--port", ports[2], "--port",
                                         silent.slavePath(), "--port", path("no-such-port"), "--port", ports[3],
                                         "--board", "A", "--board", "B", "--board", "C", "--board", "D", "--board",
                                         "E", "--board", "F", "-o", outputs[0], "-o", outputs[1], "-o", outputs[2]});
    // All simulators are stopped before the checks, and waiting for each ensures that it no longer
    // writes to its record when that is read below.
    for (QProcess &p : sims) {
        p.terminate();
        p.waitForFinished();
    }
    QCOMPARE(r.exitCode, 5);
    const QJsonArray boards = QJsonDocument::fromJson(r.out).object().value("boards").toArray();
    QCOMPARE(boards.size(), 6);
    QVERIFY2(boards.at(5).toObject().value("failure").toString().contains(
                 QRegularExpression(QStringLiteral("^port %1 disappeared after \\d+ frames$").arg(ports[3]))),
             r.out.constData());
    QCOMPARE(boards.at(3).toObject().value("failure").toString(),
             QStringLiteral("no frames from %1 in 12 s").arg(silent.slavePath()));
    QVERIFY(boards.at(4).toObject().value("failure").toString().startsWith(
        QStringLiteral("cannot open port %1: ").arg(path("no-such-port"))));
    QCOMPARE(boards.at(0).toObject().value("verdict").toString(), QStringLiteral("PASS"));
    QCOMPARE(boards.at(1).toObject().value("verdict").toString(), QStringLiteral("FAIL"));
    // This board fails by its measured values. A "failure" entry is for a port that gave no
    // complete capture, so it must be missing here.
    QVERIFY(!boards.at(1).toObject().contains("failure"));
    QCOMPARE(boards.at(2).toObject().value("verdict").toString(), QStringLiteral("FAIL"));
    QVERIFY2(boards.at(2).toObject().value("failure").toString().contains(
                 QRegularExpression(QStringLiteral("stopped sending 6\\.\\d s into 12 s, after 300 frames"))),
             r.out.constData());
    for (const QJsonValue &kv : boards.at(1).toObject().value("keys").toArray()) {
        bool pass = true;
        for (const QJsonValue &c : kv.toObject().value("checks").toArray())
            pass = pass && c.toObject().value("pass").toBool();
        // Key 1 alone carries the hum, so it must fail at least one check and the other three keys
        // must pass all of theirs.
        QCOMPARE(pass, kv.toObject().value("key").toInt() != 1);
    }
    // Every frame from the first on, none lost or changed; at most the few
    // sent as the time ran out are not in it.
    for (int i = 0; i < 3; ++i) {
        const QByteArrayList sent = recordedFrames(path(QStringLiteral("port%1.rec").arg(i)));
        const QByteArrayList kept = capturedFrames(outputs[i]);
        // 12 s at 50 frames a second would be 600; 550 leaves one second for starting up. The
        // board that stops must have all 300 of its frames kept.
        QVERIFY(kept.size() >= (i == 2 ? 300 : 550));
        QVERIFY(sent.size() - kept.size() <= (i == 2 ? 0 : 5));
        // Comparing with the start of the record proves more than the counts do: a lost first
        // frame, a gap, a swap or a changed byte would each break the equality.
        QVERIFY(sent.mid(0, kept.size()) == kept);
    }
}

// Runs with a QCoreApplication only, so the tests need no display; QImage can read the report
// pictures without one.
QTEST_GUILESS_MAIN(TestBoards)
#include "tst_boards.moc"
