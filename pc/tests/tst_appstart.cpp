// SPDX-License-Identifier: GPL-3.0-or-later
// The program around its window: no display is one line and exit status 1,
// the window carries its icon and desktop file name, and a font that cannot
// draw the window's texts is noticed.
#include "appstart.h"
#include "mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QtTest>

class TestAppStart : public QObject
{
    Q_OBJECT

private slots:
    void withoutDisplay_data();
    void withoutDisplay();
    void identity();
    void fonts();
    void demoPortChosen();
};

void TestAppStart::withoutDisplay_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("DISPLAY not set") << QString();
    QTest::newRow("DISPLAY names no server") << QStringLiteral(":97");
}

void TestAppStart::withoutDisplay()
{
    QFETCH(QString, display);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    QProcess window;
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(PALVITRA_PATH), QStringList());
    QVERIFY(window.waitForFinished(30000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(window.readAllStandardError());
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(err.startsWith(QStringLiteral("palvitra: cannot open a display (")), qPrintable(err));
}

void TestAppStart::identity()
{
    appstart::setIdentity(*qApp);
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.palvitra.Palvitra"));
    MainWindow w;
    w.show();
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(!w.windowIcon().pixmap(64, 64).isNull());
}

void TestAppStart::fonts()
{
    // The suite's machines have the CJK font the package depends on.
    QVERIFY(appstart::someFontDraws(appstart::chineseSample()));
    QVERIFY(!appstart::someFontDraws(QString(QChar(0xFFFE))));
}

// palvitra-demo names its board's port: the box offers it and shows it
// chosen; without it the box keeps its described start.
void TestAppStart::demoPortChosen()
{
    qputenv("PALVITRA_PORT", "/dev/pts/77");
    MainWindow w;
    qunsetenv("PALVITRA_PORT");
    auto *ports = w.findChild<QComboBox *>(QStringLiteral("comboBoxPort"));
    QVERIFY(ports);
    QCOMPARE(ports->currentText(), QStringLiteral("/dev/pts/77"));
    QVERIFY(ports->toolTip().contains(QStringLiteral("palvitra-demo")));
}

QTEST_MAIN(TestAppStart)
#include "tst_appstart.moc"
