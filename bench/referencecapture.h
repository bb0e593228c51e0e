// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture that the load and tuning benchmarks share: 1,000,000 frames of
// 16 channels as Save writes them, and the plain way to read it back that
// their ratios are taken against.

#include "debugframes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

namespace referencecapture {

constexpr int kFrames = 1000000;
constexpr int kChannels = 16;

inline QByteArray makeCapture()
{
    QByteArray out;
    out.reserve(kFrames * (2 * kChannels + 4) * 3 + kFrames * 2);
    const char *hex = "0123456789ABCDEF";
    for (int i = 0; i < kFrames; ++i) {
        const QByteArray frame =
            debugframes::generateFrame(kChannels, [i](int k) { return (i * 7 + k * 997) & 0xFFFF; });
        for (int b = 0; b < frame.size(); ++b) {
            if (b)
                out.append(' ');
            out.append(hex[quint8(frame[b]) >> 4]).append(hex[quint8(frame[b]) & 15]);
        }
        out.append("\r\n");
    }
    return out;
}

// The plain way to read a capture, nothing displayed: wall-clock
// nanoseconds; *checksum gets the number of frame bytes read.
inline qint64 referenceParse(const QString &path, qint64 *checksum)
{
    QElapsedTimer t;
    t.start();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    qint64 sum = 0;
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        QByteArray bytes;
        for (const QString &token : line.trimmed().split(QLatin1Char(' '))) {
            bool ok = false;
            const int v = token.toInt(&ok, 16);
            if (ok)
                bytes.append(char(v));
        }
        sum += bytes.size();
    }
    *checksum = sum;
    return t.nsecsElapsed();
}

} // namespace referencecapture
