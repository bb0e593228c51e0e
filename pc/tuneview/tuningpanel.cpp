#include "tuningpanel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tuneview {

namespace {

QSpinBox *spinBox(const QString &name, int lo, int hi, const QString &tip)
{
    auto *box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(lo, hi);
    box->setToolTip(tip);
    box->setKeyboardTracking(false);
    return box;
}

const QString SettingsGroup = QStringLiteral("tuning");

} // namespace

TuningPanel::TuningPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tuningPanel"));
    qRegisterMetaType<tuning::TuneConfig>();
    new QVBoxLayout(this);
    buildParameters();
    buildDifferences();
    buildTimeFields();
    m_apply = new QPushButton(QStringLiteral("应用建议"));
    m_apply->setObjectName(QStringLiteral("pushApplySuggested"));
    m_apply->setToolTip(QStringLiteral("把经回放检验的建议触摸差值填入各按键（停止或加载后给出）"));
    m_apply->setEnabled(false);
    connect(m_apply, &QPushButton::clicked, this, &TuningPanel::applySuggested);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_apply);
    static_cast<QVBoxLayout *>(layout())->addStretch();
    setConfig(tuning::TuneConfig::moduleDefaults());
}

// 帧率 and 显示时长: not module parameters but time: how the analysis turns
// frames into seconds for a capture without time stamps, and how long the
// live key view spans.
void TuningPanel::buildTimeFields()
{
    auto *form = new QFormLayout;
    m_rate = new QDoubleSpinBox;
    m_rate->setObjectName(QStringLiteral("spinFrameRate"));
    m_rate->setRange(0, 100000);
    m_rate->setDecimals(1);
    m_rate->setSuffix(QStringLiteral(" 帧/秒"));
    m_rate->setSpecialValueText(QStringLiteral("自动"));
    m_rate->setKeyboardTracking(false);
    m_rate->setToolTip(QStringLiteral("无时间戳数据的帧率（帧/秒）。自动：用采集时测得的帧率，否则按 50 帧/秒估计；"
                                      "有时间戳时以时间戳为准"));
    form->addRow(QStringLiteral("帧率"), m_rate);
    m_span = new QDoubleSpinBox;
    m_span->setObjectName(QStringLiteral("spinLiveSpan"));
    m_span->setRange(0.5, 600);
    m_span->setDecimals(1);
    m_span->setValue(5);
    m_span->setSuffix(QStringLiteral(" 秒"));
    m_span->setToolTip(QStringLiteral("采集时按键视图显示最近多少秒，与扫描帧率无关，一次触摸完整可见"));
    form->addRow(QStringLiteral("显示时长"), m_span);
    static_cast<QVBoxLayout *>(layout())->addLayout(form);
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
    m_mode->addItems({QStringLiteral("可靠模式"), QStringLiteral("灵敏模式")});
    m_mode->setToolTip(QStringLiteral("可靠模式：每键 1M/3M/7M/11M 四个值；灵敏模式：每键一个值"));
    form->addRow(QStringLiteral("模式"), m_mode);
    m_keys = spinBox(QStringLiteral("spinTuneKeys"), 1, 8, QStringLiteral("按键数（TSC_NUM）"));
    form->addRow(QStringLiteral("按键数"), m_keys);
    for (int f = 0; f < 4; ++f) {
        const QString name = tuning::frequencyName(f);
        m_refs[f] = spinBox(QStringLiteral("spinReference") + name, 0, 65535,
                            QStringLiteral("%1 的参考电平（TSC_THS_%1）").arg(name));
        form->addRow(QStringLiteral("参考 %1").arg(name), m_refs[f]);
    }
    m_debounce = spinBox(QStringLiteral("spinDebounce"), 0, 255,
                         QStringLiteral("连续触发多少帧才报告按下（TSC_REMOVE_JITTER_TIMS）"));
    form->addRow(QStringLiteral("消抖"), m_debounce);
    m_frequency = new QComboBox;
    m_frequency->setObjectName(QStringLiteral("comboScanFrequency"));
    for (int f = 0; f < 4; ++f)
        m_frequency->addItem(tuning::frequencyName(f));
    m_frequency->setToolTip(QStringLiteral("灵敏模式的扫描频率（TSC_TKFS_SET）"));
    form->addRow(QStringLiteral("扫描频率"), m_frequency);
    static_cast<QVBoxLayout *>(layout())->addLayout(form);

    connect(m_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TuningPanel::userChanged);
    connect(m_frequency, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TuningPanel::userChanged);
    for (QSpinBox *box : {m_keys, m_refs[0], m_refs[1], m_refs[2], m_refs[3], m_debounce})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &TuningPanel::userChanged);
}

// A touch difference per key: a slider to drag and a box to type.
void TuningPanel::buildDifferences()
{
    for (int k = 0; k < 8; ++k) {
        m_difRows[k] = new QWidget;
        auto *row = new QHBoxLayout(m_difRows[k]);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(QStringLiteral("K%1 差值").arg(k)));
        m_sliders[k] = new QSlider(Qt::Horizontal);
        m_sliders[k]->setObjectName(QStringLiteral("sliderDif%1").arg(k));
        m_sliders[k]->setRange(0, 255);
        m_difs[k] = spinBox(QStringLiteral("spinDif%1").arg(k), 0, 255,
                            QStringLiteral("K%1 的触摸差值（TOUCH%1_DIF）：值低于参考减此值即触发").arg(k));
        m_sliders[k]->setToolTip(m_difs[k]->toolTip());
        row->addWidget(m_sliders[k], 1);
        row->addWidget(m_difs[k]);
        connect(m_sliders[k], &QSlider::valueChanged, m_difs[k], &QSpinBox::setValue);
        connect(m_difs[k], QOverload<int>::of(&QSpinBox::valueChanged), m_sliders[k], &QSlider::setValue);
        connect(m_difs[k], QOverload<int>::of(&QSpinBox::valueChanged), this, &TuningPanel::userChanged);
        static_cast<QVBoxLayout *>(layout())->addWidget(m_difRows[k]);
    }
}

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

void TuningPanel::setConfig(const tuning::TuneConfig &c)
{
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
    showKeys();
}

void TuningPanel::showKeys()
{
    for (int k = 0; k < 8; ++k)
        m_difRows[k]->setVisible(k < m_keys->value());
    m_frequency->setEnabled(m_mode->currentIndex() == 1);
}

void TuningPanel::userChanged()
{
    if (m_quiet)
        return;
    showKeys();
    save();
    emit changed(config());
}

void TuningPanel::setSettings(QSettings *settings)
{
    m_settings = settings;
    tuning::TuneConfig c = tuning::TuneConfig::moduleDefaults();
    settings->beginGroup(SettingsGroup);
    c.reliability = settings->value(QStringLiteral("mode"), c.reliability ? 0 : 1).toInt() == 0;
    c.keys = qBound(1, settings->value(QStringLiteral("keys"), c.keys).toInt(), 8);
    const QStringList refs = settings->value(QStringLiteral("references")).toStringList();
    const QStringList difs = settings->value(QStringLiteral("differences")).toStringList();
    for (int f = 0; f < 4 && refs.size() == 4; ++f)
        c.references[f] = refs[f].toInt();
    for (int k = 0; k < 8 && difs.size() == 8; ++k)
        c.differences[k] = difs[k].toInt();
    c.debounce = settings->value(QStringLiteral("debounce"), c.debounce).toInt();
    c.frequency = settings->value(QStringLiteral("frequency"), c.frequency).toInt() & 3;
    settings->endGroup();
    setConfig(c);
}

void TuningPanel::save() const
{
    if (!m_settings)
        return;
    const tuning::TuneConfig c = config();
    QStringList refs, difs;
    for (int f = 0; f < 4; ++f)
        refs << QString::number(c.references[f]);
    for (int k = 0; k < 8; ++k)
        difs << QString::number(c.differences[k]);
    m_settings->beginGroup(SettingsGroup);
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
    clearSuggestions();
    for (const tuning::KeyStats &ks : a.keys)
        if (ks.hasSuggestion) {
            m_suggested[ks.key] = ks.suggested;
            m_apply->setEnabled(true);
        }
}

void TuningPanel::clearSuggestions()
{
    std::fill(std::begin(m_suggested), std::end(m_suggested), 0);
    m_apply->setEnabled(false);
}

void TuningPanel::applySuggested()
{
    m_quiet = true;
    for (int k = 0; k < 8; ++k)
        if (m_suggested[k] > 0)
            m_difs[k]->setValue(m_suggested[k]);
    m_quiet = false;
    userChanged();
}

} // namespace tuneview
