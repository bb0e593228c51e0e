// SPDX-License-Identifier: GPL-3.0-or-later
// The window's language: Chinese unless PALVITRA_LANGUAGE asks for English;
// the 语言 control switches the running window to English and back, every
// button and check box then says what it is in that language, whole, with
// the window on a 1280 x 800 screen (its own Xvfb, see CMakeLists.txt), and
// nothing is stored.

#include "language.h"
#include "languageswitch.h"
#include "mainwindow.h"
#include "tuneview/tuningpanel.h"
#include "tuningwiring.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>

using language::Language;
Q_DECLARE_METATYPE(Language)

namespace {

const QRegularExpression kHan(QStringLiteral("\\p{Han}"));

// The room a button or check box has for its text, without the indicator
// and the frame the style draws.
int textRoom(QAbstractButton *b)
{
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    const bool box = qobject_cast<QCheckBox *>(b);
    return b->style()->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, b)
        .width();
}

// Every visible button and check box of the window by name, with its text.
QMap<QString, QString> buttonTexts(QWidget *w)
{
    QMap<QString, QString> out;
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->isVisible() && !b->objectName().isEmpty() && !b->text().isEmpty())
            out.insert(b->objectName(), b->text());
    return out;
}

// The first button whose text is cut, with its room; empty when all show whole.
QString firstCut(QWidget *w)
{
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        const QString text = b->text().remove(QLatin1Char('&'));
        const int need = b->fontMetrics().horizontalAdvance(text);
        if (need > textRoom(b))
            return QString("%1 \"%2\" needs %3 px, has %4").arg(b->objectName(), text).arg(need).arg(textRoom(b));
    }
    return QString();
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { QVERIFY(language::use(Language::Chinese).ok()); }

    void fromSetting_data();
    void fromSetting();
    void translatorLoads();
    void switchesAndBack();

private:
    QTemporaryDir dir;
};

void TestLanguage::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs an X display (run through xvfb-run)");
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    QVERIFY(dir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    qputenv("PALVITRA_PORTS", "/dev/pts/12");
}

void TestLanguage::fromSetting_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<Language>("expected");
    QTest::newRow("unset") << QByteArray() << Language::Chinese;
    QTest::newRow("en") << QByteArray("en") << Language::English;
    QTest::newRow("EN, spaces") << QByteArray(" EN ") << Language::English;
    QTest::newRow("a locale name") << QByteArray("en_GB.UTF-8") << Language::English;
    QTest::newRow("english") << QByteArray("English") << Language::English;
    QTest::newRow("zh_CN") << QByteArray("zh_CN") << Language::Chinese;
    QTest::newRow("another language") << QByteArray("de") << Language::Chinese;
    QTest::newRow("en only inside") << QByteArray("fr_en") << Language::Chinese;
}

void TestLanguage::fromSetting()
{
    QFETCH(QByteArray, value);
    QFETCH(Language, expected);
    QCOMPARE(language::fromSetting(value), expected);
}

// The translation built into the program, installed and taken away again.
void TestLanguage::translatorLoads()
{
    QCOMPARE(language::current(), Language::Chinese);
    QCOMPARE(QCoreApplication::translate("MainWindow", "开始"), QStringLiteral("开始"));
    QVERIFY(language::use(Language::English).ok());
    QCOMPARE(language::current(), Language::English);
    QCOMPARE(QCoreApplication::translate("MainWindow", "开始"), QStringLiteral("Start"));
    QCOMPARE(QCoreApplication::translate("MainWindow", "读取数据(叠加)"), QStringLiteral("Load overlay"));
    // Twice is once.
    QVERIFY(language::use(Language::English).ok());
    QVERIFY(language::use(Language::Chinese).ok());
    QCOMPARE(language::current(), Language::Chinese);
    QCOMPARE(QCoreApplication::translate("MainWindow", "开始"), QStringLiteral("开始"));
}

void TestLanguage::switchesAndBack()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A value off the module's default: its tooltip says so in either language.
    tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    const int defaultKeys = c.keys;
    c.keys = defaultKeys == 8 ? 7 : 8;
    w.findChild<TuningWiring *>()->panel()->setConfig(c);
    child<QCheckBox>(&w, "checkBoxKeyView")->click();
    QTest::qWait(100);
    const QSize size = w.size();
    const QString keysTip = child(&w, "spinTuneKeys")->toolTip();
    QVERIFY2(keysTip.endsWith(QStringLiteral("（不是模块默认值，默认 %1）").arg(defaultKeys)), qPrintable(keysTip));
    auto *control = child<LanguageSwitch>(&w, "pushButtonLanguage");
    QCOMPARE(control->text(), QStringLiteral("语言"));
    QVERIFY(control->toolTip().startsWith(QStringLiteral("语言 Language: ")));

    const QMap<QString, QString> chinese = buttonTexts(&w);
    for (const char *name : {"pushButtonStart", "checkBoxUseCheckSum", "checkBoxSelectAll", "checkBoxKeyView",
                             "pushApplySuggested", "pushSaveReport"})
        QVERIFY2(chinese.contains(name), name);
    QCOMPARE(chinese.value("pushButtonStart"), QStringLiteral("开始"));
    QCOMPARE(chinese.value("pushButtonLoad2"), QStringLiteral("读取数据(叠加)"));
    QCOMPARE(chinese.value("checkBoxKeyView"), QStringLiteral("按键视图"));
    // What the window shows at the moment stays through a switch.
    child<QLabel>(&w, "labelTime")->setText(QStringLiteral("00:01:02"));
    status(w)->setText(QStringLiteral("12 lines read"));
    QSettings settings;
    const QStringList stored = settings.allKeys();

    control->choose(Language::English);
    QCOMPARE(language::current(), Language::English);
    QTRY_COMPARE(child<QPushButton>(&w, "pushButtonStart")->text(), QStringLiteral("Start"));
    QTest::qWait(100); // layout and repaint
    const QMap<QString, QString> english = buttonTexts(&w);
    QCOMPARE(english.keys(), chinese.keys());
    for (auto it = english.cbegin(); it != english.cend(); ++it)
        QVERIFY2(!it.value().contains(kHan), qPrintable(it.key() + QStringLiteral(": ") + it.value()));
    QCOMPARE(english.value("pushButtonLoad2"), QStringLiteral("Load overlay"));
    QCOMPARE(english.value("checkBoxKeyView"), QStringLiteral("Key view"));
    QCOMPARE(english.value("pushApplySuggested"), QStringLiteral("Apply suggestions"));
    QCOMPARE(english.value("pushButtonLanguage"), QStringLiteral("Language"));
    QCOMPARE(child(&w, "pushButtonStart")->toolTip(), QStringLiteral("Start: open the port and capture"));
    QCOMPARE(child(&w, "pushButtonLanguage")->toolTip().left(10), QStringLiteral("Language: "));
    QVERIFY2(child(&w, "comboBoxPort")->toolTip().startsWith(QStringLiteral("Port: /dev/pts/12")),
             qPrintable(child(&w, "comboBoxPort")->toolTip()));
    const QString englishKeysTip = child(&w, "spinTuneKeys")->toolTip();
    QVERIFY2(!englishKeysTip.contains(kHan), qPrintable(englishKeysTip));
    QVERIFY2(englishKeysTip.startsWith(QStringLiteral("Keys: ")), qPrintable(englishKeysTip));
    QVERIFY2(englishKeysTip.endsWith(QStringLiteral(" (not the module default, which is %1)").arg(defaultKeys)),
             qPrintable(englishKeysTip));
    const QString cut = firstCut(&w);
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
    const QString shot = qEnvironmentVariable("PALVITRA_LANGUAGE_SHOT");
    if (!shot.isEmpty())
        w.grab().save(shot);
    QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().contains(w.frameGeometry()),
             qPrintable(QString("%1 x %2, was %3 x %4").arg(w.width()).arg(w.height()).arg(size.width()).arg(size.height())));
    // Wider where the longer texts need it, never off the screen nor taller.
    QCOMPARE(w.height(), size.height());
    QCOMPARE(child<QLabel>(&w, "labelTime")->text(), QStringLiteral("00:01:02"));
    QCOMPARE(status(w)->text(), QStringLiteral("12 lines read"));

    control->choose(Language::Chinese);
    QTRY_COMPARE(child<QPushButton>(&w, "pushButtonStart")->text(), QStringLiteral("开始"));
    QTest::qWait(100);
    // Every text exactly as it was, tooltips included.
    QCOMPARE(buttonTexts(&w), chinese);
    QCOMPARE(child(&w, "pushButtonStart")->toolTip(), QStringLiteral("开始 Start: open the port and capture"));
    QCOMPARE(child(&w, "pushApplySuggested")->toolTip().left(5), QStringLiteral("应用建议 "));
    QVERIFY(child(&w, "comboBoxPort")->toolTip().startsWith(QStringLiteral("串口 Port: /dev/pts/12")));
    QCOMPARE(child(&w, "spinTuneKeys")->toolTip(), keysTip);
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(w.frameGeometry()));
    QCOMPARE(w.height(), size.height());
    // Nothing of the language is stored.
    settings.sync();
    QCOMPARE(settings.allKeys(), stored);
    for (const QString &key : settings.allKeys())
        QVERIFY2(!key.contains(QStringLiteral("lang"), Qt::CaseInsensitive), qPrintable(key));
}

QTEST_MAIN(TestLanguage)
#include "tst_language_x11.moc"
