// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuningpanel.h"

#include "tuning/moduleheader.h"
#include "display/retexts.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>

namespace tuneview {

namespace {

// The panel's texts, in one place: each tooltip names its control in
// Chinese and English on one line, then says what it does.
struct Text
{
    // Text is not a QObject, so this macro supplies tr(), with TuningPanel as the translation
    // context. It leaves the access private, hence the public below. The texts are functions and
    // not constants so that each call looks the text up in the language current at that moment.
    Q_DECLARE_TR_FUNCTIONS(TuningPanel)
public:
    static QString Mode() { return tr("模式"); }
    static QString Reliable() { return tr("可靠模式"); }
    static QString Sensitive() { return tr("灵敏模式"); }
    static QString ModeTip() { return tr("模式 Mode: 可靠模式 reads 1M/3M/7M/11M, four values a key; 灵敏模式 one value "
            "a key at the scan frequency (TSC_RELIABILITY_MODE_EN)"); }
    static QString Keys() { return tr("按键数"); }
    static QString KeysTip() { return tr("按键数 Keys: how many keys the module processes (TSC_NUM)"); }
    static QString Reference() { return tr("参考 %1"); }
    // A single arg() call fills each %1, so frequency 7M gives TSC_THS_7M at the end.
    static QString ReferenceTip() { return tr("参考 %1 Reference %1: the untouched level at %1 (TSC_THS_%1)"); }
    static QString Debounce() { return tr("消抖"); }
    static QString DebounceTip() { return tr("消抖 Debounce: frames a key must trigger in a row before it is reported "
            "pressed (TSC_REMOVE_JITTER_TIMS)"); }
    static QString Frequency() { return tr("扫描频率"); }
    static QString FrequencyTip() { return tr("扫描频率 Scan frequency: the one frequency 灵敏模式 scans (TSC_TKFS_SET)"); }
    static QString Difference() { return tr("K%1 差值"); }
    static QString DifferenceTip() { return tr("K%1 差值 K%1 difference: the key triggers when a value falls below the "
            "reference minus this (TOUCH%1_DIF)"); }
    static QString Apply() { return tr("应用建议"); }
    static QString ApplyTip() { return tr("应用建议 Apply suggestions: put the replay-checked suggested differences into "
            "the keys (given after Stop or a load)"); }
    static QString Restore() { return tr("恢复默认"); }
    static QString RestoreTip() { return tr("恢复默认 Restore defaults: every parameter back to the module's own default"); }
    static QString Load() { return tr("读取配置"); }
    static QString LoadTip() { return tr("读取配置 Load configuration: read the parameters from a header 保存配置 wrote or "
            "from the module's configuration header"); }
    static QString LoadFilter() { return tr("C header (*.h);;All files (*)"); }
    static QString LoadLimits() { return tr("读取限值"); }
    static QString LoadLimitsTip() { return tr("读取限值 Load limits: a limits file palvitra-cli limits wrote from golden "
            "boards; the 数据 tab then shows each key's limits, measured values and PASS or FAIL"); }
    static QString LimitsFilter() { return tr("Limits (*.toml);;All files (*)"); }
    // Appended to the plain tooltip by markDefault(); %1 is the default as the control would show
    // it.
    static QString NotDefault() { return tr("（不是模块默认值，默认 %1）"); }
    static QString Loaded() { return tr("已读取配置 %1"); }
    static QString Unreadable() { return tr("无法读取配置 %1：%2"); }
    static QString SettingReset() { return tr("设置中的 %1=%2 无效，已改为模块默认值 %3"); }
};

QSpinBox *spinBox(const QString &name, int lo, int hi, const QString &tip)
{
    auto *box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(lo, hi);
    box->setToolTip(tip);
    // Typing then reports the finished number once. With tracking on, entering 2100 would pass
    // through 2, 21 and 210, and each would be saved and sent out as a configuration.
    box->setKeyboardTracking(false);
    return box;
}

// readSettings() and save() both work inside this group; a different name in either would lose the
// stored values.
const QString kSettingsGroup = QStringLiteral("tuning");

// A label whose text follows the window's language.
QLabel *label(std::function<QString()> text)
{
    auto *l = new QLabel;
    // follow() also runs the function at once, which is how the label gets its first text. The
    // function is captured by value because it runs again after this call has returned.
    retexts::follow(l, [l, text] { l->setText(text()); });
    return l;
}

// A control's tooltip in another language: markDefault takes it as its base
// the next time it marks the control.
void retip(QWidget *control, const QString &tip)
{
    // Setting an invalid QVariant removes a dynamic property. With baseTip gone, markDefault()
    // can't return early and takes the new tooltip as its base, so markDefaults() has to run after
    // this for a control that carries marks.
    control->setProperty("baseTip", QVariant());
    control->setProperty("differsFromDefault", QVariant());
    control->setToolTip(tip);
}

// Shows whether control's value is the module's default: bold with a
// tinted field and a tooltip that names the default when it is not.
void markDefault(QWidget *control, bool differs, const QString &defaultText)
{
    // markDefaults() visits its controls after each edit, and most of them have not changed, so
    // this spares them a new style sheet. The test of baseTip lets the first call through, when an
    // unset differsFromDefault already reads as false.
    if (control->property("differsFromDefault").toBool() == differs && control->property("baseTip").isValid())
        return;
    // The plain tooltip is kept before the note is added. Building on the current tooltip instead
    // would add the note again at each change.
    if (!control->property("baseTip").isValid())
        control->setProperty("baseTip", control->toolTip());
    control->setProperty("differsFromDefault", differs);
    const QString tip = control->property("baseTip").toString();
    control->setToolTip(differs ? tip + Text::NotDefault().arg(defaultText) : tip);
    control->setStyleSheet(differs ? QStringLiteral("font-weight: bold; background-color: #fff2c6;") : QString());
}

} // namespace

// Builds the rows first, then sets values, then texts. buildMore() has to come after the other
// build steps because it collects their widgets and labels, although its button goes to the top.
// setConfig() needs the parameter and difference controls to exist. Stored values come later,
// through setSettings().
TuningPanel::TuningPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tuningPanel"));
    // Lets a TuneConfig be carried in a QVariant or through a queued connection, as the argument
    // of changed() may need.
    qRegisterMetaType<tuning::TuneConfig>();
    // The layout installs itself on the panel, and the build steps reach it again through
    // layout(), cast back to QVBoxLayout. Their widgets are created without a parent and get the
    // panel as theirs when their row or layout is added here.
    new QVBoxLayout(this);
    buildParameters();
    buildDifferences();
    buildTimeFields();
    buildButtons();
    buildMore();
    static_cast<QVBoxLayout *>(layout())->addStretch();
    setConfig(tuning::TuneConfig::moduleDefaults());
    // The texts that are not labels or buttons, and the marks of values
    // that differ from the default, again when the language changes.
    retexts::follow(this, [this] {
        m_rate->setSuffix(tr(" 帧/秒"));
        m_rate->setSpecialValueText(tr("自动"));
        retip(m_rate, tr("无时间戳数据的帧率（帧/秒）。自动：用采集时测得的帧率，否则按 50 帧/秒估计；"
                         "有时间戳时以时间戳为准"));
        m_span->setSuffix(tr(" 秒"));
        retip(m_span, tr("采集时按键视图显示最近多少秒，与扫描帧率无关，一次触摸完整可见"));
        // The two items were added with empty texts and get them here. Renaming an item leaves the
        // current index alone, so no edit is reported.
        m_mode->setItemText(0, Text::Reliable());
        m_mode->setItemText(1, Text::Sensitive());
        retip(m_mode, Text::ModeTip());
        retip(m_keys, Text::KeysTip());
        for (int f = 0; f < 4; ++f)
            retip(m_refs[f], Text::ReferenceTip().arg(tuning::frequencyName(f)));
        retip(m_debounce, Text::DebounceTip());
        retip(m_frequency, Text::FrequencyTip());
        for (int k = 0; k < 8; ++k) {
            retip(m_difs[k], Text::DifferenceTip().arg(k));
            // Copied while the box still has its plain tooltip, so the slider's does not carry the
            // note about the default.
            m_sliders[k]->setToolTip(m_difs[k]->toolTip());
        }
        // Has to come last: retip() has dropped the marks, and this sets them again on the new
        // texts.
        markDefaults();
    });
}

// 帧率 and 显示时长: not module parameters but time: how the analysis turns
// frames into seconds for a capture without time stamps, and how long the
// live key view spans.
void TuningPanel::buildTimeFields()
{
    auto *form = new QFormLayout;
    m_rate = new QDoubleSpinBox;
    m_rate->setObjectName(QStringLiteral("spinFrameRate"));
    // 0 is both the lowest and the first value, and a spin box shows its special text at its
    // minimum. So 自动 on the screen is a rate() of 0.
    m_rate->setRange(0, 100000);
    m_rate->setDecimals(1);
    m_rate->setKeyboardTracking(false);
    form->addRow(label([] { return tr("帧率"); }), m_rate);
    m_span = new QDoubleSpinBox;
    m_span->setObjectName(QStringLiteral("spinLiveSpan"));
    m_span->setRange(0.5, 600);
    m_span->setDecimals(1);
    m_span->setValue(5);
    form->addRow(label([] { return tr("显示时长"); }), m_span);
    static_cast<QVBoxLayout *>(layout())->addLayout(form);
    // Neither of these boxes is connected to userChanged(), so they are not part of config(), not
    // stored by save() and not marked against a default.
    connect(m_rate, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &TuningPanel::rateChanged);
}

double TuningPanel::spanSeconds() const
{
    return m_span->value();
}

double TuningPanel::rate() const
{
    return m_rate->value();
}

// Mode, keys, reference levels, debounce, scan frequency.
void TuningPanel::buildParameters()
{
    auto *form = new QFormLayout;
    m_mode = new QComboBox;
    m_mode->setObjectName(QStringLiteral("comboTuneMode"));
    // The order carries the meaning: index 0 is the reliable mode and index 1 the sensitive one,
    // in config(), in setConfig() and in the stored mode value.
    m_mode->addItems({QString(), QString()});
    form->addRow(label(Text::Mode), m_mode);
    m_keys = spinBox(QStringLiteral("spinTuneKeys"), 1, 8, QString());
    form->addRow(label(Text::Keys), m_keys);
    for (int f = 0; f < 4; ++f) {
        const QString name = tuning::frequencyName(f);
        m_refs[f] = spinBox(QStringLiteral("spinReference") + name, 0, 65535, QString());
        // name is captured by value because the function runs again at each language change, long
        // after this loop has ended.
        form->addRow(label([name] { return Text::Reference().arg(name); }), m_refs[f]);
    }
    m_debounce = spinBox(QStringLiteral("spinDebounce"), 0, 255, QString());
    form->addRow(label(Text::Debounce), m_debounce);
    m_frequency = new QComboBox;
    m_frequency->setObjectName(QStringLiteral("comboScanFrequency"));
    // The items follow the frequency index, so the combo box's index can be used directly as
    // TuneConfig's frequency.
    for (int f = 0; f < 4; ++f)
        m_frequency->addItem(tuning::frequencyName(f));
    form->addRow(label(Text::Frequency), m_frequency);
    static_cast<QVBoxLayout *>(layout())->addLayout(form);

    // Connected after the ranges and items are set. Filling a combo box or raising a minimum
    // changes its value, and userChanged() would then reach for controls that have not been built
    // yet.
    connect(m_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TuningPanel::userChanged);
    connect(m_frequency, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TuningPanel::userChanged);
    for (QSpinBox *box : {m_keys, m_refs[0], m_refs[1], m_refs[2], m_refs[3], m_debounce})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &TuningPanel::userChanged);
}

// A touch difference per key: a slider to drag and a box to type.
void TuningPanel::buildDifferences()
{
    // All eight rows exist from the start, and showKeys() hides those past the key count. A hidden
    // key keeps its difference, which config() and save() still include.
    for (int k = 0; k < 8; ++k) {
        m_difRows[k] = new QWidget;
        auto *row = new QHBoxLayout(m_difRows[k]);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(label([k] { return Text::Difference().arg(k); }));
        m_sliders[k] = new QSlider(Qt::Horizontal);
        m_sliders[k]->setObjectName(QStringLiteral("sliderDif%1").arg(k));
        m_sliders[k]->setRange(0, 255);
        m_difs[k] = spinBox(QStringLiteral("spinDif%1").arg(k), 0, 255, QString());
        row->addWidget(m_sliders[k], 1);
        row->addWidget(m_difs[k]);
        // The slider and the box drive each other, and this ends because setting an equal value
        // emits nothing. Dragging to 44 sets the box to 44; the box sets the slider to 44, which
        // has no effect, then calls userChanged() once. The slider is not connected to
        // userChanged() itself, or a drag would be reported twice.
        connect(m_sliders[k], &QSlider::valueChanged, m_difs[k], &QSpinBox::setValue);
        connect(m_difs[k], QOverload<int>::of(&QSpinBox::valueChanged), m_sliders[k], &QSlider::setValue);
        connect(m_difs[k], QOverload<int>::of(&QSpinBox::valueChanged), this, &TuningPanel::userChanged);
        static_cast<QVBoxLayout *>(layout())->addWidget(m_difRows[k]);
    }
}

// 应用建议 across; 恢复默认 and 读取配置 side by side under it.
void TuningPanel::buildButtons()
{
    // Takes functions and not finished strings, so that follow() can fetch both texts again when
    // the language changes.
    const auto button = [](const char *name, QString (*text)(), QString (*tip)()) {
        auto *b = new QPushButton;
        b->setObjectName(QLatin1String(name));
        retexts::follow(b, [b, text, tip] {
            b->setText(text());
            b->setToolTip(tip());
        });
        return b;
    };
    m_apply = button("pushApplySuggested", Text::Apply, Text::ApplyTip);
    // There is nothing to apply until setSuggestions() brings a suggestion.
    m_apply->setEnabled(false);
    m_restore = button("pushRestoreDefaults", Text::Restore, Text::RestoreTip);
    m_load = button("pushLoadConfig", Text::Load, Text::LoadTip);
    connect(m_apply, &QPushButton::clicked, this, &TuningPanel::applySuggested);
    connect(m_restore, &QPushButton::clicked, this, &TuningPanel::restoreDefaults);
    connect(m_load, &QPushButton::clicked, this, &TuningPanel::chooseConfigFile);
    m_loadLimits = button("pushLoadLimits", Text::LoadLimits, Text::LoadLimitsTip);
    // The panel does not read the limits file itself: it passes on the chosen path. An empty name
    // means the dialog was cancelled.
    connect(m_loadLimits, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, Text::LoadLimits(), QString(), Text::LimitsFilter());
        if (!name.isEmpty())
            emit limitsFileChosen(name);
    });
    auto *grid = new QGridLayout;
    grid->addWidget(m_apply, 0, 0, 1, 2);
    grid->addWidget(m_restore, 1, 0);
    grid->addWidget(m_load, 1, 1);
    grid->addWidget(m_loadLimits, 2, 0, 1, 2);
    static_cast<QVBoxLayout *>(layout())->addLayout(grid);
}

void TuningPanel::buildMore()
{
    m_more = new QToolButton;
    m_more->setObjectName(QStringLiteral("toolMoreSettings"));
    retexts::follow(m_more, [this] {
        m_more->setText(tr("更多设置"));
        m_more->setToolTip(tr("更多设置 More settings: show or fold away the controls set once for a board (mode, "
                              "keys, reference levels, scan frequency, 帧率, 显示时长, 恢复默认, 读取配置); the "
                              "debounce, the differences and 应用建议 stay"));
    });
    m_more->setCheckable(true);
    m_more->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_more->setAutoRaise(true);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_more);
    // What folds away. The debounce, the differences, the apply button and the limits button are
    // left out, so they stay visible in both states.
    const QVector<QWidget *> fields {m_mode, m_keys, m_refs[0], m_refs[1], m_refs[2], m_refs[3], m_frequency, m_rate, m_span};
    m_extra = fields;
    // The rows' labels, from the forms that hold the fields.
    for (QFormLayout *form : layout()->findChildren<QFormLayout *>())
        for (QWidget *field : fields)
            if (QWidget *label = form->labelForField(field)) {
                // A form returns null for a field it does not hold, so each label is found in the
                // form its row belongs to. Hiding the field alone would leave its label standing.
                m_extra.append(label);
                // Several fields share a form, and each form is wanted once.
                if (!m_extraForms.contains(form))
                    m_extraForms.append(form);
            }
    m_extra << m_restore << m_load;
    connect(m_more, &QToolButton::toggled, this, &TuningPanel::setMoreShown);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Called directly and not through setChecked(false), because the button starts unchecked and
    // would emit nothing, so nothing would be folded. Without a known screen the controls are
    // shown.
    setMoreShown(!screen || screen->availableGeometry().height() >= kSmallScreenHeight);
}

void TuningPanel::setMoreShown(bool shown)
{
    // Keeps the button in step when the call comes from code. If that changes its state, toggled
    // calls this function once more with the same value; the inner call finds the button already
    // set, so it goes no deeper.
    m_more->setChecked(shown);
    m_more->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    for (QWidget *w : m_extra)
        w->setVisible(shown);
    // A folded row keeps its spacing in a form: none while folded.
    for (QFormLayout *form : m_extraForms)
        form->setVerticalSpacing(shown ? -1 : 0);
    // Folded on a small screen, the rows that stay closer together: eight
    // keys' differences and 应用建议 under them with room to spare.
    layout()->setSpacing(shown ? -1 : kFoldedSpacing);
}

bool TuningPanel::moreShown() const
{
    return m_more->isChecked();
}

// The widgets are the one place where the parameters are held, so this reads them afresh at each
// call. All eight differences are included, whatever the key count.
tuning::TuneConfig TuningPanel::config() const
{
    tuning::TuneConfig c;
    c.reliability = m_mode->currentIndex() == 0;
    c.keys = m_keys->value();
    for (int f = 0; f < 4; ++f)
        c.references[f] = m_refs[f]->value();
    for (int k = 0; k < 8; ++k)
        c.differences[k] = m_difs[k]->value();
    c.debounce = m_debounce->value();
    c.frequency = m_frequency->currentIndex();
    return c;
}

// Puts a configuration in the controls without saving it or emitting changed(). A caller that
// wants either calls userChanged() afterwards, as restoreDefaults() and loadConfigFile() do. The
// spin boxes clamp a value outside their range.
void TuningPanel::setConfig(const tuning::TuneConfig &c)
{
    // Without this, each control set below would report a configuration that mixes old and new
    // values, and save it too. The sliders still follow their boxes, since the flag is tested in
    // userChanged() alone.
    m_quiet = true;
    m_mode->setCurrentIndex(c.reliability ? 0 : 1);
    m_keys->setValue(c.keys);
    for (int f = 0; f < 4; ++f)
        m_refs[f]->setValue(c.references[f]);
    for (int k = 0; k < 8; ++k)
        m_difs[k]->setValue(c.differences[k]);
    m_debounce->setValue(c.debounce);
    m_frequency->setCurrentIndex(c.frequency);
    m_quiet = false;
    // userChanged() was held back above, so the visible rows and the marks are brought up to date
    // here.
    showKeys();
}

void TuningPanel::showKeys()
{
    for (int k = 0; k < 8; ++k)
        m_difRows[k]->setVisible(k < m_keys->value());
    // The scan frequency applies in the sensitive mode, index 1. While disabled, the box keeps its
    // value, and config() still returns it.
    m_frequency->setEnabled(m_mode->currentIndex() == 1);
    markDefaults();
}

// Compares what the controls show now with the module's defaults, hidden difference rows included.
// The mode is compared as a combo box index, where reliable is 0.
void TuningPanel::markDefaults()
{
    const tuning::TuneConfig d = tuning::TuneConfig::moduleDefaults();
    markDefault(m_mode, m_mode->currentIndex() != (d.reliability ? 0 : 1), d.reliability ? Text::Reliable() : Text::Sensitive());
    markDefault(m_keys, m_keys->value() != d.keys, QString::number(d.keys));
    for (int f = 0; f < 4; ++f)
        markDefault(m_refs[f], m_refs[f]->value() != d.references[f], QString::number(d.references[f]));
    for (int k = 0; k < 8; ++k)
        markDefault(m_difs[k], m_difs[k]->value() != d.differences[k], QString::number(d.differences[k]));
    markDefault(m_debounce, m_debounce->value() != d.debounce, QString::number(d.debounce));
    markDefault(m_frequency, m_frequency->currentIndex() != d.frequency, tuning::frequencyName(d.frequency));
}

bool TuningPanel::differsFromDefault(const QWidget *control)
{
    // A control that was never marked has no such property, and an invalid QVariant reads as
    // false.
    return control->property("differsFromDefault").toBool();
}

// The one path for an edit, by hand or as a finished batch. The order matters to listeners: the
// rows, the marks and the stored values are already up to date when changed() reaches them.
void TuningPanel::userChanged()
{
    if (m_quiet)
        return;
    showKeys();
    save();
    emit changed(config());
}

void TuningPanel::restoreDefaults()
{
    // setConfig() is silent, so the call after it gives one save and one signal for the whole set,
    // even if the panel was at the defaults already.
    setConfig(tuning::TuneConfig::moduleDefaults());
    userChanged();
}

void TuningPanel::chooseConfigFile()
{
    const QString name = QFileDialog::getOpenFileName(this, Text::Load(), QString(), Text::LoadFilter());
    // A cancelled dialog does nothing. Otherwise the message is emitted for a success and a
    // refusal alike, as loadConfigFile() returns a text for both.
    if (!name.isEmpty())
        emit message(loadConfigFile(name));
}

QString TuningPanel::loadConfigFile(const QString &path)
{
    QFile f(path);
    // The header is read into a copy of the current configuration, which goes to the controls
    // after a successful read. A refusal halfway through therefore leaves the panel, the settings
    // and the listeners untouched.
    tuning::TuneConfig c = config();
    if (!f.open(QIODevice::ReadOnly))
        return Text::Unreadable().arg(path, f.errorString());
    // Reads at most 1,048,576 bytes, so picking a huge file by mistake does not load all of it.
    const Result<QString> read = tuning::readModuleHeader(QString::fromUtf8(f.read(1 << 20)), &c);
    if (!read)
        return Text::Unreadable().arg(path, read.reason());
    setConfig(c);
    userChanged();
    return Text::Loaded().arg(path);
}

void TuningPanel::setSettings(QSettings *settings)
{
    // The panel keeps the pointer and does not delete it, so the settings have to outlive the
    // panel's edits. No changed() is emitted for the values read; the caller takes them from
    // config().
    m_settings = settings;
    QStringList reset;
    const tuning::TuneConfig c = readSettings(settings, &reset);
    m_settingsNote = reset.join(QStringLiteral("；"));
    // Comes before save(), which writes what the controls show and not c.
    setConfig(c);
    // Written back repaired: the word is said once, not at every start.
    if (!reset.isEmpty())
        save();
}

// Each stored parameter read strictly: one that is missing takes the
// module's default quietly, one that is there but not a valid value takes
// it with a line in *reset saying which and what was stored.
tuning::TuneConfig TuningPanel::readSettings(QSettings *settings, QStringList *reset)
{
    tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    // The lambdas below return from themselves alone, so endGroup() is always reached and the
    // caller's QSettings is left in the group it came with.
    settings->beginGroup(kSettingsGroup);
    const auto number = [&](const QString &key, int lo, int hi, int fallback) {
        if (!settings->contains(key))
            return fallback;
        const QString stored = settings->value(key).toString();
        bool ok = false;
        const int v = stored.toInt(&ok);
        // Both a text that is no number and a number out of range end in the fallback. For mode,
        // whose range is 0 to 1, a stored 7 is noted and replaced by the default's index.
        if (ok && v >= lo && v <= hi)
            return v;
        // The three texts go in with one arg() call, so a %1 inside the stored text is not taken
        // for a place to fill.
        reset->append(Text::SettingReset().arg(key, stored, QString::number(fallback)));
        return fallback;
    };
    // A list is taken whole or not at all. On entry values holds the defaults, and it is
    // overwritten once every entry has passed.
    const auto list = [&](const QString &key, int count, int lo, int hi, int *values) {
        if (!settings->contains(key))
            return;
        const QStringList stored = settings->value(key).toStringList();
        // The count is checked first: abc gives a list of one where four are wanted, and nine
        // differences are one too many. Either way the loop does not start.
        bool ok = stored.size() == count;
        for (int i = 0; ok && i < count; ++i) {
            const int v = stored[i].toInt(&ok);
            ok = ok && v >= lo && v <= hi;
        }
        if (!ok) {
            QStringList defaults;
            for (int i = 0; i < count; ++i)
                defaults << QString::number(values[i]);
            reset->append(Text::SettingReset().arg(key, stored.join(QLatin1Char(',')), defaults.join(QLatin1Char(','))));
            return;
        }
        // A second pass, so that a bad fifth entry can't leave the first four already replaced.
        for (int i = 0; i < count; ++i)
            values[i] = stored[i].toInt();
    };
    // The stored number is the combo box's index, so 0 means reliable; the default is turned into
    // an index the same way before it serves as fallback.
    c.reliability = number(QStringLiteral("mode"), 0, 1, c.reliability ? 0 : 1) == 0;
    c.keys = number(QStringLiteral("keys"), 1, 8, c.keys);
    list(QStringLiteral("references"), 4, 0, 65535, c.references);
    list(QStringLiteral("differences"), 8, 0, 255, c.differences);
    c.debounce = number(QStringLiteral("debounce"), 0, 255, c.debounce);
    c.frequency = number(QStringLiteral("frequency"), 0, 3, c.frequency);
    settings->endGroup();
    return c;
}

void TuningPanel::save() const
{
    // A panel that was given no settings works as usual and stores nothing.
    if (!m_settings)
        return;
    const tuning::TuneConfig c = config();
    QStringList refs, difs;
    for (int f = 0; f < 4; ++f)
        refs << QString::number(c.references[f]);
    for (int k = 0; k < 8; ++k)
        difs << QString::number(c.differences[k]);
    // The names and the number coding have to match readSettings(). The two lists are written as
    // string lists, which is how they are read back.
    m_settings->beginGroup(kSettingsGroup);
    m_settings->setValue(QStringLiteral("mode"), c.reliability ? 0 : 1);
    m_settings->setValue(QStringLiteral("keys"), c.keys);
    m_settings->setValue(QStringLiteral("references"), refs);
    m_settings->setValue(QStringLiteral("differences"), difs);
    m_settings->setValue(QStringLiteral("debounce"), c.debounce);
    m_settings->setValue(QStringLiteral("frequency"), c.frequency);
    m_settings->endGroup();
}

void TuningPanel::setSuggestions(const tuning::Analysis &a)
{
    // Drops the suggestions of an earlier analysis first, or a key without one this time would
    // keep its old value. The button stays disabled if no key has any.
    clearSuggestions();
    for (const tuning::KeyStats &ks : a.keys)
        if (ks.hasSuggestion) {
            m_suggested[ks.key] = ks.suggested;
            m_apply->setEnabled(true);
        }
}

void TuningPanel::clearSuggestions()
{
    // 0 stands for no suggestion, and applySuggested() skips it.
    std::fill(std::begin(m_suggested), std::end(m_suggested), 0);
    m_apply->setEnabled(false);
}

void TuningPanel::applySuggested()
{
    // Held quiet so that up to eight changed boxes end in one save and one changed() from the call
    // below. Keys without a suggestion keep the difference they have.
    m_quiet = true;
    for (int k = 0; k < 8; ++k)
        if (m_suggested[k] > 0)
            m_difs[k]->setValue(m_suggested[k]);
    m_quiet = false;
    userChanged();
}

} // namespace tuneview
