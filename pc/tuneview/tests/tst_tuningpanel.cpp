// SPDX-License-Identifier: GPL-3.0-or-later
// The tuning panel offscreen: the module's defaults, edits emitted and
// remembered, and the suggested differences applied as the library gives
// them (its replay with them is the library's checked one).
#include "tuning/moduleheader.h"
#include "tuneview/tuningpanel.h"
#include "tuneviewtest.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using tuning::TuneConfig;

// Drives the panel through its real widgets, found by object name, and checks the outcome through
// the changed signal, config() and a second panel on the same settings. fields() flattens a
// TuneConfig into a list of numbers, so one comparison covers every parameter, and the data tables
// name a parameter by its index in that list. Settings live in an INI file in a temporary
// directory, so a run does not touch the user's own. A new panel holds the module's defaults,
// which the tables use as their starting point.
class TestTuningPanel : public QObject
{
    Q_OBJECT
private slots:
    void edits_data();
    void edits();
    void applySuggested();
    void marksWhatIsNotDefault();
    void readsConfiguration_data();
    void readsConfiguration();
    void badSettings_data();
    void badSettings();
};

namespace {

QVector<int> fields(const TuneConfig &c)
{
    // The data tables rely on this order: 0 mode, 1 keys, 2 debounce, 3 frequency, 4 to 7 the
    // references, 8 to 15 the differences. Reliability is inverted because the reliable mode is
    // index 0 of the combo box.
    QVector<int> f{!c.reliability, c.keys, c.debounce, c.frequency}; // mode as the combo box numbers it
    for (int r : c.references)
        f << r;
    for (int d : c.differences)
        f << d;
    return f;
}

} // namespace

void TestTuningPanel::edits_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("field"); // index in fields()
    // Each value has to differ from the module's default: setting a widget to the value it already
    // has emits nothing, and edits() would then count no signal.
    QTest::newRow("mode") << "comboTuneMode" << 1 << 0;
    QTest::newRow("keys") << "spinTuneKeys" << 6 << 1;
    QTest::newRow("debounce") << "spinDebounce" << 7 << 2;
    // Field 6 is 4 + 2, the third reference; field 9 in the next row is 8 + 1, the difference of
    // key 1.
    QTest::newRow("reference 7M") << "spinReference7M" << 2100 << 6;
    QTest::newRow("K1 difference dragged") << "sliderDif1" << 44 << 9;
}

void TestTuningPanel::edits()
{
    QFETCH(QString, control);
    QFETCH(int, value);
    QFETCH(int, field);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("palvitra.ini")), QSettings::IniFormat);
    tuneview::TuningPanel panel;
    panel.setSettings(&settings);
    QCOMPARE(fields(panel.config()), fields(TuneConfig::moduleDefaults()));
    QSignalSpy changed(&panel, &tuneview::TuningPanel::changed);
    QWidget *w = panel.findChild<QWidget *>(control);
    QVERIFY(w);
    if (auto *combo = qobject_cast<QComboBox *>(w))
        combo->setCurrentIndex(value);
    else if (auto *spin = qobject_cast<QSpinBox *>(w))
        spin->setValue(value);
    else
        qobject_cast<QSlider *>(w)->setValue(value);
    // One edit gives one signal, for the slider too: it moves its spin box, whose signal reports
    // the change, and the spin box setting the slider to the value it already has emits nothing.
    QCOMPARE(changed.count(), 1);
    // The whole configuration is compared, so an edit that also alters another parameter fails
    // here.
    QVector<int> expected = fields(TuneConfig::moduleDefaults());
    expected[field] = value;
    QCOMPARE(fields(changed[0][0].value<TuneConfig>()), expected);
    QCOMPARE(fields(panel.config()), expected);
    QVERIFY(!w->toolTip().isEmpty());

    // The second panel shares the QSettings object and finds the edit there, which shows that the
    // panel saves as it is edited, without being asked.
    tuneview::TuningPanel again;
    again.setSettings(&settings);
    QCOMPARE(fields(again.config()), expected);
}

// The whole figures of a noisy board give a suggestion per key; the button
// puts them in the panel, and the decision replayed with the panel's
// parameters is the library's checked replay.
void TestTuningPanel::applySuggested()
{
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(tuneviewtest::demo(50, 20, {"--noise", "8", "--depth", "50"}), &r, &error),
             qPrintable(error));
    tuneview::LiveDecision d;
    // Started with the same defaults as the panel below, so a key without a suggestion has the
    // same difference in both. The loop over the keys relies on that.
    QVERIFY(d.start(TuneConfig::moduleDefaults()));
    tuneviewtest::feed(r, 0, r.frames.size(), true, &d);
    tuning::Analysis a;
    const Result<QString> wholeMade = d.wholeFigures(&a);
    QVERIFY2(wholeMade, qPrintable(wholeMade.reason()));

    tuneview::TuningPanel panel;
    QVERIFY(!panel.applySuggestedButton()->isEnabled());
    panel.setSuggestions(a);
    QVERIFY(panel.applySuggestedButton()->isEnabled());
    QSignalSpy changed(&panel, &tuneview::TuningPanel::changed);
    QTest::mouseClick(panel.applySuggestedButton(), Qt::LeftButton);
    // However many boxes the button moves, listeners get one signal with the finished
    // configuration.
    QCOMPARE(changed.count(), 1);
    int suggestions = 0;
    for (const tuning::KeyStats &ks : a.keys) {
        QCOMPARE(panel.config().differences[ks.key], ks.hasSuggestion ? ks.suggested : ks.difference);
        // Counts the suggestions that really move a difference. Were there none, the comparison
        // above would pass even for a button that does nothing.
        suggestions += ks.hasSuggestion && ks.suggested != ks.difference;
    }
    QVERIFY(suggestions > 0);
    // The frames already fed are decided again with the panel's parameters; step() is repeated
    // until it returns true, since the results are compared as a whole.
    QVERIFY(d.retune(panel.config()));
    while (!d.step(1000)) {
    }
    QCOMPARE(d.results(), a.suggestedResults);
    // The panel was never shown, so it is given its size before it is drawn into a picture. The
    // file goes to the system's temporary directory and not into a QTemporaryDir, so it is still
    // there after the run.
    panel.resize(panel.sizeHint());
    const QString png = QDir::temp().filePath(QStringLiteral("tuneview_panel.png"));
    QVERIFY(panel.grab().save(png));
    qInfo("tuning panel: %s", qPrintable(png));
}

// The test functions are found through the meta-object, so it does not matter that some of their
// bodies follow this line. The class is declared in a .cpp file, which is why the moc output has
// to be included here.
QTEST_MAIN(TestTuningPanel)
#include "tst_tuningpanel.moc"

// A parameter that is not the module's default is marked and its tooltip
// names the default; 恢复默认 brings every parameter back, unmarked.
void TestTuningPanel::marksWhatIsNotDefault()
{
    tuneview::TuningPanel panel;
    const QList<QWidget *> controls = panel.findChildren<QWidget *>(QRegularExpression(QStringLiteral("^(spin|combo)")));
    // Keeps the loops from passing on an empty list. The pattern finds 18 controls: 2 combo boxes,
    // 8 differences, 4 references, and the keys, debounce, frame rate and time span boxes. The
    // last two are never marked, so they must read as not differing throughout.
    QVERIFY(controls.size() >= 16);
    for (QWidget *w : controls)
        QVERIFY2(!tuneview::TuningPanel::differsFromDefault(w), qPrintable(w->objectName()));
    panel.findChild<QSpinBox *>(QStringLiteral("spinDif2"))->setValue(77);
    panel.findChild<QComboBox *>(QStringLiteral("comboTuneMode"))->setCurrentIndex(1);
    for (QWidget *w : controls) {
        const bool changed = w->objectName() == QLatin1String("spinDif2") || w->objectName() == QLatin1String("comboTuneMode");
        QCOMPARE(tuneview::TuningPanel::differsFromDefault(w), changed);
        // The word comes from the note added to a marked control's tooltip, so the plain tooltip
        // of a spin or combo box must not contain it.
        QCOMPARE(w->toolTip().contains(QStringLiteral("默认")), changed);
    }
    QVERIFY(panel.findChild<QSpinBox *>(QStringLiteral("spinDif2"))->toolTip().contains(
        QString::number(TuneConfig::moduleDefaults().differences[2])));
    // Created after the two edits above, so it counts the restore alone.
    QSignalSpy changed(&panel, &tuneview::TuningPanel::changed);
    auto *restore = panel.findChild<QPushButton *>(QStringLiteral("pushRestoreDefaults"));
    QVERIFY(restore && restore->text() == QStringLiteral("恢复默认"));
    restore->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(fields(panel.config()), fields(TuneConfig::moduleDefaults()));
    for (QWidget *w : controls)
        QVERIFY(!tuneview::TuningPanel::differsFromDefault(w));
}

void TestTuningPanel::readsConfiguration_data()
{
    // Sets a field of each kind, with array entries past the first, so a header line tied to the
    // wrong index would show.
    TuneConfig saved = TuneConfig::moduleDefaults();
    saved.reliability = false;
    saved.keys = 6;
    saved.references[2] = 2150;
    saved.differences[5] = 61;
    saved.debounce = 9;
    saved.frequency = 2;
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QVector<int>>("expected"); // fields() after
    QTest::addColumn<QString>("why");           // in the refusal
    QTest::newRow("lines 保存配置 writes")
        << (tuning::moduleHeaderLines(saved).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8() << true
        << fields(saved) << QString();
    TuneConfig guarded = TuneConfig::moduleDefaults();
    // The text below gives just the key count and the 1M level, 0x500 or 1280; the other fields
    // are expected to stay as they were.
    guarded.keys = 2;
    guarded.references[0] = 0x500;
    QTest::newRow("module header: guards, hex, comments, other macros")
        << QByteArray("#ifndef NW6P040_TSC_CONFIG_H\n#define NW6P040_TSC_CONFIG_H\n#ifndef NW6P040_SYS_CLK\n"
                      "#define NW6P040_SYS_CLK 48000000U /* Hz */\n#endif\n#ifndef NW6P040_TSC_NUM\n"
                      "#define NW6P040_TSC_NUM 2 /* keys */\n#endif\n#define NW6P040_TSC_THS_1M 0x500 /* 1280 */\n"
                      "#endif\n")
        << true << fields(guarded) << QString();
    const QVector<int> unchanged = fields(TuneConfig::moduleDefaults());
    QTest::newRow("a capture, not a header") << QByteArray("9A 10 05 78 05 78\r\n") << false << unchanged
                                             << QStringLiteral("不是配置头文件");
    QTest::newRow("a difference out of range")
        << QByteArray("#define NW6P040_TSC_NUM 4\n#define NW6P040_TOUCH1_DIF 300\n") << false << unchanged
        << QStringLiteral("第2行 NW6P040_TOUCH1_DIF");
    QTest::newRow("both modes enabled")
        << QByteArray("#define NW6P040_TSC_HIGH_SENSITIVITY_MODE_EN 1\n#define NW6P040_TSC_RELIABILITY_MODE_EN 1\n")
        << false << unchanged << QStringLiteral("恰有一个");
    // Empty text tells readsConfiguration() to write no file and to pass a path that does not
    // exist.
    QTest::newRow("no file") << QByteArray() << false << unchanged << QStringLiteral("无法读取配置");
}

// 读取配置 reads back what 保存配置 writes and the module's own header; a
// file it cannot read is refused with one line and changes nothing.
void TestTuningPanel::readsConfiguration()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, read);
    QFETCH(QVector<int>, expected);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("tsc_config.h"));
    if (text.isEmpty()) {
        path = dir.filePath(QStringLiteral("missing.h"));
    } else {
        // The file is closed when f leaves this block, so its bytes are written out before the
        // panel opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    }
    tuneview::TuningPanel panel;
    QSignalSpy changed(&panel, &tuneview::TuningPanel::changed);
    const QString said = panel.loadConfigFile(path);
    QCOMPARE(fields(panel.config()), expected);
    // A load counts as one change, however many parameters it sets; a refusal gives none.
    QCOMPARE(changed.count(), read ? 1 : 0);
    QVERIFY2(!said.contains(QLatin1Char('\n')) && said.contains(path), qPrintable(said));
    if (!read)
        QVERIFY2(said.startsWith(QStringLiteral("无法读取配置")) && said.contains(why), qPrintable(said));
}

void TestTuningPanel::badSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("field"); // the default it takes, in fields()
    // For a list, the default is checked at its first entry: 4 is the first reference, 8 the first
    // difference.
    QTest::newRow("references=abc") << "references" << "abc" << 4;
    QTest::newRow("mode=7") << "mode" << "7" << 0;
    QTest::newRow("keys=0") << "keys" << "0" << 1;
    QTest::newRow("debounce=x") << "debounce" << "x" << 2;
    QTest::newRow("frequency=9") << "frequency" << "9" << 3;
    // Nine values where eight are wanted: the list is refused whole, not cut to length.
    QTest::newRow("differences, one too many")
        << "differences" << "30,30,30,30,30,30,30,30,30" << 8;
}

// A stored parameter that is not a valid value takes the module's default,
// with one word naming it and what was stored; the repaired settings say
// nothing the next time.
void TestTuningPanel::badSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, field);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("palvitra.ini"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // keys=3 is the valid neighbour that has to survive. In the keys row the group then holds
        // keys twice, and the test expects the later line, keys=0, to be the one read.
        f.write("[tuning]\nkeys=3\n" + (key + QLatin1Char('=') + value).toUtf8() + "\n");
    }
    QSettings settings(path, QSettings::IniFormat);
    tuneview::TuningPanel panel;
    panel.setSettings(&settings);
    const QString note = panel.settingsNote();
    QVERIFY2(note.contains(key + QLatin1Char('=')) && note.contains(QStringLiteral("模块默认")), qPrintable(note));
    QVERIFY(!note.contains(QLatin1Char('\n')));
    const QVector<int> got = fields(panel.config());
    QCOMPARE(got[field], fields(TuneConfig::moduleDefaults())[field]);
    if (key != QLatin1String("keys"))
        QCOMPARE(panel.config().keys, 3); // the valid ones are kept
    // The first panel wrote its repaired values back, so this one has nothing to report and shows
    // the same configuration.
    tuneview::TuningPanel again;
    again.setSettings(&settings);
    QCOMPARE(again.settingsNote(), QString());
    QCOMPARE(fields(again.config()), got);
}
