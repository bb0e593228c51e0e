// SPDX-License-Identifier: GPL-3.0-or-later
#include "valuestore.h"

#include <algorithm>
#include <atomic>

namespace tuning {

// Holds frames of channel values either in blocks of its own or as a view of lists held elsewhere,
// and reads both through the same calls. A non-null m_lists marks a view; m_raw is a shortcut that
// a snapshot of a view sets up. Appending to a view first turns it into blocks. The lineage number
// stays through appends and moves along with the frames, while a reset, a new view or a snapshot
// draws a new one.
quint64 ValueStore::nextLineage()
{
    static std::atomic<quint64> last {0};
    // Atomic, as stores on several threads may draw numbers at once; the first one drawn is 1.
    return ++last;
}

ValueStore::ValueStore(ValueStore &&other) noexcept
{
    *this = std::move(other);
}

ValueStore &ValueStore::operator=(ValueStore &&other) noexcept
{
    // Without this, a store moved onto itself would be emptied by the clearing below.
    if (this == &other)
        return *this;
    m_lineage = other.m_lineage;
    m_channels = other.m_channels;
    m_frames = other.m_frames;
    m_blocks = std::move(other.m_blocks);
    m_viewed = std::move(other.m_viewed);
    m_held = std::move(other.m_held);
    m_first = other.m_first;
    // Moving a vector keeps its elements where they are, so m_viewed may go on pointing into
    // m_held.
    m_lists = other.m_lists ? m_viewed.data() : nullptr;
    m_rawAt = std::move(other.m_rawAt);
    m_raw = other.m_raw ? m_rawAt.data() : nullptr;
    other.m_lineage = nextLineage();
    other.m_channels = 0;
    other.m_frames = 0;
    other.m_blocks.clear();
    other.endView();
    return *this;
}

void ValueStore::endView()
{
    // Frame count and lineage are left as they are: the callers set those themselves.
    m_lists = nullptr;
    m_viewed.clear();
    m_held.clear();
    m_raw = nullptr;
    m_rawAt.clear();
    m_first = 0;
}

void ValueStore::reset(int channels)
{
    m_lineage = nextLineage();
    m_channels = channels;
    m_frames = 0;
    m_blocks.clear();
    endView();
}

void ValueStore::view(const std::vector<const QList<quint16> *> &lists, qint64 first, qint64 frames)
{
    reset(int(lists.size()));
    m_viewed = lists;
    // With no lists the store counts as block storage, so its frame count has to be 0 too.
    m_lists = m_viewed.empty() ? nullptr : m_viewed.data();
    m_first = first;
    m_frames = m_lists ? frames : 0;
}

const uint16_t *ValueStore::viewRun(qint64 frame, int channel, qint64 *count, int *stride) const
{
    // The m_raw pointers already stand at m_first, so just the frame is added. With 8-byte
    // pointers the stride is 4, and frame 3 lies 12 values on.
    const uint16_t *at = m_raw ? m_raw[channel] + size_t(frame) * kListStride : &m_lists[channel]->at(int(m_first + frame));
    if (stride) {
        *stride = kListStride;
        *count = m_frames - frame;
    } else {
        *count = 1;
    }
    return at;
}

void ValueStore::append(const uint16_t *values)
{
    if (m_lists) {
        // Appended values are the store's own: the viewed ones become so too.
        ValueStore own;
        own.reset(m_channels);
        std::vector<uint16_t> v(static_cast<size_t>(m_channels));
        for (qint64 i = 0; i < m_frames; ++i) {
            frame(i, v.data());
            own.append(v.data());
        }
        own.m_lineage = m_lineage; // the frames stored are the same
        *this = std::move(own);
    }
    // Zero when there is no block yet or the last one is full: frame 65536 opens the second block.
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
    if (m_raw) {
        const size_t at = size_t(frame) * kListStride;
        for (int c = 0; c < m_channels; ++c)
            values[c] = m_raw[c][at];
        return;
    }
    if (m_lists) {
        const int at = int(m_first + frame);
        for (int c = 0; c < m_channels; ++c)
            values[c] = m_lists[c]->at(at);
        return;
    }
    // The frame must be below frames(), which is not checked. Frame 70000 is in block 1 at place
    // 4464.
    const uint16_t *block = m_blocks[size_t(frame / kBlockFrames)].get();
    const size_t in = size_t(frame % kBlockFrames);
    for (int c = 0; c < m_channels; ++c)
        values[c] = block[size_t(c) * kBlockFrames + in];
}

ValueStore ValueStore::snapshot(qint64 frames) const
{
    ValueStore s; // a lineage of its own
    if (m_lists) {
        s.m_held.reserve(size_t(m_channels));
        for (int c = 0; c < m_channels; ++c)
            s.m_held.push_back(*m_lists[c]);
        s.m_channels = m_channels;
        s.m_frames = std::min(frames, m_frames);
        s.m_first = m_first;
        // Pointers are taken once all copies are in, as a growing m_held could still move them.
        for (const QList<quint16> &list : s.m_held)
            s.m_viewed.push_back(&list);
        s.m_lists = s.m_viewed.empty() ? nullptr : s.m_viewed.data();
        // Without a frame to show, m_first may lie past a list's end, so no address is taken.
        if (s.m_lists && s.m_frames > 0) {
            for (const QList<quint16> &list : s.m_held)
                s.m_rawAt.push_back(&list.at(int(s.m_first)));
            s.m_raw = s.m_rawAt.data();
        }
        return s;
    }
    s.m_channels = m_channels;
    s.m_frames = std::min(frames, m_frames);
    const size_t blockValues = size_t(m_channels) * kBlockFrames;
    for (qint64 first = 0; first < s.m_frames; first += kBlockFrames) {
        const std::shared_ptr<uint16_t[]> &block = m_blocks[size_t(first / kBlockFrames)];
        // Blocks the snapshot fills are shared. Of 100000 frames, the first 65536 are shared and
        // the block with the other 34464 is copied, even if this store has filled it since.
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
