// SPDX-License-Identifier: GPL-3.0-or-later
// --touches FILE on a capture of the real simulator whose script is known,
// stamped across midnight: the named touches are the drops near them (by
// seconds or by clock time), a key named untouched has none and its press
// is a false one, keys without a line keep what the values show, and a
// malformed list is refused naming the file, the line and what is wrong.

#include "clitest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class TestTouches : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void named_data();
    void named();
    void malformed_data();
    void malformed();

private:
    QString write(const QString &name, const QByteArray &text);

    QTemporaryDir m_dir;
    QString m_stamped, m_unstamped;
};

void TestTouches::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString record = m_dir.filePath(QStringLiteral("record.txt"));
    // 50 frames a second for 30 s from 23:59:45: key 1's second touch is
    // after midnight.
    const clitest::Run sim = clitest::run(
        QStringLiteral(TOUCHBOARD_SIM_PATH),
        {"--touch", "0@2-3", "--touch", "1@5-6", "--touch", "2@8-9", "--touch", "3@11-12", "--touch", "1@20-21",
         "--fast", "--frames", "1500", "--device", m_dir.filePath(QStringLiteral("link.bin")), "--record", record});
    QCOMPARE(sim.exitCode, 0);
    QFile in(record);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QDateTime start(QDate(2026, 3, 5), QTime(23, 59, 45));
    QByteArray stamped, plain;
    for (const QByteArray &line : in.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.split(' ');
        clitest::Frame values;
        for (int i = 3; i < f.size(); ++i)
            values.append(f[i].toInt());
        const QByteArray hex = toHexText(debugframes::makeFrame(values)).toLatin1();
        const QDateTime at = start.addMSecs(qint64(f[1].toDouble() * 1000 + 0.5));
        stamped += hex + " | " + at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1() + "\r\n";
        plain += hex + "\r\n";
    }
    m_stamped = write(QStringLiteral("stamped.txt"), stamped);
    m_unstamped = write(QStringLiteral("plain.txt"), plain);
    QVERIFY(!m_stamped.isEmpty() && !m_unstamped.isEmpty());
}

QString TestTouches::write(const QString &name, const QByteArray &text)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return QString();
    return path;
}

void TestTouches::named_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<int>("exitCode");   // of verify
    QTest::addColumn<QString>("named");  // per key: 'y' named by the list, '-' not
    QTest::addColumn<QString>("spans");  // per key: touches
    // Named a little off the board's times: the drops near them are the touches.
    QTest::newRow("seconds, every key")
        << QByteArray("key,start,end\n0,2.2,2.9\n1,5,6\n1,20.3,21.1\n2,8,9\n3,10.8,12\n") << false << 0 << "yyyy"
        << "1211";
    QTest::newRow("clock times across midnight")
        << QByteArray("key,start,end\n1,23:59:50.000,23:59:51.000\n1,00:00:05.100,00:00:06\n") << true << 0 << "-y--"
        << "1211";
    QTest::newRow("a key named untouched: its press is false")
        << QByteArray("key,start,end\r\n2,none\r\n") << false << 5 << "--y-" << "1201";
}

void TestTouches::named()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, stamped);
    QFETCH(int, exitCode);
    QFETCH(QString, named);
    QFETCH(QString, spans);
    const QString file = write(QStringLiteral("named.touches.csv"), list);
    const QString capture = stamped ? m_stamped : m_unstamped;
    const clitest::Run verify = clitest::cli({"verify", "--touches", file, capture});
    QVERIFY2(verify.exitCode == exitCode, verify.out + verify.err);
    const clitest::Run stats = clitest::cli({"stats", "--json", "--touches", file, capture});
    QCOMPARE(stats.exitCode, 0);
    const QJsonArray keys = QJsonDocument::fromJson(stats.out).object().value(QStringLiteral("keys")).toArray();
    const double script[4][2][2] = {{{2, 3}}, {{5, 6}, {20, 21}}, {{8, 9}}, {{11, 12}}};
    for (int k = 0; k < 4; ++k) {
        const QJsonObject touches = keys[k].toObject().value(QStringLiteral("touches")).toObject();
        QCOMPARE(touches.value(QStringLiteral("named")).toBool(), named[k] == QLatin1Char('y'));
        const QJsonArray found = touches.value(QStringLiteral("spans")).toArray();
        QCOMPARE(found.size(), spans[k].digitValue());
        // Each touch's frames are the board's, from the values.
        for (int i = 0; i < found.size(); ++i) {
            const QJsonObject s = found[i].toObject();
            QVERIFY2(std::abs((s.value(QStringLiteral("first")).toDouble() - 1) / 50 - script[k][i][0]) < 0.1
                         && std::abs(s.value(QStringLiteral("last")).toDouble() / 50 - script[k][i][1]) < 0.1,
                     qPrintable(QStringLiteral("key %1: frames %2-%3").arg(k).arg(s.value(QStringLiteral("first")).toDouble()).arg(s.value(QStringLiteral("last")).toDouble())));
        }
    }
}

void TestTouches::malformed_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<QString>("message"); // after "FILE: "
    QTest::newRow("no header") << QByteArray("0,1,2\n") << false << "line 1: expected the header key,start,end";
    QTest::newRow("empty") << QByteArray() << false << "line 1: expected the header key,start,end";
    QTest::newRow("bad time") << QByteArray("key,start,end\n0,1,2\n1,abc,3\n") << false
                              << "line 3: expected times in seconds or hh:mm:ss.zzz, not 'abc,3'";
    QTest::newRow("key out of range") << QByteArray("key,start,end\n\n9,1,2\n") << false
                                      << "line 3: expected a key 0 to 3 first, not '9'";
    QTest::newRow("end before start") << QByteArray("key,start,end\n0,3,2\n") << false
                                      << "line 2: the end must come after the start";
    QTest::newRow("one time") << QByteArray("key,start,end\n0,3\n") << false
                              << "line 2: expected key,start,end or key,none";
    QTest::newRow("seconds and clock mixed") << QByteArray("key,start,end\n0,3,00:00:01\n") << true
                                             << "line 2: start and end must both be seconds or both clock times";
    QTest::newRow("bad clock") << QByteArray("key,start,end\n0,24:00:00,24:00:01\n") << true
                               << "line 2: expected times in seconds or hh:mm:ss.zzz, not '24:00:00,24:00:01'";
    QTest::newRow("clock times, no stamps") << QByteArray("key,start,end\n0,23:59:47,23:59:48\n") << false
                                            << "names clock times, and ";
}

void TestTouches::malformed()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, stamped);
    QFETCH(QString, message);
    const QString file = write(QStringLiteral("bad.touches.csv"), list);
    for (const char *sub : {"replay", "stats", "verify"}) {
        const clitest::Run r = clitest::cli({sub, "--touches", file, stamped ? m_stamped : m_unstamped});
        QVERIFY2(r.exitCode == 1, sub);
        QVERIFY2(QString::fromLocal8Bit(r.err).contains(file + QStringLiteral(": ") + message), r.err.constData());
    }
    const clitest::Run report = clitest::cli({"report", "--touches", file, "-o", m_dir.filePath(QStringLiteral("r.png")),
                                              stamped ? m_stamped : m_unstamped});
    QCOMPARE(report.exitCode, 1);
}

QTEST_GUILESS_MAIN(TestTouches)
#include "tst_touches.moc"
