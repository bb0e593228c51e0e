// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturearound.h"

#include "capturestream.h"
#include "tune.h"
#include "core/capturefile.h"

#include <QCommandLineParser>

namespace cli {

namespace {

// The rest level follows each channel this slowly (a fraction a frame), and
// not at all while the channel dips, so a touch never drags it down.
constexpr double kRestFollow = 1.0 / 512;

} // namespace

Result<QString> parseAround(const QString &text, AroundOptions *o)
{
    if (text == QLatin1String("presses")) {
        o->kind = AroundOptions::Presses;
        return Result<QString>::success();
    }
    if (text.startsWith(QLatin1String("dip:"))) {
        bool ok = false;
        o->dip = text.mid(4).toInt(&ok);
        if (ok && o->dip > 0 && o->dip < 65536) {
            o->kind = AroundOptions::Dip;
            return Result<QString>::success();
        }
    }
    return Result<QString>::failure(QStringLiteral("--around needs presses or dip:N (N counts, above 0), not '")
                                    + text + QLatin1Char('\''));
}

Result<QString> AroundFilter::start(const AroundOptions &options)
{
    m_o = options;
    QCommandLineParser parser;
    addTuneOptions(&parser);
    if (!parser.parse(QStringList{QStringLiteral("capture")} + options.tuneArgs))
        return Result<QString>::failure(parser.errorText());
    m_config = TuneConfig::moduleDefaults();
    if (auto read = readTuneOptions(parser, &m_config); !read)
        return read;
    if (auto started = m_replayer.start(m_config); !started)
        return started;
    m_decision.clear();
    for (int k = 0; k < m_config.keys; ++k)
        for (int c : m_config.decisionChannels(k))
            m_decision.push_back(c);
    m_rest.assign(m_decision.size(), 0);
    m_values.assign(size_t(capturefile::kMaxChannels) + 1, 0);
    return Result<QString>::success();
}

bool AroundFilter::isEvent(const QByteArray &frame)
{
    int count = 0;
    std::vector<quint16> &v = m_values;
    // A frame that does not fit the configuration decides nothing.
    const Result<QString> read = frameValues(frame, v.data(), &count);
    if (!read || count != m_config.valuesPerFrame()) {
        if (!m_warned && m_warning.isEmpty())
            m_warning = read ? tuning::frameFitReason(m_config, count) : read.reason();
        return false;
    }
    if (m_o.kind == AroundOptions::Presses) {
        const uint8_t r = m_replayer.step(v.data());
        const bool changed = r != m_result;
        m_result = r;
        return changed;
    }
    // A dip starts below rest - N and lasts until every channel is back
    // above rest - N/2, so one touch's wobbling edge is one event.
    bool dipping = false;
    for (size_t i = 0; i < m_decision.size(); ++i) {
        const double value = v[size_t(m_decision[i])];
        if (!m_started)
            m_rest[i] = value;
        const bool away = value < m_rest[i] - m_o.dip / 2.0;
        dipping = dipping || value < m_rest[i] - m_o.dip || (m_dipping && away);
        if (!away)
            m_rest[i] += (value - m_rest[i]) * kRestFollow;
    }
    m_started = true;
    m_events += dipping && !m_dipping;
    m_dipping = dipping;
    return dipping;
}

qint64 AroundFilter::take(const QByteArray &frame, const QByteArray &line, qint64 ms, QByteArray *out)
{
    const bool event = isEvent(frame);
    if (event && m_o.kind == AroundOptions::Presses)
        ++m_events;
    const qint64 preMs = qint64(m_o.preSeconds * 1000 + 0.5), postMs = qint64(m_o.postSeconds * 1000 + 0.5);
    qint64 written = 0;
    if (event) {
        // The pre window comes out first, then this frame; all that came
        // since the last window when it is too close to leave a named gap.
        for (const auto &held : m_ring)
            if (m_ringFromKept || held.first >= ms - preMs) {
                *out += held.second;
                ++written;
            }
        m_ring.clear();
        m_keepUntil = ms + postMs;
    }
    if (ms <= m_keepUntil) {
        *out += line;
        ++written;
        m_lastKeptMs = ms;
        m_ringFromKept = true;
    } else {
        m_ring.emplace_back(ms, line);
        while (!m_ring.empty() && m_ring.front().first < ms - preMs) {
            if (m_ringFromKept && (ms - m_lastKeptMs <= AroundOptions::kMergeMs
                                   || qint64(m_ring.size()) < AroundOptions::kMergeFrames))
                break;
            m_ring.pop_front();
            m_ringFromKept = false;
        }
    }
    m_kept += written;
    return written;
}

QString AroundFilter::takeWarning()
{
    if (m_warned || m_warning.isEmpty())
        return QString();
    m_warned = true;
    return m_warning + QStringLiteral(": no event is found in such frames");
}

QString AroundFilter::statusText() const
{
    return QStringLiteral(", %1 %2, %3 frames kept")
        .arg(m_events)
        .arg(m_events == 1 ? QStringLiteral("event") : QStringLiteral("events"))
        .arg(m_kept);
}

} // namespace cli
