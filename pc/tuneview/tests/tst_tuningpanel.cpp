// The tuning panel offscreen: the module's defaults, edits emitted and
// remembered, and the suggested differences applied as the library gives
// them (its replay with them is the library's checked one).
#include "tuningpanel.h"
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

class TestTuningPanel : public QObject
{
    Q_OBJECT
private slots:
    void edits_data();
    void edits();
    void applySuggested();
};

namespace {

QVector<int> fields(const TuneConfig &c)
{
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
    QTest::newRow("mode") << "comboTuneMode" << 1 << 0;
    QTest::newRow("keys") << "spinTuneKeys" << 6 << 1;
    QTest::newRow("debounce") << "spinDebounce" << 7 << 2;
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
    QCOMPARE(changed.count(), 1);
    QVector<int> expected = fields(TuneConfig::moduleDefaults());
    expected[field] = value;
    QCOMPARE(fields(changed[0][0].value<TuneConfig>()), expected);
    QCOMPARE(fields(panel.config()), expected);
    QVERIFY(!w->toolTip().isEmpty());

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
    QVERIFY(d.start(TuneConfig::moduleDefaults(), &error));
    tuneviewtest::feed(r, 0, r.frames.size(), true, &d);
    tuning::Analysis a;
    QVERIFY2(d.wholeFigures(&a, &error), qPrintable(error));

    tuneview::TuningPanel panel;
    QVERIFY(!panel.applySuggestedButton()->isEnabled());
    panel.setSuggestions(a);
    QVERIFY(panel.applySuggestedButton()->isEnabled());
    QSignalSpy changed(&panel, &tuneview::TuningPanel::changed);
    QTest::mouseClick(panel.applySuggestedButton(), Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
    int suggestions = 0;
    for (const tuning::KeyStats &ks : a.keys) {
        QCOMPARE(panel.config().differences[ks.key], ks.hasSuggestion ? ks.suggested : ks.difference);
        suggestions += ks.hasSuggestion && ks.suggested != ks.difference;
    }
    QVERIFY(suggestions > 0);
    QVERIFY(d.retune(panel.config(), &error));
    while (!d.step(1000)) {
    }
    QCOMPARE(d.results(), a.suggestedResults);
    panel.resize(panel.sizeHint());
    const QString png = QDir::temp().filePath(QStringLiteral("tuneview_panel.png"));
    QVERIFY(panel.grab().save(png));
    qInfo("tuning panel: %s", qPrintable(png));
}

QTEST_MAIN(TestTuningPanel)
#include "tst_tuningpanel.moc"
