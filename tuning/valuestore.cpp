// SPDX-License-Identifier: GPL-3.0-or-later
#include "valuestore.h"

#include <algorithm>
#include <atomic>

namespace tuning {

quint64 ValueStore::nextLineage()
{
    static std::atomic<quint64> last {0};
    return ++last;
}

void ValueStore::reset(int channels)
{
    m_lineage = nextLineage();
    m_channels = channels;
    m_frames = 0;
    m_blocks.clear();
}

void ValueStore::append(const uint16_t *values)
{
    const size_t in = size_t(m_frames % kBlockFrames);
    if (in == 0)
        m_blocks.emplace_back(new uint16_t[size_t(m_channels) * kBlockFrames]);
    uint16_t *block = m_blocks.back().get();
    for (int c = 0; c < m_channels; ++c)
        block[size_t(c) * kBlockFrames + in] = values[c];
    ++m_frames;
}

void ValueStore::frame(qint64 frame, uint16_t *values) const
{
    const uint16_t *block = m_blocks[size_t(frame / kBlockFrames)].get();
    const size_t in = size_t(frame % kBlockFrames);
    for (int c = 0; c < m_channels; ++c)
        values[c] = block[size_t(c) * kBlockFrames + in];
}

ValueStore ValueStore::snapshot(qint64 frames) const
{
    ValueStore s; // a lineage of its own
    s.m_channels = m_channels;
    s.m_frames = std::min(frames, m_frames);
    const size_t blockValues = size_t(m_channels) * kBlockFrames;
    for (qint64 first = 0; first < s.m_frames; first += kBlockFrames) {
        const std::shared_ptr<uint16_t[]> &block = m_blocks[size_t(first / kBlockFrames)];
        if (first + kBlockFrames <= s.m_frames) {
            s.m_blocks.push_back(block);
        } else {
            // The snapshot's own appends go on in this block.
            s.m_blocks.emplace_back(new uint16_t[blockValues]);
            std::copy(block.get(), block.get() + blockValues, s.m_blocks.back().get());
        }
    }
    return s;
}

} // namespace tuning
