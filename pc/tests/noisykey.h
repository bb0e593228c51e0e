// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A long history of one key as users bring them: noisy and shallow, with a
// one-sample spike and a one-sample dip that a drawing must not lose.

#include <QList>

namespace noisykey {

constexpr int kSpikeAt = 654321;
constexpr quint16 kSpike = 60000;
constexpr int kDipAt = 123457;
constexpr quint16 kDip = 3;

// Baseline about base, noise of ±30, pressed shallowly (40 counts) for 3,000
// frames every 20,000.
inline QList<quint16> series(int n, int base = 2000)
{
    QList<quint16> out;
    out.reserve(n);
    quint32 state = 12345;
    for (int j = 0; j < n; ++j) {
        state = state * 1664525u + 1013904223u;
        const int noise = int((state >> 16) % 61) - 30;
        const int touch = (j % 20000) >= 17000 ? 40 : 0;
        out.append(quint16(base - touch + noise));
    }
    return out;
}

// series(n) with the spike and the dip where n allows.
inline QList<quint16> withSpikes(int n, int base = 2000)
{
    QList<quint16> out = series(n, base);
    if (kSpikeAt < n)
        out[kSpikeAt] = kSpike;
    if (kDipAt < n)
        out[kDipAt] = kDip;
    return out;
}

} // namespace noisykey
