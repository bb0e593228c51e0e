// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrumtext.h"

#include <QJsonArray>
#include <QStringList>

namespace tuning {

// Turns finished key spectra into report lines, a JSON object and CSV rows. The text and JSON
// carry the peaks and their mains aliases, while the CSV carries the amplitude of the bins
// themselves. The functions keep no state between calls, so they can be called in any order once
// the spectra are filled in.
QString peakLine(const SpectrumPeak &peak, double rate)
{
    // Counts under 10 keep two decimals and larger ones one, so 12.34 prints as 12.3. With 3.43
    // counts over a floor of 0.234 the ratio 14.66 prints as 15×; a floor of 0 prints 0×, as
    // overFloor() then returns 0.
    QString out = QStringLiteral("%1 Hz, %2 counts, %3× the noise floor (%4)")
                      .arg(peak.hz, 0, 'f', 2)
                      .arg(peak.counts, 0, 'f', peak.counts < 10 ? 2 : 1)
                      .arg(peak.overFloor(), 0, 'f', 0)
                      .arg(peak.floor, 0, 'f', 3);
    if (!peak.aliases.empty())
        out += QStringLiteral(": ") + aliasesText(peak, rate);
    return out;
}

QString spectrumSection(const Analysis &a)
{
    QString out = QStringLiteral("Noise spectrum (each key's * channels away from its own touches, each segment's trend "
                                 "taken off; peaks at least %1× the noise floor around them, strongest first)\n")
                      .arg(SpectrumLimits::kPeakOverFloor, 0, 'g', 3);
    for (const KeySpectrum &ks : a.spectra) {
        // A bin width of 0 marks a key without a spectrum, so its reason is printed in place of
        // peaks.
        if (ks.binHz <= 0) {
            out += QStringLiteral("  key %1: no spectrum, %2\n").arg(ks.key).arg(ks.none);
            continue;
        }
        const QString head = QStringLiteral("  key %1 (bins of %2 Hz over %3 quiet frames):")
                                 .arg(ks.key)
                                 .arg(ks.binHz, 0, 'g', 3)
                                 .arg(ks.frames);
        if (ks.peaks.empty()) {
            // This floor is the median over all the key's bins, not the local one a peak carries.
            out += head + QStringLiteral(" no peak above the noise (floor %1 counts)\n").arg(ks.floor, 0, 'f', 3);
            continue;
        }
        out += head + QLatin1Char('\n');
        for (const SpectrumPeak &p : ks.peaks)
            out += QStringLiteral("    ") + peakLine(p, ks.rate) + QLatin1Char('\n');
    }
    return out;
}

QJsonObject spectrumJson(const KeySpectrum &ks)
{
    QJsonObject o;
    // Null, not 0, tells a reader there is no spectrum; the field itself is present either way.
    o[QStringLiteral("bin_hz")] = ks.binHz > 0 ? QJsonValue(ks.binHz) : QJsonValue();
    o[QStringLiteral("rate")] = ks.rate;
    o[QStringLiteral("quiet_frames")] = double(ks.frames);
    o[QStringLiteral("floor")] = ks.floor;
    if (!ks.none.isEmpty())
        o[QStringLiteral("none")] = ks.none;
    QJsonArray peaks;
    for (const SpectrumPeak &p : ks.peaks) {
        QJsonArray aliases;
        for (const MainsAlias &m : p.aliases)
            aliases.append(QJsonObject{{QStringLiteral("mains"), m.mains},
                                       {QStringLiteral("harmonic"), m.harmonic},
                                       {QStringLiteral("hz"), m.hz()},
                                       {QStringLiteral("text"), aliasText(m, ks.rate)}});
        peaks.append(QJsonObject{{QStringLiteral("hz"), p.hz},
                                 {QStringLiteral("counts"), p.counts},
                                 {QStringLiteral("floor"), p.floor},
                                 {QStringLiteral("channel"), p.channel},
                                 {QStringLiteral("aliases"), aliases}});
    }
    // Written even when empty, so readers can loop over it unchecked.
    o[QStringLiteral("peaks")] = peaks;
    return o;
}

QByteArray spectrumCsv(const std::vector<KeySpectrum> &spectra, int key)
{
    QByteArray out = "hz,key,channel,counts\n";
    for (const KeySpectrum &ks : spectra) {
        // A negative key lets every spectrum through; a key not found leaves the header alone.
        if (key >= 0 && ks.key != key)
            continue;
        // A row's frequency is its bin index times the bin width: bin 20 at 0.5 Hz is 10 Hz.
        // QByteArray::number writes a decimal point in any locale, so commas only separate fields.
        for (const ChannelSpectrum &cs : ks.channels)
            for (size_t i = 0; i < cs.counts.size(); ++i)
                out += QByteArray::number(double(i) * ks.binHz, 'g', 8) + ',' + QByteArray::number(ks.key) + ','
                    + QByteArray::number(cs.channel) + ',' + QByteArray::number(cs.counts[i], 'g', 6) + '\n';
    }
    return out;
}

} // namespace tuning
