// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tuning in the window: the touch module's own decision on the frames the
// window stores, live and after a load, with the key view, the lamps, the
// tuning panel, the figures and the event list around it. The window hands
// it its plot, plot area and log pane, and forwards Start, Stop, Reset, each
// frame and a load's end; everything else happens here.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>
#include <vector>

class QCheckBox;
class QDateTime;
class QCustomPlot;
class QLabel;
class QLayout;
class QMainWindow;
class QTabWidget;
class QTimer;
class QWidget;
class LogPane;

namespace tuning {
struct Analysis;
struct TuneConfig;
}

namespace tuneview {
class EventList;
class FiguresTable;
class FiguresVerdict;
class LimitsView;
class KeyLamps;
class KeyView;
class LiveDecision;
class LiveFigures;
class SpectrumView;
class TuningPanel;
class TouchMarks;
} // namespace tuneview

class TuningWiring : public QObject
{
    Q_OBJECT
public:
    // Repaint tick of the lamps and the events, and the key view's (its
    // curves and lanes): 25 redraws a second, as many as today's view
    // manages at the fastest line rate (its 33 ms tick gives 25 to 29 there),
    // within the GUI thread's share on a busy machine. A key view that
    // follows the newest frame adds only the frames that came since the
    // last tick;
    // one that shows older frames draws the whole store, at most every
    // kWholeRedrawMs while frames arrive.
    static constexpr int kTickMs = 100;
    static constexpr int kKeyTickMs = 40;
    static constexpr int kWholeRedrawMs = 250;
    // A clicked event is shown this long either side, at least this many
    // frames.
    static constexpr double kEventZoomSeconds = 0.5;
    static constexpr int kEventZoomFrames = 5;
    static constexpr double kMinLiveFrames = 20; // the live key view spans at least these

    // plain is today's plot in plotArea; the key view goes beside it there,
    // with the view switch and the lamps above, and the side panel at the end
    // of sideArea.
    TuningWiring(QMainWindow *window, QCustomPlot *plain, QLayout *plotArea, QLayout *sideArea, LogPane *log);
    ~TuningWiring() override;

    // The window's acquisition and store: Start (after its Reset), Stop,
    // Reset (also before a load), a stored frame, a load's end.
    // source is the port; until it is saved (captureSaved) a live capture
    // is named in the report picture as liveCaptureName of its start, a
    // loaded one by its file.
    void start(const QString &source);
    void captureSaved(const QString &file);
    // "live capture 2026-03-05 14:07:09".
    static QString liveCaptureName(const QDateTime &start);
    void stop();
    void reset();
    void addFrame(const QByteArray &frame, const QString &text, int firstChannel);
    void loadBegins(const QString &source);
    // Every line of a plain load read: the whole capture's figures begin,
    // while the window puts the log and curves on screen; loadFinished
    // then draws the key view, and the figures are shown after it.
    void loadLinesRead();
    void loadFinished();
    // The window's series, where the decision, the figures and the key view
    // read the values of the frames instead of keeping a copy: addFrame
    // comes after a frame's values are in them, and reset() before they
    // are emptied.
    void readSeries(const QMap<int, QList<quint16>> *series);

    // The channel boxes of channels first on show and hide them in the key
    // view too; Fit: true when the key view took it.
    void followChannelBoxes(const QVector<QCheckBox *> &boxes, int first);
    void setChannelVisible(int channel, bool visible);
    bool fit();
    // The key view instead of today's plot.
    void showKeyView(bool on);
    bool keyViewShown() const;

    // Moves both plots to frame (from 1) and selects its log line.
    void goToFrame(qint64 frame);

    tuneview::LiveDecision *decision() const { return m_decision; }
    tuneview::KeyView *keyView() const { return m_keyView; }
    tuneview::TuningPanel *panel() const { return m_panel; }
    tuneview::TouchMarks *marks() const { return m_marks; }
    // NAME.touches.csv beside the capture NAME.txt.
    static QString touchFileOf(const QString &capture);
    // The figures the table shows.
    const tuning::Analysis &figures() const;
    // Reads a limits file into the figures tab (as 读取限值 does); the note.
    QString loadLimits(const QString &path);
    tuneview::LimitsView *limitsView() const { return m_limits; }

private:
    QWidget *buildBar();
    QWidget *buildSide();
    QWidget *buildButtons();
    void tick();
    void keyTick();
    void redrawKeys();
    bool followsNewest() const;
    void retune();
    void showFigures(bool whole);
    void saveReport();
    void note(const QString &text);
    QWidget *buildFigures();
    void applyRate();
    double liveWidth() const;
    void applyConfig(const tuning::TuneConfig &config);
    void sayStoredParameters();
    QWidget *buildTouchButtons();
    void touchesChanged();
    void showNamedTouches(const tuning::Analysis &a);
    void saveTouches();
    void loadTouches();
    void readTouchFile(const QString &path, bool quietIfMissing);

    QMainWindow *m_window;
    QCustomPlot *m_plain;
    LogPane *m_log;
    tuneview::LiveDecision *m_decision;
    tuneview::LiveFigures *m_figures;
    tuneview::KeyView *m_keyView;
    tuneview::KeyLamps *m_lamps = nullptr;
    tuneview::TuningPanel *m_panel = nullptr;
    tuneview::FiguresTable *m_table = nullptr;
    tuneview::FiguresVerdict *m_verdict = nullptr;
    tuneview::LimitsView *m_limits = nullptr;
    qint64 m_captureStartMs = 0;  // monotonic clock at Start
    qint64 m_captureStartFrame = 0;
    double m_measuredRate = 0;    // frames a second counted while capturing, 0 when not
    tuneview::EventList *m_events = nullptr;
    tuneview::TouchMarks *m_marks = nullptr;
    QLabel *m_touchNote = nullptr; // what the touch list is and where it comes from
    tuneview::SpectrumView *m_spectrum = nullptr;
    QLabel *m_note = nullptr;
    QWidget *m_side = nullptr;
    QCheckBox *m_switch = nullptr;
    QTimer *m_tick;
    QTimer *m_keyTick;
    std::vector<uint16_t> m_values;
    bool m_capturing = false;
    bool m_whole = false;      // the figures shown are the whole capture's
    QString m_loadingSource;
    bool m_fits = true;        // the capture's frames all hold one count of values
    bool m_keysDirty = false;  // the key view's curves lag behind the store
    bool m_holdFigures = false; // between loadLinesRead and loadFinished
    std::optional<bool> m_heldFigures;
    qint64 m_lastRedraw = 0;   // ms of the monotonic clock
    qint64 m_shown = 0;
    qint64 m_lastDecided = 0;        // frames the key view's curves hold
};
