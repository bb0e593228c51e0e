// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The touch module's own decision on the frames the window stores: each
// frame replayed as it arrives, from the module's power-on state at Start or
// at a load, TouchResult kept per frame with its changes. New parameters
// replay the whole stored capture again in pieces, so the window repaints
// meanwhile; frames that arrive during it wait their turn. Figures come from
// the tuning library over the last seconds or over everything stored.

#include "common/result.h"
#include "tuning/figures.h"
#include "moduleturns.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace tuneview {

// A change of TouchResult: after this frame (numbered from 1, as the log
// numbers it) TouchResult is result.
struct TouchChange {
    qint64 frame = 0;
    QString time; // the frame's time stamp, empty when the capture has none
    uint8_t result = 0;
};

class LiveDecision : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kNoTime = tuning::Analyser::kNoTime;
    // Frames replayed in one piece of a retune: a few milliseconds.
    static constexpr qint64 kPieceFrames = 20000;
    // Scratch the whole figures may take at once, per frame of the capture:
    // about 1% of what the window's containers hold a frame, where the
    // library alone takes up to half a gigabyte to be quicker.
    static constexpr qint64 kFiguresScratchPerFrame = 8;

    explicit LiveDecision(QObject *parent = nullptr);
    ~LiveDecision() override;

    // The window's series (per channel key, every value since Reset): the
    // values of the frames given are read there, not kept a second time.
    // A frame is given after its values were appended there; where the
    // series do not hold it as the last values (frames of mixed counts
    // since Reset), the decision keeps its frames' values itself. The map
    // and its lists must outlive the decision's use of them: start() (the
    // window's Reset) before the series are emptied.
    void readSeries(const QMap<int, QList<quint16>> *series) { m_series = series; }

    // Forgets every frame and starts the module from power-on with config:
    // at Start and before a load. Fails with a reason when it does not start.
    Result<QString> start(const tuning::TuneConfig &config);
    // One frame of count values with its time stamp in milliseconds
    // (timestamp::stampMs) or kNoTime. The capture's first frame sets how
    // many values its frames hold; a frame of another count, or of none, is
    // not stored (false). Frames are stored whether or not they fit config(), so new
    // parameters that fit them can replay them (see fits()).
    bool addFrameOfCount(const uint16_t *values, int count, qint64 timeMs = kNoTime);
    // A frame of config().valuesPerFrame() values.
    void addFrameAtMs(const uint16_t *values, qint64 timeMs = kNoTime);
    // The same with the stamp as the window writes it ("" when none).
    void addFrameAtStamp(const uint16_t *values, const QString &time);
    // Each frame's time stamp (timestamp::stampMs) when every frame has
    // one, else none.
    const std::vector<qint64> &times() const { return *m_times; }
    // The same, shared rather than copied: they never change, later frames'
    // stamps go into a vector of the decision's own.
    std::shared_ptr<const std::vector<qint64>> sharedTimes() const { return m_times; }

    // Replays the whole stored capture with config, piece by piece from the
    // event loop (see step); restarted() now, retuned() when done. When the
    // stored frames do not fit config, the earlier results are dropped all
    // the same (restarted()), nothing is decided, and it fails with the reason.
    Result<QString> retune(const tuning::TuneConfig &config);
    // Replays up to budget waiting frames; true when none waits.
    bool step(qint64 budget);
    bool waiting() const { return fits() && m_decided < frames(); }
    // The stored frames hold the values config() needs (or none is stored).
    bool fits() const { return frames() == 0 || m_values.channels() == m_config.valuesPerFrame(); }
    // Why the stored frames do not fit config(); none when they do.
    std::optional<QString> fitReason() const;

    const tuning::TuneConfig &config() const { return m_config; }
    qint64 frames() const { return m_values.frames(); }
    // Frames replayed with config(): results() and changes() cover them.
    qint64 decided() const { return m_decided; }
    const std::vector<uint8_t> &results() const { return m_results; }
    const std::vector<TouchChange> &changes() const { return m_changes; }
    uint8_t current() const { return m_last; }
    const tuning::ValueStore &values() const { return m_values; }
    bool stamped() const { return m_stamped && frames() > 0; }

    // The capture's name (its file, or the port) the whole figures carry.
    void setName(const QString &name) { m_name = name; }
    const QString &name() const { return m_name; }
    // Frames a second where the capture has no time stamps, and where that
    // comes from (the 帧率 field, the count while capturing); the figures
    // say so.
    void setRate(double framesPerSecond, tuning::TruthOptions::RateFrom from)
    {
        m_rate = framesPerSecond;
        m_rateFrom = from;
    }
    // The touches the engineer names (marked or loaded), which the figures
    // rest on; empty for the touches the values show.
    void setTouchList(const tuning::TouchList &list) { m_touchList = list; }
    const tuning::TouchList &touchList() const { return m_touchList; }
    // Figures over the decided frames of the last seconds; the module is
    // left alone, so this may run while capturing. No suggestion.
    Result<QString> recentFigures(double seconds, tuning::Analysis *a) const;
    // Figures over every stored frame with the checked suggestion (after
    // Stop or a load, once nothing waits). Runs the module: a frame added
    // afterwards replays the capture again from power-on first.
    Result<QString> wholeFigures(tuning::Analysis *a);
    // The same on a worker thread, as a million frames take seconds:
    // wholeFiguresDone() when ready, unless a start or a retune came first
    // (a retune's retuned() follows instead). The module is the worker's
    // till then: frames, restarts and retunes asked for meanwhile wait.
    void startWholeFigures();
    bool figuresRunning() const { return m_worker != nullptr; }
    // The figures wholeFiguresDone() announced, moved out.
    tuning::Analysis takeWholeFigures() { return std::move(*m_whole); }

signals:
    // results() and changes() were emptied: a new replay begins.
    void restarted();
    // A retune caught up with every stored frame.
    void retuned();
    // A retune piece ended: decided() of frames() replayed.
    void progress(qint64 decided, qint64 frames);
    // startWholeFigures ended: whole() holds the figures when ok.
    void wholeFiguresDone(bool ok, const QString &error);

private:
    void storeValues(const uint16_t *values);
    bool viewSeries(const uint16_t *values);
    void decide(qint64 count);
    Result<QString> restartModule();
    void runPiece();
    tuning::AnalysisOptions options(bool suggest) const;
    void takeWhole(qint64 n, tuning::Analysis *a);
    void workerDone(std::shared_ptr<tuning::Analysis> a, const Result<QString> &done, quint64 ticket);

    tuning::TuneConfig m_config;
    tuning::Replayer m_replayer;
    tuning::ValueStore m_values; // a view of m_series where it can
    const QMap<int, QList<quint16>> *m_series = nullptr;
    std::shared_ptr<std::vector<qint64>> m_times = std::make_shared<std::vector<qint64>>();
    bool m_stamped = true;
    std::vector<uint8_t> m_results;
    std::vector<uint8_t> m_triggered; // the decision's trigger word of each frame
    std::vector<TouchChange> m_changes;
    std::vector<uint16_t> m_frame;
    qint64 m_decided = 0;
    uint8_t m_last = 0;
    double m_rate = 50;
    tuning::TruthOptions::RateFrom m_rateFrom = tuning::TruthOptions::Assumed;
    QString m_name;
    tuning::TouchList m_touchList;
    QTimer m_pieces;
    QThread *m_worker = nullptr;
    bool m_wholeAgain = false;
    ModuleTurns m_turns;
    std::shared_ptr<tuning::Analysis> m_whole;
};

} // namespace tuneview
