// SPDX-License-Identifier: GPL-3.0-or-later
#include "restlevel.h"

#include <algorithm>
#include <cmath>

namespace tuning {

namespace {

// Blocks looked at in a window at most: enough for a steady middle, few
// enough that a long window costs no more than a short one.
constexpr qint64 kWindowSamples = 101;

// The median of each block's frames that count; NAN where fewer than a
// quarter of them do.
std::vector<double> blockMedians(const std::vector<int> &x, const std::vector<uint8_t> &skip, qint64 blockFrames,
                                 std::vector<double> *centres)
{
    const qint64 n = qint64(x.size());
    const qint64 blocks = (n + blockFrames - 1) / blockFrames;
    std::vector<double> med(size_t(blocks), NAN);
    centres->assign(size_t(blocks), 0);
    std::vector<int> scratch;
    for (qint64 b = 0; b < blocks; ++b) {
        const qint64 from = b * blockFrames, to = std::min(n, from + blockFrames);
        (*centres)[size_t(b)] = (from + to - 1) / 2.0;
        scratch.clear();
        for (qint64 i = from; i < to; ++i)
            if (skip.empty() || !skip[size_t(i)])
                scratch.push_back(x[size_t(i)]);
        if (scratch.empty() || 4 * qint64(scratch.size()) < to - from)
            continue;
        const size_t mid = scratch.size() / 2;
        std::nth_element(scratch.begin(), scratch.begin() + long(mid), scratch.end());
        med[size_t(b)] = scratch[mid];
        if (scratch.size() % 2 == 0)
            med[size_t(b)] = (med[size_t(b)] + *std::max_element(scratch.begin(), scratch.begin() + long(mid))) / 2;
    }
    return med;
}

// The level of block b from the block medians its window samples: the
// quantile of those that count, the window widened where too few of them
// do (a long touch left out).
double windowLevel(const std::vector<double> &med, qint64 b, qint64 half, double quantile,
                   std::vector<double> *scratch)
{
    const qint64 blocks = qint64(med.size());
    for (qint64 h = std::max<qint64>(1, half);; h *= 4) {
        const qint64 stride = std::max<qint64>(1, (2 * h + 1) / kWindowSamples);
        scratch->clear();
        for (qint64 j = std::max<qint64>(0, b - h); j <= std::min(blocks - 1, b + h); j += stride)
            if (!std::isnan(med[size_t(j)]))
                scratch->push_back(med[size_t(j)]);
        if (scratch->size() >= 3 || (b - h <= 0 && b + h >= blocks - 1))
            break;
    }
    if (scratch->empty())
        return NAN;
    const size_t at = std::min(scratch->size() - 1, size_t(std::lround(quantile * double(scratch->size() - 1))));
    std::nth_element(scratch->begin(), scratch->begin() + long(at), scratch->end());
    return (*scratch)[at];
}

// The block medians a window of the first width samples, kept in order as
// the window moves on by its stride: one leaves, one comes in.
class SortedWindow
{
public:
    void add(double v)
    {
        if (!std::isnan(v))
            m_values.insert(std::upper_bound(m_values.begin(), m_values.end(), v), v);
    }
    void remove(double v)
    {
        if (!std::isnan(v))
            m_values.erase(std::lower_bound(m_values.begin(), m_values.end(), v));
    }
    const std::vector<double> &values() const { return m_values; }

private:
    std::vector<double> m_values;
};

// Each block's level: the quantile of the block medians within the window,
// widened where too few blocks in it count (a long touch left out). Where
// the window lies wholly inside the blocks, block b's samples are block
// b - stride's with one gone and one more: each of the stride's residues
// keeps its window in order, and the quantile is read off it; the same
// values as taking them afresh.
} // namespace

std::vector<double> windowLevels(const std::vector<double> &med, qint64 half, double quantile)
{
    const qint64 blocks = qint64(med.size());
    std::vector<double> level(size_t(blocks), NAN), scratch;
    const qint64 h = std::max<qint64>(1, half);
    const qint64 stride = std::max<qint64>(1, (2 * h + 1) / kWindowSamples);
    const qint64 span = stride * ((2 * h) / stride); // the last sample's offset from the first
    std::vector<SortedWindow> windows(static_cast<size_t>(stride));
    std::vector<bool> filled(static_cast<size_t>(stride), false);
    for (qint64 b = 0; b < blocks; ++b) {
        const qint64 first = b - h;
        if (first < 0 || first + span > blocks - 1) {
            level[size_t(b)] = windowLevel(med, b, half, quantile, &scratch);
            continue;
        }
        SortedWindow &w = windows[size_t(b % stride)];
        if (!filled[size_t(b % stride)]) {
            for (qint64 j = first; j <= first + span; j += stride)
                w.add(med[size_t(j)]);
            filled[size_t(b % stride)] = true;
        } else {
            w.remove(med[size_t(first - stride)]);
            w.add(med[size_t(first + span)]);
        }
        const std::vector<double> &v = w.values();
        if (v.size() < 3) {
            level[size_t(b)] = windowLevel(med, b, half, quantile, &scratch);
            continue;
        }
        const size_t at = std::min(v.size() - 1, size_t(std::lround(quantile * double(v.size() - 1))));
        level[size_t(b)] = v[at];
    }
    return level;
}


std::vector<double> restLevel(const std::vector<int> &x, const std::vector<uint8_t> &skip, const RestOptions &o)
{
    const qint64 n = qint64(x.size());
    if (n == 0)
        return {};
    const qint64 blockFrames = std::max<qint64>(1, o.blockFrames);
    std::vector<double> centres;
    std::vector<double> med = blockMedians(x, skip, blockFrames, &centres);
    if (std::all_of(med.begin(), med.end(), [](double v) { return std::isnan(v); }))
        med = blockMedians(x, {}, blockFrames, &centres);
    const std::vector<double> level = windowLevels(med, o.windowFrames / blockFrames, o.quantile);
    // Between block centres the level is drawn straight.
    std::vector<double> rest(static_cast<size_t>(n));
    size_t j = 0;
    for (qint64 i = 0; i < n; ++i) {
        while (j + 1 < centres.size() && centres[j + 1] < i)
            ++j;
        double r = level[j];
        if (j + 1 < centres.size() && i > centres[j]) {
            const double f = (i - centres[j]) / (centres[j + 1] - centres[j]);
            r = level[j] + f * (level[j + 1] - level[j]);
        }
        rest[size_t(i)] = r;
    }
    return rest;
}

double robustSd(const std::vector<int> &x, const std::vector<double> &rest, const std::vector<uint8_t> &skip)
{
    const size_t n = x.size();
    const size_t stride = std::max<size_t>(1, n >> 20);
    std::vector<double> r;
    // Room for every sample at once: growing by doubling would hold the
    // old and the new room together, the most memory a night's figures take.
    r.reserve((n + stride - 1) / stride);
    for (size_t i = 0; i < n; i += stride)
        if ((skip.empty() || !skip[i]) && !std::isnan(rest[i]))
            r.push_back(x[i] - rest[i]);
    if (r.empty())
        return 0;
    std::nth_element(r.begin(), r.begin() + long(r.size() / 2), r.end());
    const double m = r[r.size() / 2];
    for (double &v : r)
        v = std::abs(v - m);
    std::nth_element(r.begin(), r.begin() + long(r.size() / 2), r.end());
    return 1.4826 * r[r.size() / 2];
}

} // namespace tuning
