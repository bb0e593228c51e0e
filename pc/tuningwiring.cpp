// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuningwiring.h"

#include "tuneview/decisionlanes.h"
#include "core/frame.h"
#include "display/frameticker.h"
#include "report/clockticker.h"
#include "tuneview/eventlist.h"
#include "tuneview/figurestable.h"
#include "tuneview/figuresverdict.h"
#include "tuneview/keylamps.h"
#include "tuneview/keyview.h"
#include "tuneview/livedecision.h"
#include "tuneview/limitsview.h"
#include "tuneview/livefigures.h"
#include "tuneview/spectrumview.h"
#include "display/logpane.h"
#include "display/retexts.h"
#include "core/platform.h"
#include "core/stamp.h"
#include "tuningexport.h"
#include "tuneview/tuningpanel.h"
#include "tuneview/touchmarks.h"
#include "core/savefile.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <utility>

using namespace tuneview;

namespace {

// The dock's texts, in one place: each tooltip names its control in Chinese
// and English on one line, then says what it does.
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(TuningWiring)
public:
    static QString KeyView() { return tr("按键视图"); }
    static QString KeyViewTip() { return tr("按键视图 Key view: each key's values minus their reference on one axis, with "
            "the reference and trigger levels and the frames the module reports; opens "
            "the tuning panel"); }
    static QString Parameters() { return tr("参数"); }
    static QString ParametersTip() { return tr("参数 Parameters: the module's; a change replays the whole capture with them"); }
    static QString Figures() { return tr("数据"); }
    static QString FiguresTip() { return tr("数据 Figures: baseline, noise, signal, SNR and margins per key, of the last "
            "10 s while capturing, of the whole capture after Stop or a load"); }
    static QString Spectrum() { return tr("频谱"); }
    static QString SpectrumTip() { return tr("频谱 Spectrum: each key's noise spectrum with its peaks and the mains hum "
            "they are, of the last 10 s while capturing, of the whole capture after "
            "Stop or a load"); }
    static QString Events() { return tr("事件"); }
    static QString EventsTip() { return tr("事件 Events: a row per change of TouchResult; click one to go to its frame"); }
    static QString Copy() { return tr("复制配置"); }
    static QString CopyTip() { return tr("复制配置 Copy configuration: the module's #define lines for these parameters to "
            "the clipboard"); }
    static QString Save() { return tr("保存配置"); }
    static QString SaveTip() { return tr("保存配置 Save configuration: the module's #define lines for these parameters as "
            "a header file"); }
    static QString SaveEvents() { return tr("保存事件"); }
    static QString SaveEventsTip() { return tr("保存事件 Save events: the event list as CSV (frame,time,touch_result)"); }
    static QString Report() { return tr("保存报告图"); }
    static QString ReportTip() { return tr("保存报告图 Save report: the whole capture's tuning report as PNG or PDF, as "
            "palvitra-cli report draws it (after Stop or a load)"); }
    static QString ReportWaits() { return tr("报告图需要整段数据的结果：请先停止采集，等回放和统计完成"); }
    static QString MixedCounts() { return tr("帧的数值个数不一致 (%1, 之前为 %2)：不做判定"); }
    static QString SaveTouches() { return tr("保存触摸"); }
    static QString SaveTouchesTip() { return tr("保存触摸 Save touches: the touches marked (hold a key's digit 1-8, or the "
            "mouse on its lamp, while capturing) as NAME.touches.csv beside the saved capture NAME.txt"); }
    static QString LoadTouches() { return tr("载入触摸"); }
    static QString LoadTouchesTip() { return tr("载入触摸 Load touches: a touch list (key,start,end) for the capture "
            "shown; the figures rest on it"); }
    static QString ClearTouches() { return tr("清除触摸"); }
    static QString ClearTouchesTip() { return tr("清除触摸 Clear touches: forget the touch list; the touches the values "
            "show count"); }
    static QString TouchCount() { return tr("触摸列表：%1 个触摸，%2 个按键未触摸"); }
    static QString TouchFrom() { return tr("触摸列表：%1 个触摸，来自 %2"); }
    static QString TouchUnread() { return tr("无法读取 %1：%2"); }
    static QString TouchRefused() { return tr("触摸列表 %1 未采用：%2"); }
    static QString TouchSaved() { return tr("触摸列表已保存：%1"); }
    static QString TouchNotSaved() { return tr("触摸列表未保存：%1"); }
    static inline const QString kLiveCapture = QStringLiteral("live capture ");
};

// Its texts follow the window's language.
QPushButton *button(const QString &name, QString (*text)(), QString (*tip)())
{
    auto *b = new QPushButton;
    b->setObjectName(name);
    retexts::follow(b, [b, text, tip] {
        b->setText(text());
        b->setToolTip(tip());
    });
    return b;
}

// The settings the panel remembers its parameters in, for the window's life.
QSettings *panelSettings(QObject *owner)
{
    QSettings *s = platform::userSettings().release();
    s->setParent(owner);
    return s;
}

} // namespace

TuningWiring::TuningWiring(QMainWindow *window, QCustomPlot *plain, QLayout *plotArea, QLayout *sideArea, LogPane *log)
    : QObject(window)
    , m_window(window)
    , m_plain(plain)
    , m_log(log)
    , m_decision(new LiveDecision(this))
    , m_figures(new LiveFigures(m_decision, this))
    , m_keyView(new KeyView)
    , m_tick(new QTimer(this))
    , m_keyTick(new QTimer(this))
{
    m_marks = new TouchMarks(this);
    m_keyView->hide();
    m_keyView->setFrameTicker(QSharedPointer<QCPAxisTicker>(new FrameTicker));
    plotArea->addWidget(m_keyView);
    if (auto *column = qobject_cast<QBoxLayout *>(plotArea))
        column->insertWidget(0, buildBar());
    // Beside the channel column, not beside the window's controls: the
    // window keeps fitting a 1280 x 800 screen.
    m_side = buildSide();
    m_side->hide();
    sideArea->addWidget(m_side);

    m_panel->setSettings(panelSettings(this));
    sayStoredParameters();
    m_events->setDecision(m_decision);
    connect(m_panel, &TuningPanel::changed, this, &TuningWiring::retune);
    connect(m_panel, &TuningPanel::message, this, &TuningWiring::note);
    connect(m_decision, &LiveDecision::restarted, m_keyView->lanes(), &DecisionLanes::clearSpans);
    connect(m_figures, &LiveFigures::figures, this, &TuningWiring::showFigures);
    connect(m_figures, &LiveFigures::failed, this, &TuningWiring::note);
    connect(m_events, &EventList::frameClicked, this, &TuningWiring::goToFrame);
    connect(m_panel, &TuningPanel::rateChanged, this, &TuningWiring::applyRate);
    connect(m_panel, &TuningPanel::limitsFileChosen, this, [this](const QString &path) { note(loadLimits(path)); });
    m_marks->setClock([this] { return platform::tickCount() - m_captureStartMs; });
    m_marks->setFrameClock([this] { return m_decision->frames(); });
    connect(m_marks, &TouchMarks::changed, this, &TuningWiring::touchesChanged);
    connect(m_lamps, &KeyLamps::held, m_marks, &TouchMarks::begin);
    connect(m_lamps, &KeyLamps::released, m_marks, &TouchMarks::end);
    connect(m_tick, &QTimer::timeout, this, &TuningWiring::tick);
    m_tick->start(kTickMs);
    connect(m_keyTick, &QTimer::timeout, this, &TuningWiring::keyTick);
    // To the millisecond: a coarse timer's ticks may come a little late
    // each, and the live key view then redraws less than 25 times a second.
    m_keyTick->setTimerType(Qt::PreciseTimer);
    m_keyTick->start(kKeyTickMs);
    reset();
}

TuningWiring::~TuningWiring() = default;

// Stored parameters that were not valid values and took the module's
// defaults, said once in the window's status line.
void TuningWiring::sayStoredParameters()
{
    if (m_panel->settingsNote().isEmpty())
        return;
    if (auto *status = m_window->findChild<QLabel *>(QStringLiteral("labelStatus")))
        status->setText(m_panel->settingsNote());
}

// Above the plot: the view switch, and the lamps in the key view. Today's
// controls stay as they are, and so does the window's width.
QWidget *TuningWiring::buildBar()
{
    auto *bar = new QWidget;
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 0);
    m_switch = new QCheckBox;
    m_switch->setObjectName(QStringLiteral("checkBoxKeyView"));
    retexts::follow(m_switch, [box = m_switch] {
        box->setText(Text::KeyView());
        box->setToolTip(Text::KeyViewTip());
    });
    connect(m_switch, &QCheckBox::toggled, this, &TuningWiring::showKeyView);
    row->addWidget(m_switch);
    m_lamps = new KeyLamps;
    m_lamps->hide();
    row->addWidget(m_lamps);
    row->addStretch();
    return bar;
}

// A note over the tabs of the panel, the figures and the events,
// with the buttons that take things out of the window below.
QWidget *TuningWiring::buildSide()
{
    auto *side = new QWidget;
    side->setObjectName(QStringLiteral("widgetTuning"));
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(4, 0, 0, 0);
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("labelTuningNote"));
    m_note->setWordWrap(true);
    m_note->hide();
    column->addWidget(m_note);

    auto *tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("tabTuning"));
    m_panel = new TuningPanel;
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_panel);
    tabs->addTab(scroll, QString());
    tabs->addTab(buildFigures(), QString());
    m_spectrum = new SpectrumView;
    tabs->addTab(m_spectrum, QString());
    m_events = new EventList;
    tabs->addTab(m_events, QString());
    retexts::follow(tabs, [tabs] {
        tabs->setTabText(0, Text::Parameters());
        tabs->setTabToolTip(0, Text::ParametersTip());
        tabs->setTabText(1, Text::Figures());
        tabs->setTabToolTip(1, Text::FiguresTip());
        tabs->setTabText(2, Text::Spectrum());
        tabs->setTabToolTip(2, Text::SpectrumTip());
        tabs->setTabText(3, Text::Events());
        tabs->setTabToolTip(3, Text::EventsTip());
    });
    column->addWidget(tabs, 1);
    column->addWidget(buildButtons());
    column->addWidget(buildTouchButtons());
    // Room for the figures' nine columns without a scroll bar.
    side->setFixedWidth(330);
    return side;
}

// The verdict over the figures table, the split movable.
QWidget *TuningWiring::buildFigures()
{
    auto *split = new QSplitter(Qt::Vertical);
    m_verdict = new FiguresVerdict;
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_verdict);
    split->addWidget(scroll);
    m_table = new FiguresTable;
    split->addWidget(m_table);
    // Shown once a limits file is read.
    m_limits = new LimitsView;
    split->addWidget(m_limits);
    split->setSizes({1000, 1000, 1000});
    return split;
}

QWidget *TuningWiring::buildButtons()
{
    auto *row = new QWidget;
    auto *grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    QPushButton *copy = button(QStringLiteral("pushCopyConfig"), Text::Copy, Text::CopyTip);
    QPushButton *save = button(QStringLiteral("pushSaveConfig"), Text::Save, Text::SaveTip);
    QPushButton *events = button(QStringLiteral("pushSaveEvents"), Text::SaveEvents, Text::SaveEventsTip);
    grid->addWidget(copy, 0, 0);
    grid->addWidget(save, 0, 1);
    QPushButton *report = button(QStringLiteral("pushSaveReport"), Text::Report, Text::ReportTip);
    grid->addWidget(events, 1, 0);
    grid->addWidget(report, 1, 1);
    connect(copy, &QPushButton::clicked, this, [this] { tuningexport::copyConfig(m_panel->config()); });
    connect(save, &QPushButton::clicked, this, [this] {
        const QString proposed = tuningexport::proposedConfigName(m_decision->name());
        note(tuningexport::saveConfig(m_window, m_panel->config(), proposed).note());
    });
    connect(events, &QPushButton::clicked, this,
            [this] { note(tuningexport::saveEvents(m_window, *m_events).note()); });
    connect(report, &QPushButton::clicked, this, &TuningWiring::saveReport);
    return row;
}

void TuningWiring::saveReport()
{
    if (!m_whole || m_capturing || m_decision->waiting() || m_decision->figuresRunning())
        note(Text::ReportWaits());
    else
        note(tuningexport::saveReport(m_window, m_figures->analysis().name, m_figures->analysis(), m_limits->reportLines())
                 .note());
}

QString TuningWiring::liveCaptureName(const QDateTime &start)
{
    return Text::kLiveCapture + start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void TuningWiring::captureSaved(const QString &file)
{
    m_decision->setName(file);
    m_figures->setName(file);
}

void TuningWiring::start(const QString &source)
{
    Q_UNUSED(source)
    m_keyView->setFrameTicker(QSharedPointer<QCPAxisTicker>(new FrameTicker));
    // Thirty redraws a second while frames arrive: lines drawn without
    // smoothing, as today's view draws them.
    m_keyView->plot()->setNotAntialiasedElements(QCP::aeAll);
    m_decision->setName(liveCaptureName(QDateTime::currentDateTime()));
    m_captureStartMs = platform::tickCount();
    m_captureStartFrame = m_decision->frames();
    m_capturing = true;
    m_marks->clear();
    m_marks->setKeys(m_panel->config().keys);
    m_marks->setMarking(true);
    m_figures->setCapturing(true);
}

void TuningWiring::stop()
{
    m_keyView->plot()->setNotAntialiasedElements(QCP::aeNone);
    const double seconds = (platform::tickCount() - m_captureStartMs) / 1000.0;
    if (m_capturing && seconds > 0)
        m_measuredRate = (m_decision->frames() - m_captureStartFrame) / seconds;
    m_marks->setMarking(false);
    applyRate();
    m_capturing = false;
    m_lamps->setResult(0);
    m_figures->setCapturing(false);
    m_keysDirty = true;
    redrawKeys();
}

void TuningWiring::reset()
{
    m_measuredRate = 0;
    applyConfig(m_panel->config());
    // Success has no reason: the note is cleared.
    note(m_decision->start(m_panel->config()).reason());
    m_figures->forgetValues();
    m_fits = true;
    m_whole = false;
    m_panel->clearSuggestions();
    m_spectrum->clear();
    m_lamps->setResult(0);
    m_keysDirty = true;
    if (keyViewShown())
        redrawKeys();
}

void TuningWiring::addFrame(const QByteArray &frame, const QString &text, int firstChannel)
{
    if (firstChannel != 0 || !m_fits)
        return;
    const int count = frame::channelCount(frame);
    m_values.resize(size_t(qMax(0, count)));
    // A frame without values (a short or malformed one) cannot be decided,
    // and leaving it out would number the decision's frames apart from the
    // log's: the capture goes undecided, as one of mixed counts.
    for (int k = 0; k < count; ++k)
        m_values[size_t(k)] = frame::value(frame, k);
    const bool first = m_decision->frames() == 0;
    const qint64 stampMs = timestamp::lineStampMs(text.constData(), text.size());
    const qint64 ms = stampMs < 0 ? LiveDecision::kNoTime : stampMs;
    if (!m_decision->addFrameOfCount(m_values.data(), count, ms)) {
        // Frames of different counts in one capture: no decision for it.
        m_fits = false;
        note(Text::MixedCounts().arg(qMax(0, count)).arg(m_decision->values().channels()));
        return;
    }
    // Kept even when they do not fit the panel: new parameters that fit them
    // decide them.
    if (first)
        note(m_decision->fitReason().value_or(QString()));
    m_keysDirty = true;
}

void TuningWiring::readSeries(const QMap<int, QList<quint16>> *series)
{
    m_decision->readSeries(series);
}

void TuningWiring::loadBegins(const QString &source)
{
    // A file brings no count of its own: its rate is its stamps, the 帧率
    // field or an assumption.
    m_measuredRate = 0;
    applyRate();
    // Named only once the load is done: a failed load leaves the report of
    // what is shown under its own name.
    m_loadingSource = source;
    // NAME.touches.csv beside NAME.txt names the capture's touches.
    m_marks->clear();
    readTouchFile(touchFileOf(source), true);
}

void TuningWiring::loadLinesRead()
{
    m_decision->setName(m_loadingSource);
    m_holdFigures = true;
    m_figures->setCapturing(false);
}

void TuningWiring::loadFinished()
{
    // A stamped capture's frames along the key view in clock time.
    const std::vector<qint64> &times = m_decision->times();
    if (!times.empty() && qint64(times.size()) == m_decision->frames())
        m_keyView->setFrameTicker(QSharedPointer<QCPAxisTicker>(new report::ClockTicker(m_decision->sharedTimes())));
    else
        m_keyView->setFrameTicker(QSharedPointer<QCPAxisTicker>(new FrameTicker));
    m_keysDirty = true;
    if (keyViewShown()) {
        redrawKeys();
        m_keyView->fit();
    }
    m_holdFigures = false;
    if (const std::optional<bool> whole = std::exchange(m_heldFigures, std::nullopt))
        showFigures(*whole);
}

void TuningWiring::followChannelBoxes(const QVector<QCheckBox *> &boxes, int first)
{
    for (int i = 0; i < boxes.size(); ++i) {
        QCheckBox *box = boxes[i];
        connect(box, &QCheckBox::toggled, this, [this, box, channel = first + i] {
            setChannelVisible(channel, box->isChecked());
        });
    }
}

void TuningWiring::setChannelVisible(int channel, bool visible)
{
    m_keyView->setChannelVisible(channel, visible);
}

bool TuningWiring::fit()
{
    if (!keyViewShown())
        return false;
    redrawKeys();
    m_keyView->fit();
    return true;
}

void TuningWiring::showKeyView(bool on)
{
    m_switch->setChecked(on);
    m_plain->setVisible(!on);
    if (!on)
        m_plain->replot(QCustomPlot::rpQueuedReplot);
    m_keyView->setVisible(on);
    m_side->setVisible(on);
    m_lamps->setVisible(on);
    if (on) {
        redrawKeys();
        if (!m_capturing)
            m_keyView->fit();
    }
}

bool TuningWiring::keyViewShown() const
{
    return m_switch->isChecked();
}

void TuningWiring::goToFrame(qint64 frame)
{
    // About half a second either side, whatever the zoom was, so the event
    // is seen up close in a capture of any length.
    const double spf = m_figures->analysis().frames > 0 ? m_figures->analysis().truth.secondsPerFrame : 0.02;
    const double half = std::max<double>(kEventZoomFrames, std::ceil(kEventZoomSeconds / spf));
    const QCPRange range(double(frame) - half, double(frame) + half);
    m_plain->xAxis->setRange(range);
    m_plain->replot(QCustomPlot::rpQueuedReplot);
    if (QCPAxisRect *rect = m_keyView->keyRect(0)) {
        rect->axis(QCPAxis::atBottom)->setRange(range);
        m_keyView->plot()->replot(QCustomPlot::rpQueuedReplot);
    }
    m_log->selectLine(int(frame));
}

// What the decision found since the last tick onto the lamps and the
// events.
void TuningWiring::tick()
{
    m_events->refresh();
    if (m_capturing)
        m_lamps->setResult(m_decision->current());
}

// The lanes, and the key view's curves while frames arrive.
void TuningWiring::keyTick()
{
    m_keyView->lanes()->update(*m_decision);
    if (!keyViewShown())
        return;
    // While frames arrive the curves' redraw shows the new spans too; a
    // replay of the stored frames alone shows them tick by tick.
    if (m_keysDirty) {
        if (followsNewest() || platform::tickCount() - m_lastRedraw >= kWholeRedrawMs)
            redrawKeys();
    } else if (m_decision->decided() != m_lastDecided) {
        m_keyView->plot()->replot(QCustomPlot::rpQueuedReplot);
    }
    m_lastDecided = m_decision->decided();
}

// While capturing, a view whose frames reach the newest one shown.
bool TuningWiring::followsNewest() const
{
    const QCPAxisRect *rect = m_keyView->keyRect(0);
    return m_capturing && rect && rect->axis(QCPAxis::atBottom)->range().upper >= double(m_shown) - 0.5;
}

void TuningWiring::redrawKeys()
{
    m_lastRedraw = platform::tickCount();
    if (!m_keysDirty || !keyViewShown())
        return;
    m_keysDirty = false;
    QCPAxis *x = m_keyView->keyRect(0) ? m_keyView->keyRect(0)->axis(QCPAxis::atBottom) : nullptr;
    // A view that shows the newest frame keeps showing it, its values
    // fitted, and needs only the frames it shows: a redraw costs the same
    // an hour into a capture as at its start.
    const bool follow = followsNewest();
    m_shown = m_decision->fits() ? m_decision->frames() : 0;
    if (!follow) {
        m_keyView->setData(m_decision->values(), m_shown, false);
    } else {
        const QCPRange shown = m_keyView->follow(m_decision->values(), m_shown, liveWidth());
        m_keyView->fit(false);
        x->setRange(shown);
    }
    m_keyView->plot()->replot(QCustomPlot::rpQueuedReplot);
}

// Frames the live key view spans: 显示时长 at the rate the frames come (the
// 帧率 field where given, else the count since Start), at least a few
// frames.
double TuningWiring::liveWidth() const
{
    const double seconds = (platform::tickCount() - m_captureStartMs) / 1000.0;
    const qint64 counted = m_decision->frames() - m_captureStartFrame;
    double rate = 50;
    if (m_panel->rate() > 0)
        rate = m_panel->rate();
    else if (seconds >= 0.2 && counted > 0)
        rate = counted / seconds;
    return std::max(kMinLiveFrames, m_panel->spanSeconds() * rate);
}

// New parameters: the levels at once, the lanes, events and figures as the
// replay of the whole store goes on. Parameters the stored frames do not fit
// drop the earlier decision and say why; the note always speaks of the
// parameters now in the panel.
void TuningWiring::retune()
{
    const tuning::TuneConfig config = m_panel->config();
    applyConfig(config);
    if (m_decision->frames() == 0 || !m_fits) {
        reset();
        return;
    }
    note(m_decision->retune(config).reason());
    redrawKeys();
}

void TuningWiring::applyConfig(const tuning::TuneConfig &config)
{
    m_keyView->setConfig(config);
    m_lamps->setKeys(config.keys);
    m_keysDirty = true;
}

// The rate for frames without time stamps: the 帧率 field, else the count
// while capturing, else 50 assumed. Whole figures shown are worked out again.
void TuningWiring::applyRate()
{
    if (m_panel->rate() > 0)
        m_decision->setRate(m_panel->rate(), tuning::TruthOptions::Given);
    else if (m_measuredRate > 0)
        m_decision->setRate(m_measuredRate, tuning::TruthOptions::Measured);
    else
        m_decision->setRate(50, tuning::TruthOptions::Assumed);
    if (m_whole && !m_capturing && m_decision->frames() > 0)
        m_figures->setCapturing(false);
}

void TuningWiring::showFigures(bool whole)
{
    if (m_holdFigures) {
        m_heldFigures = whole;
        return;
    }
    m_whole = whole;
    m_table->setFigures(m_figures->analysis(), whole);
    m_verdict->setFigures(m_figures->analysis(), whole);
    m_limits->setFigures(m_figures->analysis(), whole);
    m_spectrum->setSpectra(m_figures->analysis().spectra, whole);
    if (whole) {
        showNamedTouches(m_figures->analysis());
        m_panel->setSuggestions(m_figures->analysis());
        m_events->events()->setFailures(m_figures->analysis());
        std::vector<tuning::SafeRange> safe;
        for (const tuning::KeyStats &ks : m_figures->analysis().keys)
            safe.push_back(ks.safe);
        m_keyView->setSafeRanges(safe);
    } else {
        m_events->events()->clearFailures();
        m_keyView->setSafeRanges({});
    }
}

const tuning::Analysis &TuningWiring::figures() const
{
    return m_figures->analysis();
}

QString TuningWiring::loadLimits(const QString &path)
{
    const QString text = m_limits->loadFile(path);
    if (m_figures->analysis().frames > 0)
        m_limits->setFigures(m_figures->analysis(), m_whole);
    return text;
}

QWidget *TuningWiring::buildTouchButtons()
{
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    QPushButton *save = button(QStringLiteral("pushSaveTouches"), Text::SaveTouches, Text::SaveTouchesTip);
    QPushButton *load = button(QStringLiteral("pushLoadTouches"), Text::LoadTouches, Text::LoadTouchesTip);
    QPushButton *clear = button(QStringLiteral("pushClearTouches"), Text::ClearTouches, Text::ClearTouchesTip);
    grid->addWidget(save, 0, 0);
    grid->addWidget(load, 0, 1);
    grid->addWidget(clear, 0, 2);
    m_touchNote = new QLabel;
    m_touchNote->setObjectName(QStringLiteral("labelTouchList"));
    m_touchNote->setWordWrap(true);
    grid->addWidget(m_touchNote, 1, 0, 1, 3);
    connect(save, &QPushButton::clicked, this, &TuningWiring::saveTouches);
    connect(load, &QPushButton::clicked, this, &TuningWiring::loadTouches);
    connect(clear, &QPushButton::clicked, m_marks, &TouchMarks::clear);
    return box;
}

QString TuningWiring::touchFileOf(const QString &capture)
{
    const QFileInfo info(capture);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".touches.csv");
}

// The list is what the figures rest on: whole figures shown are worked out
// again with it.
void TuningWiring::touchesChanged()
{
    m_decision->setTouchList(m_marks->list());
    const tuning::TouchList &list = m_marks->list();
    m_touchNote->setText(list.empty() ? QString()
                                      : Text::TouchCount()
                                            .arg(list.touches.size())
                                            .arg(std::bitset<8>(list.none).count()));
    if (m_capturing || list.empty())
        m_keyView->setTouchMarks(m_marks->markedFrames());
    if (m_whole && !m_capturing && m_decision->frames() > 0)
        m_figures->setCapturing(false);
}

// The touches the figures take from the engineer's list, in the key view.
void TuningWiring::showNamedTouches(const tuning::Analysis &a)
{
    QVector<QVector<QPair<qint64, qint64>>> marks(int(a.truth.keys.size()));
    for (size_t k = 0; k < a.truth.keys.size(); ++k)
        if (a.truth.keys[k].listed)
            for (const tuning::TouchSpan &s : a.truth.keys[k].spans)
                marks[int(k)].append({s.first, s.last});
    m_keyView->setTouchMarks(marks);
}

void TuningWiring::readTouchFile(const QString &path, bool quietIfMissing)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (!quietIfMissing)
            m_touchNote->setText(Text::TouchUnread().arg(path, f.errorString()));
        return;
    }
    tuning::TouchList list;
    const Result<QString> r = tuning::parseTouchList(f.readAll(), m_panel->config().keys, &list);
    if (!r) {
        m_touchNote->setText(Text::TouchRefused().arg(QFileInfo(path).fileName(), r.reason()));
        return;
    }
    m_marks->setList(list);
    m_touchNote->setText(Text::TouchFrom().arg(list.touches.size()).arg(QFileInfo(path).fileName()));
}

void TuningWiring::saveTouches()
{
    QString path;
    const QString name = m_decision->name();
    if (QFileInfo(name).isFile())
        path = touchFileOf(name);
    else
        path = QFileDialog::getSaveFileName(m_window, Text::SaveTouches(), QStringLiteral("capture.touches.csv"),
                                            QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    const Result<QString> r = savefile::save(path, tuning::touchListText(m_marks->list()));
    m_touchNote->setText(r ? Text::TouchSaved().arg(path) : Text::TouchNotSaved().arg(r.reason()));
}

void TuningWiring::loadTouches()
{
    const QString path = QFileDialog::getOpenFileName(m_window, Text::LoadTouches(), touchFileOf(m_decision->name()),
                                                      QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty())
        readTouchFile(path, false);
}

void TuningWiring::note(const QString &text)
{
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}
