// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A touch script played on the real simulated board, and what it recorded:
// every frame's values and board time, fed to the tuning library.

#include "tuning/figures.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

namespace simrecording {

struct Touch {
    int key = 0;
    double start = 0, end = 0; // seconds
    int depth = -1;            // the board's --depth when -1
    int waver = 0;             // a light touch: counts it falls short of its depth at most
};

struct Script {
    int keys = 4;
    bool reliability = true;
    double rate = 30;
    double seconds = 12;
    double loop = 0;
    QVector<Touch> touches;
    QStringList extra; // further simulator options (noise, faults)

    // Every touch, loops unrolled, within the recorded time.
    QVector<Touch> unrolled() const
    {
        QVector<Touch> out;
        const double period = loop > 0 ? loop : 1e9;
        for (double base = 0; base < seconds; base += period)
            for (Touch t : touches) {
                t.start += base;
                t.end += base;
                if (t.start < seconds)
                    out.append(t);
            }
        return out;
    }
};

struct Recording {
    QVector<QVector<quint16>> frames;
    QVector<qint64> ms; // board time
    QVector<int> results;
};

// What the board wrote with --record: each frame's board time, TouchResult
// and values.
inline bool readRecord(const QString &path, Recording *out, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no recording");
        return false;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        QVector<quint16> values;
        for (int i = 3; i < fields.size(); ++i)
            values.append(quint16(fields[i].toUInt()));
        out->frames.append(values);
        out->ms.append(qint64(fields[1].toDouble() * 1000 + 0.5));
        out->results.append(fields[2].toInt(nullptr, 16));
    }
    return true;
}

// The board's options for the script: keys, mode, rate and the touches.
inline QStringList scriptArgs(const Script &s)
{
    QStringList args{"--keys", QString::number(s.keys), "--mode", s.reliability ? "reliability" : "sensitivity",
                     "--rate", QString::number(s.rate)};
    if (s.loop > 0)
        args << "--loop" << QString::number(s.loop);
    for (const Touch &t : s.touches)
        args << "--touch"
             << QStringLiteral("%1@%2-%3%4%5")
                    .arg(t.key)
                    .arg(t.start)
                    .arg(t.end)
                    .arg(t.depth > 0 ? QStringLiteral(":%1").arg(t.depth) : QString())
                    .arg(t.waver > 0 ? QStringLiteral("~%1").arg(t.waver) : QString());
    return args + s.extra;
}

inline bool record(const Script &s, Recording *out, QString *error)
{
    QTemporaryDir dir;
    const QStringList args = scriptArgs(s) + QStringList{"--baud", "3000000", "--fast", "--frames",
                     QString::number(qint64(s.seconds * s.rate)), "--device", dir.filePath("link.bin"),
                     "--record", dir.filePath("record.txt")};
    QProcess p;
    p.start(QStringLiteral(TOUCHBOARD_SIM_PATH), args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return readRecord(dir.filePath("record.txt"), out, error);
}

// The recording through the library; stamps start at startMs.
inline bool analyse(const Recording &r, const tuning::AnalysisOptions &options, tuning::Analysis *a, QString *error,
                    bool stamps = true, qint64 startMs = 0)
{
    tuning::Analyser analyser;
    Result<QString> done = analyser.start(options, a);
    if (done) {
        for (int i = 0; i < r.frames.size(); ++i)
            analyser.add(r.frames[i].constData(), stamps ? startMs + r.ms[i] : tuning::Analyser::kNoTime);
        done = analyser.finish();
    }
    if (!done)
        *error = done.reason();
    return done.ok();
}

// TouchResult after each frame of rec, replayed by the module with config.
inline bool replay(const Recording &rec, const tuning::TuneConfig &config, std::vector<uint8_t> *results,
                   QString *error)
{
    tuning::Replayer replayer;
    if (const auto started = replayer.start(config); !started) {
        *error = started.reason();
        return false;
    }
    results->clear();
    for (const QVector<quint16> &f : rec.frames)
        results->push_back(replayer.step(f.constData()));
    return true;
}

} // namespace simrecording
