// SPDX-License-Identifier: GPL-3.0-or-later
#include "livedecision.h"

#include "livefigures.h"

#include "core/stamp.h"
#include "tuning/atonce.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace tuneview {

namespace {

// Frames first to last (from 0, last excluded) of one store appended to another.
void copyFrames(const tuning::ValueStore &from, qint64 first, qint64 last, tuning::ValueStore *to)
{
    // The reset drops whatever the target held, so it ends with just last - first frames, numbered
    // from 0 again.
    to->reset(from.channels());
    std::vector<uint16_t> v(size_t(from.channels()));
    for (qint64 i = first; i < last; ++i) {
        from.frame(i, v.data());
        to->append(v.data());
    }
}

} // namespace

LiveDecision::LiveDecision(QObject *parent) : QObject(parent)
{
    // A zero interval fires once per pass of the event loop, so pending paints and input get their
    // turn between two pieces.
    m_pieces.setInterval(0);
    connect(&m_pieces, &QTimer::timeout, this, &LiveDecision::runPiece);
    m_whole = std::make_shared<tuning::Analysis>();
}

LiveDecision::~LiveDecision()
{
    // The worker's function uses this object to post its result, so the thread has to end before
    // the members go.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

Result<QString> LiveDecision::start(const tuning::TuneConfig &config)
{
    m_values.reset(config.valuesPerFrame());
    m_times = std::make_shared<std::vector<qint64>>();
    m_stamped = true;
    m_config = config;
    m_turns.newReplay();
    return restartModule();
}

Result<QString> LiveDecision::restartModule()
{
    m_pieces.stop();
    m_results.clear();
    m_triggered.clear();
    m_changes.clear();
    m_decided = 0;
    m_last = 0;
    m_frame.assign(size_t(m_config.valuesPerFrame()), 0);
    emit restarted();
    if (!m_turns.replayStarts(m_worker != nullptr))
        return Result<QString>::success();
    return m_replayer.start(m_config);
}

bool LiveDecision::addFrameOfCount(const uint16_t *values, int count, qint64 timeMs)
{
    if (count <= 0)
        return false;
    if (frames() == 0 && count != m_values.channels())
        m_values.reset(count);
    if (count != m_values.channels())
        return false;
    addFrameAtMs(values, timeMs);
    return true;
}

std::optional<QString> LiveDecision::fitReason() const
{
    if (fits())
        return std::nullopt;
    return tuning::frameFitReason(m_config, m_values.channels());
}

// The frame's values: in the window's series where they lie there as the
// last values of every channel, else a copy of them.
void LiveDecision::storeValues(const uint16_t *values)
{
    if (m_series && (frames() == 0 || m_values.viewing()) && viewSeries(values))
        return;
    m_values.append(values);
}

bool LiveDecision::viewSeries(const uint16_t *values)
{
    const int channels = m_values.channels();
    if (channels <= 0)
        return false;
    if (m_values.viewing()) {
        // The frame's values are the last of every channel's list, right
        // after the frame before's.
        const qint64 at = m_values.viewFirst() + frames();
        for (int c = 0; c < channels; ++c) {
            const QList<quint16> *list = m_values.viewedList(c);
            if (list->size() - 1 != at || list->at(int(at)) != values[c])
                return false;
        }
        m_values.viewMore(frames() + 1);
        return true;
    }
    // The first frame: the lists of its channels all end with it.
    std::vector<const QList<quint16> *> lists;
    lists.reserve(size_t(channels));
    for (int c = 0; c < channels; ++c) {
        const auto found = m_series->constFind(c);
        if (found == m_series->constEnd() || found->isEmpty() || found->last() != values[c]
            || (c > 0 && found->size() != lists[0]->size()))
            return false;
        lists.push_back(&found.value());
    }
    m_values.view(lists, lists[0]->size() - 1, 1);
    return true;
}

void LiveDecision::addFrameAtMs(const uint16_t *values, qint64 timeMs)
{
    storeValues(values);
    if (m_stamped && timeMs != kNoTime) {
        // Stamps handed out (sharedTimes) stay as they were.
        if (m_times.use_count() > 1)
            m_times = std::make_shared<std::vector<qint64>>(*m_times);
        m_times->push_back(timeMs);
    } else if (m_stamped) {
        m_stamped = false;
        m_times = std::make_shared<std::vector<qint64>>();
    }
    if (m_worker || !fits())
        return;
    if (!m_turns.replayIntact()) {
        (void)retune(m_config);
    } else if (!m_pieces.isActive()) {
        decide(1);
    }
}

void LiveDecision::addFrameAtStamp(const uint16_t *values, const QString &time)
{
    addFrameAtMs(values, time.isEmpty() ? kNoTime : timestamp::stampMs(time));
}

Result<QString> LiveDecision::retune(const tuning::TuneConfig &config)
{
    m_config = config;
    m_turns.newReplay();
    if (auto restarted = restartModule(); !restarted)
        return restarted;
    if (const std::optional<QString> unfit = fitReason())
        return Result<QString>::failure(*unfit);
    m_results.reserve(size_t(frames()));
    m_triggered.reserve(size_t(frames()));
    if (!m_worker)
        m_pieces.start();
    return Result<QString>::success();
}

void LiveDecision::runPiece()
{
    const bool done = step(kPieceFrames);
    emit progress(m_decided, frames());
    if (done) {
        m_pieces.stop();
        emit retuned();
    }
}

bool LiveDecision::step(qint64 budget)
{
    decide(budget);
    return !waiting();
}

void LiveDecision::decide(qint64 count)
{
    if (!fits())
        return;
    const qint64 end = std::min(frames(), m_decided + count);
    uint16_t *v = m_frame.data();
    for (qint64 i = m_decided; i < end; ++i) {
        m_values.frame(i, v);
        const uint8_t r = m_replayer.step(v);
        m_results.push_back(r);
        m_triggered.push_back(m_replayer.triggered());
        if (r != m_last) {
            m_changes.push_back({i + 1, m_stamped ? timestamp::stampText((*m_times)[size_t(i)]) : QString(), r});
            m_last = r;
        }
    }
    m_decided = end;
}

tuning::AnalysisOptions LiveDecision::options(bool suggest) const
{
    tuning::AnalysisOptions o;
    o.config = m_config;
    o.truth.rate = m_rate;
    o.truth.rateFrom = m_rateFrom;
    o.truth.listed = m_touchList;
    o.suggest = suggest;
    return o;
}

Result<QString> LiveDecision::recentFigures(double seconds, tuning::Analysis *a) const
{
    if (const std::optional<QString> unfit = fitReason())
        return Result<QString>::failure(*unfit);
    qint64 n = m_decided;
    qint64 first = std::max<qint64>(0, n - qint64(seconds * m_rate));
    const std::vector<qint64> &times = *m_times;
    if (stamped() && n > 0) {
        const auto end = times.begin() + long(n);
        first = std::lower_bound(times.begin(), end, times[size_t(n - 1)] - qint64(seconds * 1000)) - times.begin();
    }
    if (n > first) {
        // Edges away from every touch: a touch cut in half there would count
        // as quiet and turn a clean key's noise red for one update.
        const double rate = stamped() && n - first > 1
            ? 1000.0 * double(n - 1 - first) / double(std::max<qint64>(1, times[size_t(n - 1)] - times[size_t(first)]))
            : m_rate;
        // A landing and a lift take about a guard's time each, and the
        // debounce delays the report of a landing.
        const qint64 guard = qint64(std::ceil(rate * 2 * tuning::TruthTimes::kGuard)) + m_config.debounce;
        // Pressed: reported by the module, or below the trigger level on
        // every decision channel (keys 4-7 alone are never reported).
        std::vector<std::vector<int>> channels;
        for (int k = 0; k < m_config.keys; ++k)
            channels.push_back(m_config.decisionChannels(k));
        const auto pressed = [&](qint64 i) {
            if (m_results[size_t(i)])
                return true;
            for (const std::vector<int> &key : channels) {
                bool all = true;
                for (int c : key)
                    all = all && m_values.at(i, c) <= m_config.triggerLevel(c);
                if (all)
                    return true;
            }
            return false;
        };
        const std::pair<qint64, qint64> window = LiveFigures::steadyWindow(pressed, first, n, guard);
        first = window.first;
        n = window.second;
    }
    copyFrames(m_values, first, n, &a->values);
    a->results.assign(m_results.begin() + long(first), m_results.begin() + long(n));
    a->triggered.assign(m_triggered.begin() + long(first), m_triggered.begin() + long(n));
    if (stamped())
        a->times.assign(times.begin() + long(first), times.begin() + long(n));
    else
        a->times.clear();
    return tuning::Analyser::analyseStored(options(false), a);
}

void LiveDecision::takeWhole(qint64 n, tuning::Analysis *a)
{
    a->name = m_name;
    a->values = m_values.snapshot(n);
    a->results.assign(m_results.begin(), m_results.begin() + long(n));
    a->triggered.assign(m_triggered.begin(), m_triggered.begin() + long(n));
    if (stamped())
        a->times.assign(m_times->begin(), m_times->begin() + long(n));
    else
        a->times.clear();
    m_turns.lendToFigures();
}

Result<QString> LiveDecision::wholeFigures(tuning::Analysis *a)
{
    if (const std::optional<QString> unfit = fitReason())
        return Result<QString>::failure(*unfit);
    takeWhole(m_decided, a);
    return tuning::Analyser::analyseStored(options(true), a);
}

void LiveDecision::startWholeFigures()
{
    // No decision, no figures: the reason is the window's note already.
    if (!fits())
        return;
    if (m_worker) {
        m_wholeAgain = true;
        return;
    }
    m_pieces.stop();
    auto a = std::make_shared<tuning::Analysis>();
    // The copy is made here: a start or a load may empty the store while
    // the worker reads it.
    takeWhole(m_decided, a.get());
    const tuning::AnalysisOptions o = options(true);
    const quint64 ticket = m_turns.ticket();
    m_worker = QThread::create([this, a, o, ticket] {
        // Beside the capture the window holds, the figures' work at once
        // takes little more: keys and channels one after another where
        // their scratch would be more.
        tuning::atOnceBytes() = kFiguresScratchPerFrame * a->values.frames();
        const Result<QString> done = tuning::Analyser::analyseStored(o, a.get());
        QMetaObject::invokeMethod(this, [this, a, done, ticket] { workerDone(a, done, ticket); },
                                  Qt::QueuedConnection);
    });
    m_worker->start();
}

void LiveDecision::workerDone(std::shared_ptr<tuning::Analysis> a, const Result<QString> &done, quint64 ticket)
{
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    const bool current = m_turns.current(ticket);
    if (m_turns.takeWaitingStart()) {
        (void)m_replayer.start(m_config);
        m_pieces.start();
    } else if (waiting()) {
        // Frames came meanwhile: the module ran the suggestion since.
        (void)retune(m_config);
    }
    if (!current)
        return;
    m_whole = std::move(a);
    emit wholeFiguresDone(done.ok(), done.reason());
    if (m_wholeAgain) {
        m_wholeAgain = false;
        startWholeFigures();
    }
}

} // namespace tuneview
