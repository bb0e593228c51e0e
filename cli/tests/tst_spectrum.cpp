// SPDX-License-Identifier: GPL-3.0-or-later
// palvitra-cli spectrum and the spectrum in stats, run as the program on a
// capture of the simulator's key model with 50 Hz hum on one key scanned
// 30 times a second: CSV with every bin of every decision channel, a PNG,
// --key, and stats naming the aliased mains in its table and JSON.

#include "clitest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "report/reportplot.h"

#include <qcustomplot.h>

class TestSpectrumCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void csvAndPicture();
    void statsNamesMains();
    void badKey();
    void reportShowsSpectra();

private:
    QTemporaryDir m_dir;
    QString m_capture;
};

void TestSpectrumCli::initTestCase()
{
    touchsim::KeyModelConfig model;
    model.keys = 2;
    model.noise = 3;
    model.faults.interference = 3;
    model.faults.interferencePeriod = 0.02;
    model.faults.keys = 0x02;
    model.touches.push_back({0, 40, 42, -1});
    m_capture = m_dir.filePath("hum.txt");
    QFile f(m_capture);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(clitest::modelCapture(model, 3000, 30));
}

void TestSpectrumCli::csvAndPicture()
{
    const clitest::Run r = clitest::cli({"spectrum", "--keys", "2", "--rate", "30", m_capture});
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.front(), QByteArray("hz,key,channel,counts"));
    // Two keys, two decision channels each (1M and 7M), every bin from 0 to 15 Hz.
    QMap<QByteArray, int> rows;
    double top = 0, topHz = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(',');
        QCOMPARE(f.size(), 4);
        ++rows[f[1] + ',' + f[2]];
        QVERIFY(f[0].toDouble() >= 0 && f[0].toDouble() <= 15.0001);
        if (f[1] == "1" && f[3].toDouble() > top && f[0].toDouble() > 0.5) {
            top = f[3].toDouble();
            topHz = f[0].toDouble();
        }
    }
    QCOMPARE(rows.keys(), (QList<QByteArray>{"0,0", "0,2", "1,4", "1,6"}));
    QVERIFY(rows.first() > 100);
    QVERIFY2(std::abs(topHz - 10) < 0.1 && top > 2, qPrintable(QString::number(topHz)));

    const clitest::Run one = clitest::cli({"spectrum", "--keys", "2", "--rate", "30", "--key", "1", m_capture});
    QCOMPARE(one.exitCode, 0);
    QVERIFY(!one.out.contains("\n0,0,"));
    QVERIFY(one.out.contains("\n0,1,4,"));

    const QString png = m_dir.filePath("hum.png"), csv = m_dir.filePath("hum.csv");
    QCOMPARE(clitest::cli({"spectrum", "--keys", "2", "--rate", "30", "-o", png, m_capture}).exitCode, 0);
    QImage image(png);
    QVERIFY(!image.isNull());
    QCOMPARE(image.width(), 1200);
    QCOMPARE(clitest::cli({"spectrum", "--keys", "2", "--rate", "30", "-o", csv, m_capture}).exitCode, 0);
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), r.out);
}

void TestSpectrumCli::statsNamesMains()
{
    const clitest::Run table = clitest::cli({"stats", "--keys", "2", "--rate", "30", m_capture});
    QCOMPARE(table.exitCode, 0);
    const QString text = QString::fromUtf8(table.out);
    QVERIFY2(text.contains(QStringLiteral("Noise spectrum")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("50 Hz mains seen at 30 frames/s")), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("key 0 \\(bins[^\\n]*: no peak above the noise"))),
             qPrintable(text));

    const clitest::Run json = clitest::cli({"stats", "--json", "--keys", "2", "--rate", "30", m_capture});
    QCOMPARE(json.exitCode, 0);
    const QJsonArray keys = QJsonDocument::fromJson(json.out).object().value("keys").toArray();
    QCOMPARE(keys.size(), 2);
    const QJsonObject s0 = keys[0].toObject().value("spectrum").toObject();
    const QJsonObject s1 = keys[1].toObject().value("spectrum").toObject();
    QVERIFY(s0.value("peaks").toArray().isEmpty());
    const double bin = s1.value("bin_hz").toDouble();
    QVERIFY(bin > 0 && bin < 0.1);
    const QJsonObject peak = s1.value("peaks").toArray().first().toObject();
    QVERIFY(std::abs(peak.value("hz").toDouble() - 10) <= bin);
    QVERIFY(std::abs(peak.value("counts").toDouble() - 3) < 0.9);
    const QJsonObject alias = peak.value("aliases").toArray().first().toObject();
    QCOMPARE(alias.value("mains").toInt(), 50);
    QCOMPARE(alias.value("harmonic").toInt(), 1);
}

void TestSpectrumCli::badKey()
{
    const clitest::Run r = clitest::cli({"spectrum", "--keys", "2", "--key", "2", m_capture});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("--key: expected a key 0 to 1"), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

// The report picture: a small spectrum beside each key's plot, key 1's with
// its 10 Hz peak marked.
void TestSpectrumCli::reportShowsSpectra()
{
    QFile f(m_capture);
    QVERIFY(f.open(QIODevice::ReadOnly));
    cli::Analysis a;
    QString error;
    QVERIFY2(clitest::analyse(f.readAll(), {"--keys", "2", "--rate", "30"}, &a, &error), qPrintable(error));
    QCustomPlot plot;
    report::drawReportPlots(&plot, m_capture, a, 1600, 600);
    QCOMPARE(plot.axisRectCount(), 4);
    // Key 1's row: under the title, the legend and key 0.
    QCPAxisRect *spectrum = qobject_cast<QCPAxisRect *>(plot.plotLayout()->element(3, 1));
    QVERIFY(spectrum);
    QCOMPARE(spectrum->axis(QCPAxis::atLeft)->scaleType(), QCPAxis::stLogarithmic);
    QStringList marks;
    for (int i = 0; i < plot.itemCount(); ++i)
        if (auto *t = qobject_cast<QCPItemText *>(plot.item(i)); t && t->clipAxisRect() == spectrum)
            marks << t->text();
    QCOMPARE(marks, QStringList{QStringLiteral("▼ 10.0 Hz")});
}

QTEST_MAIN(TestSpectrumCli)
#include "tst_spectrum.moc"
