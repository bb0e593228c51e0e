// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the tuning view tests: the simulated board's recordings as the
// window's store gets them, written as a capture file for palvitra-cli.

#include "debugframes.h"
#include "core/hextext.h"
#include "tuneview/livedecision.h"
#include "simrecording.h"
#include "core/stamp.h"

#include <QDate>
#include <QFile>
#include <QProcess>

namespace tuneviewtest {

// Board time 0 is 2026-03-05 23:59:55.000, so a recording crosses midnight.
inline qint64 stampAt(const simrecording::Recording &r, int i)
{
    return QDate(2026, 3, 5).toJulianDay() * 86400000LL + 86395000LL + r.ms[i];
}

inline simrecording::Script demo(double rate, double seconds, QStringList extra = {})
{
    simrecording::Script s;
    s.rate = rate;
    s.seconds = seconds;
    s.loop = 6;
    s.touches = {{0, 0.5, 1.5}, {1, 2.0, 3.0}, {2, 3.5, 4.5}, {3, 5.0, 5.8}};
    s.extra = extra;
    return s;
}

// Frames first to last (excluded) fed as the window would.
inline void feed(const simrecording::Recording &r, int first, int last, bool stamps, tuneview::LiveDecision *d)
{
    for (int i = first; i < last; ++i)
        d->addFrameAtStamp(r.frames[i].constData(), stamps ? timestamp::stampText(stampAt(r, i)) : QString());
}

// The recording as a capture file, stamped as Save writes it.
inline bool writeCapture(const simrecording::Recording &r, const QString &path, bool stamps)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < r.frames.size(); ++i) {
        QVector<int> v;
        for (quint16 x : r.frames[i])
            v.append(x);
        QByteArray line = toHexText(debugframes::makeFrame(v)).toLatin1();
        if (stamps)
            line += " | " + timestamp::stampText(stampAt(r, i)).toLatin1();
        f.write(line + "\r\n");
    }
    return true;
}

// TouchResult after each frame as palvitra-cli replay prints it.
inline std::vector<uint8_t> cliReplay(const QString &path, const QStringList &options, QString *error)
{
    QProcess p;
    p.start(QStringLiteral(PALVITRA_CLI_PATH), QStringList{QStringLiteral("replay")} + options + QStringList{path});
    std::vector<uint8_t> out;
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAllStandardError());
        return out;
    }
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    for (int i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            out.push_back(uint8_t(lines[i].split(',').value(1).toInt()));
    return out;
}

} // namespace tuneviewtest
