// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum.h"

#include <QStringList>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace tuning {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The window's main lobe reaches this many bins either side of a sine: the
// bins below it hold what is left of the rest level, and a second peak
// this close to a stronger one is its skirt.
constexpr int kLobeBins = 4;
// Bins either side of a peak whose median is its noise floor.
constexpr int kFloorBins = 64;

// FFTW's planner is not reentrant; its execution is.
std::mutex &plannerLock()
{
    static std::mutex lock;
    return lock;
}

struct FftwFree {
    void operator()(void *p) const { fftw_free(p); }
};

// One real transform of n points on buffers of its own.
class RealTransform
{
public:
    explicit RealTransform(int n)
        : m_in(fftw_alloc_real(size_t(n))), m_out(fftw_alloc_complex(size_t(n / 2 + 1)))
    {
        std::lock_guard<std::mutex> hold(plannerLock());
        m_plan = fftw_plan_dft_r2c_1d(n, m_in.get(), m_out.get(), FFTW_ESTIMATE);
    }
    ~RealTransform()
    {
        std::lock_guard<std::mutex> hold(plannerLock());
        fftw_destroy_plan(m_plan);
    }
    RealTransform(const RealTransform &) = delete;
    RealTransform &operator=(const RealTransform &) = delete;

    double *in() { return m_in.get(); }
    // Adds each bin's power |X|^2 to power.
    void addPower(std::vector<double> &power)
    {
        fftw_execute(m_plan);
        for (size_t i = 0; i < power.size(); ++i)
            power[i] += m_out.get()[i][0] * m_out.get()[i][0] + m_out.get()[i][1] * m_out.get()[i][1];
    }

private:
    std::unique_ptr<double[], FftwFree> m_in;
    std::unique_ptr<fftw_complex[], FftwFree> m_out;
    fftw_plan m_plan = nullptr;
};

// Four-term Blackman-Harris: its side lobes lie 92 dB down, so a strong
// hum leaves no false peaks beside it.
std::vector<double> blackmanHarris(int n)
{
    std::vector<double> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = 2 * kPi * i / n;
        w[size_t(i)] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    }
    return w;
}

// Frames [first, first + n) of a channel, their own straight line taken
// off, windowed, into out.
void segment(const ValueStore &values, int channel, qint64 first, int n, const std::vector<double> &w, double *out)
{
    for (qint64 i = 0; i < n;) {
        qint64 count = 0;
        int stride = 1;
        const uint16_t *run = values.run(first + i, channel, &count, &stride);
        count = std::min<qint64>(count, n - i);
        for (qint64 j = 0; j < count; ++j)
            out[i + j] = run[j * stride];
        i += count;
    }
    const double tm = (n - 1) / 2.0;
    double sv = 0, stv = 0, stt = 0;
    for (int i = 0; i < n; ++i) {
        sv += out[i];
        stv += (i - tm) * out[i];
        stt += (i - tm) * (i - tm);
    }
    const double mean = sv / n, slope = stv / stt;
    for (int i = 0; i < n; ++i)
        out[i] = (out[i] - mean - slope * (i - tm)) * w[size_t(i)];
}

double medianOf(std::vector<double> &v)
{
    if (v.empty())
        return 0;
    const auto mid = v.begin() + long(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The median amplitude of the bins around bin i, the lowest bins left out.
double floorAround(const std::vector<double> &a, int i, std::vector<double> &scratch)
{
    const int lo = std::max(kLobeBins, i - kFloorBins), hi = std::min(int(a.size()) - 1, i + kFloorBins);
    scratch.assign(a.begin() + lo, a.begin() + hi + 1);
    return medianOf(scratch);
}

// Peaks of one channel's amplitudes standing PeakOverFloor above the floor
// around them, the frequency and height refined between the bins.
void channelPeaks(const ChannelSpectrum &cs, double binHz, std::vector<SpectrumPeak> *peaks)
{
    const std::vector<double> &a = cs.counts;
    const int n = int(a.size());
    std::vector<double> scratch;
    for (int i = kLobeBins; i + 2 < n; ++i) {
        const double v = a[size_t(i)];
        if (v < SpectrumLimits::kMinCounts || v < a[size_t(i - 1)] || v < a[size_t(i - 2)] || v <= a[size_t(i + 1)]
            || v <= a[size_t(i + 2)])
            continue;
        const double floor = floorAround(a, i, scratch);
        if (v < SpectrumLimits::kPeakOverFloor * floor)
            continue;
        // A parabola through the logarithms of the three top bins.
        const double l = std::log(std::max(a[size_t(i - 1)], 1e-12)), c = std::log(v),
                     r = std::log(std::max(a[size_t(i + 1)], 1e-12));
        const double den = l - 2 * c + r;
        const double d = den < 0 ? std::clamp(0.5 * (l - r) / den, -0.5, 0.5) : 0;
        SpectrumPeak p;
        p.hz = (i + d) * binHz;
        p.counts = std::exp(c - 0.25 * (l - r) * d);
        p.floor = floor;
        p.channel = cs.channel;
        peaks->push_back(p);
    }
}

// How well the rate is known, as a fraction: harmonics far above it alias
// with that error times their frequency.
double rateError(const Truth &truth, const std::vector<qint64> &times)
{
    if (!truth.fromStamps || times.size() < 2)
        return 1e-4;
    const double span = std::max(1.0, (times.back() - times.front()) / 1000.0);
    return std::max(1e-4, 0.05 / span);
}

} // namespace

std::vector<bool> keyQuiet(const Truth &truth, int key)
{
    if (truth.userQuiet || key < 0 || size_t(key) >= truth.keys.size())
        return truth.quiet;
    // Its touches with their landing and lift and the guard either side, as
    // the frames quiet for every key leave them out.
    std::vector<bool> quiet(truth.quiet.size(), true);
    const qint64 n = qint64(quiet.size());
    for (const TouchSpan &s : truth.keys[size_t(key)].spans) {
        const qint64 from = std::min(s.first - truth.guardFrames, s.awayFirst);
        const qint64 to = std::max(s.last + truth.guardFrames, s.awayLast);
        for (qint64 f = std::max<qint64>(from, 1); f <= std::min(to, n); ++f)
            quiet[size_t(f - 1)] = false;
    }
    return quiet;
}

std::vector<Stretch> quietStretches(const Truth &truth, const std::vector<qint64> &times, qint64 from, int key)
{
    const std::vector<bool> quiet = keyQuiet(truth, key);
    const qint64 n = qint64(quiet.size());
    const bool stamped = qint64(times.size()) == n;
    const double stepLimit = std::max(25.0, 4000 * truth.secondsPerFrame);
    std::vector<Stretch> out;
    size_t g = 0;
    Stretch cur;
    for (qint64 i = std::max<qint64>(from, 0); i < n; ++i) {
        while (g < truth.gaps.size() && truth.gaps[g].frame - 1 < i)
            ++g;
        const bool jump = (g < truth.gaps.size() && truth.gaps[g].frame - 1 == i)
                          || (stamped && i > 0
                              && (times[size_t(i)] < times[size_t(i - 1)]
                                  || times[size_t(i)] - times[size_t(i - 1)] > stepLimit));
        if (cur.frames() > 0 && (jump || !quiet[size_t(i)])) {
            out.push_back(cur);
            cur = Stretch();
        }
        if (quiet[size_t(i)]) {
            if (cur.frames() <= 0)
                cur.first = i;
            cur.last = i;
        }
    }
    if (cur.frames() > 0)
        out.push_back(cur);
    return out;
}

namespace {

// Frames a segment: the longest that still cover half the quiet frames. A
// longer segment holds less noise in each bin (its floor falls as the
// square root of its length), so a light hum stands out, and the floor's
// median keeps a single segment from listing false peaks. 0 when too few
// frames lie in a row.
int segmentFrames(const std::vector<Stretch> &stretches, double rate)
{
    const auto coveredBy = [&](int len) {
        qint64 covered = 0;
        for (const Stretch &s : stretches)
            if (s.frames() >= len)
                covered += (s.frames() - len) / (len / 2) * (len / 2) + len;
        return covered;
    };
    qint64 longest = 0, quietFrames = 0;
    for (const Stretch &s : stretches) {
        longest = std::max(longest, s.frames());
        quietFrames += s.frames();
    }
    int n = SpectrumLimits::kMaxSegment;
    while (n >= SpectrumLimits::kMinSegment && (n > longest || n > rate * SpectrumLimits::kMaxSegmentSeconds))
        n /= 2;
    while (n > SpectrumLimits::kMinSegment && 2 * coveredBy(n) < quietFrames)
        n /= 2;
    return n >= SpectrumLimits::kMinSegment ? n : 0;
}

// The strongest of the channels' peaks, with the mains harmonics on each.
// One peak seen on both channels is listed once, at its strongest.
void pickPeaks(std::vector<SpectrumPeak> *candidates, double binHz, double rateErr, KeySpectrum *ks)
{
    std::sort(candidates->begin(), candidates->end(),
              [](const SpectrumPeak &a, const SpectrumPeak &b) { return a.counts > b.counts; });
    for (SpectrumPeak &p : *candidates) {
        if (int(ks->peaks.size()) >= SpectrumLimits::kMaxPeaks)
            break;
        const bool skirt = std::any_of(ks->peaks.begin(), ks->peaks.end(), [&](const SpectrumPeak &q) {
            return std::abs(q.hz - p.hz) <= (kLobeBins + 1) * binHz;
        });
        if (skirt)
            continue;
        p.aliases = mainsAliases(p.hz, ks->rate, 1.5 * binHz, rateErr);
        ks->peaks.push_back(p);
    }
}

// One key's spectrum over its stretches.
void keySpectrum(const TuneConfig &config, const ValueStore &values, const std::vector<Stretch> &stretches,
                 double rateErr, KeySpectrum *ks)
{
    const int n = segmentFrames(stretches, ks->rate);
    if (n == 0) {
        ks->none = QStringLiteral("fewer than %1 quiet frames in a row").arg(SpectrumLimits::kMinSegment);
        return;
    }
    // Segments half overlapping, each inside one stretch.
    std::vector<qint64> starts;
    qint64 covered = 0;
    for (const Stretch &s : stretches) {
        qint64 f = s.first;
        for (; f + n - 1 <= s.last; f += n / 2)
            starts.push_back(f);
        if (f > s.first)
            covered += f - s.first + n / 2;
    }
    const std::vector<double> w = blackmanHarris(n);
    double sumW = 0;
    for (double x : w)
        sumW += x;
    RealTransform fft(n);
    const double binHz = ks->rate / n;
    ks->binHz = binHz;
    ks->segments = int(starts.size());
    ks->frames = covered;
    std::vector<SpectrumPeak> candidates;
    std::vector<double> all;
    for (int channel : config.decisionChannels(ks->key)) {
        std::vector<double> power(size_t(n / 2 + 1), 0.0);
        for (qint64 f : starts) {
            segment(values, channel, f, n, w, fft.in());
            fft.addPower(power);
        }
        ChannelSpectrum cs;
        cs.channel = channel;
        cs.frequency = config.channelFrequency(channel);
        cs.counts.resize(power.size());
        // A sine of amplitude A gives |X| = A * sum(w) / 2 at its bin.
        for (size_t i = 0; i < power.size(); ++i)
            cs.counts[i] = std::sqrt(power[i] / double(starts.size())) * 2 / sumW;
        channelPeaks(cs, binHz, &candidates);
        all.insert(all.end(), cs.counts.begin() + std::min<long>(kLobeBins, long(cs.counts.size())), cs.counts.end());
        ks->channels.push_back(std::move(cs));
    }
    ks->floor = medianOf(all);
    pickPeaks(&candidates, binHz, rateErr, ks);
}

} // namespace

std::vector<KeySpectrum> noiseSpectra(const TuneConfig &config, const ValueStore &values, const Truth &truth,
                                      const std::vector<qint64> &times, qint64 from)
{
    std::vector<KeySpectrum> out(size_t(config.keys));
    const double rateErr = rateError(truth, times);
    for (int k = 0; k < config.keys; ++k) {
        KeySpectrum &ks = out[size_t(k)];
        ks.key = k;
        ks.rate = 1 / truth.secondsPerFrame;
        if (values.channels() != config.valuesPerFrame() || qint64(truth.quiet.size()) != values.frames()) {
            ks.none = QStringLiteral("the frames do not fit the configuration");
            continue;
        }
        keySpectrum(config, values, quietStretches(truth, times, from, k), rateErr, &ks);
    }
    return out;
}

std::vector<MainsAlias> mainsAliases(double hz, double rate, double toleranceHz, double rateError)
{
    std::vector<MainsAlias> out;
    for (int h = 1; h <= SpectrumLimits::kMaxHarmonic; ++h) {
        for (int mains : {50, 60}) {
            const MainsAlias a{mains, h};
            double seen = std::fmod(a.hz(), rate);
            if (seen > rate / 2)
                seen = rate - seen;
            if (std::abs(seen - hz) <= toleranceHz + a.hz() * rateError)
                out.push_back(a);
        }
    }
    return out;
}

QString aliasText(const MainsAlias &alias, double rate)
{
    const QString seen = QStringLiteral("seen at %1 frames/s").arg(rate, 0, 'g', 4);
    if (alias.harmonic == 1)
        return QStringLiteral("%1 Hz mains %2").arg(alias.mains).arg(seen);
    return QStringLiteral("%1 Hz (%2 Hz mains ×%3) %4").arg(alias.hz(), 0, 'f', 0).arg(alias.mains).arg(alias.harmonic).arg(seen);
}

QString aliasesText(const SpectrumPeak &peak, double rate)
{
    if (peak.aliases.empty())
        return QString();
    QString out = aliasText(peak.aliases.front(), rate);
    if (peak.aliases.size() > 1) {
        QStringList more;
        for (size_t i = 1; i < peak.aliases.size(); ++i)
            more << QString::number(peak.aliases[i].hz(), 'f', 0);
        out += QStringLiteral("; also %1 Hz").arg(more.join(QStringLiteral(", ")));
    }
    return out;
}

QString peakText(const SpectrumPeak &peak, double rate)
{
    const QString hz = QStringLiteral("%1 Hz").arg(peak.hz, 0, 'f', 2);
    if (peak.aliases.empty())
        return hz;
    return QStringLiteral("≈ ") + hz + QStringLiteral(": ") + aliasesText(peak, rate);
}

} // namespace tuning
