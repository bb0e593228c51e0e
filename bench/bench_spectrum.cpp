// SPDX-License-Identifier: GPL-3.0-or-later
// The noise spectrum against the stats it is part of, on a capture of
// 1,000,000 frames from the simulator (4 keys in reliability mode at 50
// frames a second, hum on key 1, each key touched once in 30 s):
//   spectrum_1m_vs_stats_ratio   processor time of palvitra-cli spectrum /
//                                that of palvitra-cli stats
//   stats_1m_spectrum_ratio      processor time of stats / that of stats
//                                less the spectrum's own part (the
//                                spectra worked out again in-process on
//                                the same figures, timed alone)

#include "childrun.h"
#include "cli/analysis.h"
#include "cli/capturestream.h"
#include "simcapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFrames = 1000000;

// Four keys pressed in turn every 30 s, hum of 3 counts at 3.3 Hz on key 1.
bool recordCapture(childrun::Launcher *launch, const QString &sim, const QString &dir, const QString &capture)
{
    return simcapture::record(launch, sim, dir, capture,
                              {"--rate", "50", "--loop", "30", "--touch", "0@5-6", "--touch", "1@12-12.7", "--touch",
                               "2@19-20", "--touch", "3@25-25.8", "--interference", "3@0.3", "--fault-keys", "1"},
                              kFrames);
}

} // namespace

int main(int argc, char **argv)
{
    childrun::Launcher launch;
    if (!launch.start()) {
        std::fprintf(stderr, "cannot start the launcher\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    QString cli, sim;
    if (!simcapture::findPrograms(&cli, &sim))
        return 1;
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("capture.txt"));
    if (!recordCapture(&launch, sim, dir.path(), capture)) {
        std::fprintf(stderr, "cannot record the capture\n");
        return 1;
    }
    const childrun::Run stats = launch.run({cli, QStringLiteral("stats"), capture});
    const childrun::Run spectrum = launch.run({cli, QStringLiteral("spectrum"), capture});
    if (!stats.ok || !spectrum.ok) {
        std::fprintf(stderr, "palvitra-cli failed on the capture\n");
        return 1;
    }
    // The spectrum's own part: the same figures, the spectra again.
    QFile file(capture);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    cli::CaptureStream stream(&file, capture, true);
    cli::AnalysisOptions options;
    options.suggest = false;
    cli::Analysis a;
    if (!cli::analyseCapture(&stream, options, &a)) {
        std::fprintf(stderr, "%s\n", qPrintable(stream.error()));
        return 1;
    }
    const qint64 t0 = childrun::cpuNow();
    const std::vector<tuning::KeySpectrum> spectra = tuning::noiseSpectra(a.config, a.values, a.truth, a.times);
    const qint64 spectrumNs = childrun::cpuNow() - t0;
    if (spectra.size() != 4 || spectra[1].peaks.empty()) {
        std::fprintf(stderr, "the hum on key 1 was not found\n");
        return 1;
    }
    std::fprintf(stderr, "processor time: stats %.3f s, spectrum %.3f s, the spectra alone %.3f s\n",
                 stats.cpuNs / 1e9, spectrum.cpuNs / 1e9, spectrumNs / 1e9);
    std::printf("BENCH spectrum_1m_vs_stats_ratio %.3f x\n", double(spectrum.cpuNs) / double(stats.cpuNs));
    std::printf("BENCH stats_1m_spectrum_ratio %.3f x\n", double(stats.cpuNs) / double(stats.cpuNs - spectrumNs));
    return 0;
}
