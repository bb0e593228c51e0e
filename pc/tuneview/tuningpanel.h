// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tuning panel: the module's parameters the decision replays with (mode,
// keys, the reference levels, a touch difference per key, debounce, scan
// frequency), starting from the module's own defaults and remembered in the
// settings. A parameter that is not the module's default is marked (bold,
// tinted, its tooltip naming the default). Every change by the user emits
// changed(); buttons take over the checked suggested differences when there
// are any, restore the module's defaults, or read the parameters from a
// configuration header.

#include "tuning/figures.h"

#include <QVector>
#include <QWidget>

class QComboBox;
class QStringList;
class QDoubleSpinBox;
class QPushButton;
class QSettings;
class QSlider;
class QSpinBox;
class QFormLayout;
class QToolButton;

namespace tuneview {

class TuningPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TuningPanel(QWidget *parent = nullptr);

    tuning::TuneConfig config() const;
    // Shows config without emitting changed().
    void setConfig(const tuning::TuneConfig &config);
    // Reads the remembered parameters from settings (the module's defaults
    // where none are), and writes them there at every change. A stored
    // value that is not valid takes the module's default, and
    // settingsNote() says which and why (empty when all were valid).
    void setSettings(QSettings *settings);
    QString settingsNote() const { return m_settingsNote; }
    // Reads the parameters a configuration header sets (see
    // tuning::readModuleHeader) into the panel as a user's change; the
    // text to show: that it was read, or one line saying why not.
    QString loadConfigFile(const QString &path);
    // Whether the panel marks control as not the module's default.
    static bool differsFromDefault(const QWidget *control);
    // The suggested differences of a whole capture's figures: the button
    // applies those given, and is off when there are none.
    void setSuggestions(const tuning::Analysis &analysis);
    void clearSuggestions();

    QSpinBox *differenceBox(int key) const { return m_difs[key]; }
    QPushButton *applySuggestedButton() const { return m_apply; }
    QPushButton *loadLimitsButton() const { return m_loadLimits; }
    // 帧率: frames a second of a capture without time stamps, 0 when not
    // given (then the rate measured while capturing, or an assumed one).
    double rate() const;
    QDoubleSpinBox *rateBox() const { return m_rate; }
    // 显示时长: seconds the live key view shows while capturing.
    double spanSeconds() const;
    QDoubleSpinBox *spanBox() const { return m_span; }
    // 更多设置: the controls set once for a board (mode, keys, reference
    // levels, scan frequency, 帧率, 显示时长, 恢复默认, 读取配置) shown, or
    // folded away so that the debounce, the differences and 应用建议 show
    // without scrolling on a small screen. Folded at first where the
    // screen is less than SmallScreenHeight high.
    static constexpr int kSmallScreenHeight = 760;
    // Pixels between the panel's rows while the rest is folded away.
    static constexpr int kFoldedSpacing = 2;
    void setMoreShown(bool shown);
    bool moreShown() const;

signals:
    void changed(const tuning::TuneConfig &config);
    // What the window should note: a configuration read or refused.
    void message(const QString &text);
    // The user set 帧率 (0: not given).
    void rateChanged(double framesPerSecond);
    // The user chose a limits file with 读取限值.
    void limitsFileChosen(const QString &path);

public slots:
    void applySuggested();
    void restoreDefaults();

private:
    void buildParameters();
    void buildDifferences();
    void buildButtons();
    void buildTimeFields();
    void buildMore();
    void showKeys();
    void markDefaults();
    void userChanged();
    void chooseConfigFile();
    static tuning::TuneConfig readSettings(QSettings *settings, QStringList *reset);
    void save() const;

    QComboBox *m_mode = nullptr;
    QSpinBox *m_keys = nullptr;
    QSpinBox *m_refs[4] = {};
    QSpinBox *m_difs[8] = {};
    QSlider *m_sliders[8] = {};
    QWidget *m_difRows[8] = {};
    QSpinBox *m_debounce = nullptr;
    QComboBox *m_frequency = nullptr;
    QDoubleSpinBox *m_rate = nullptr;
    QDoubleSpinBox *m_span = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_loadLimits = nullptr;
    QToolButton *m_more = nullptr;
    QVector<QWidget *> m_extra; // what 更多设置 folds away, labels included
    QVector<QFormLayout *> m_extraForms; // the forms of its rows
    QString m_settingsNote;
    QSettings *m_settings = nullptr;
    int m_suggested[8] = {};
    bool m_quiet = false; // set while the program fills the controls
};

} // namespace tuneview

// The parameters travel in signals.
Q_DECLARE_METATYPE(tuning::TuneConfig)
