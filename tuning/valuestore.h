// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The values of a capture, two bytes each, in blocks of frames, each block
// channel after channel: a channel's run of values reads straight through,
// and frames are added without moving what is stored. A block once full is
// never written again, so a snapshot shares it instead of copying.

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace tuning {

class ValueStore
{
public:
    static constexpr int kBlockFrames = 1 << 16;

    ValueStore() = default;
    ValueStore(ValueStore &&) = default;
    ValueStore &operator=(ValueStore &&) = default;
    // Copies would share blocks that appending writes: snapshot() instead.
    ValueStore(const ValueStore &) = delete;
    ValueStore &operator=(const ValueStore &) = delete;

    void reset(int channels);
    void append(const uint16_t *values);
    qint64 frames() const { return m_frames; }
    int channels() const { return m_channels; }
    uint16_t at(qint64 frame, int channel) const
    {
        return m_blocks[size_t(frame / kBlockFrames)][size_t(channel) * kBlockFrames + size_t(frame % kBlockFrames)];
    }
    void frame(qint64 frame, uint16_t *values) const;
    // Channel's values from frame (below frames()) on as they lie in memory:
    // a pointer to frame's, and in *count how many frames follow in a row
    // (at least 1), so a long pass reads runs instead of one value a call.
    const uint16_t *run(qint64 frame, int channel, qint64 *count) const
    {
        const qint64 in = frame % kBlockFrames;
        *count = std::min<qint64>(kBlockFrames - in, m_frames - frame);
        return &m_blocks[size_t(frame / kBlockFrames)][size_t(channel) * kBlockFrames + size_t(in)];
    }
    // The first frames (at most frames()) as a store of their own, for a
    // reader on another thread while this one grows or is reset: the blocks
    // they fill are shared, only the last, part-filled one is copied.
    ValueStore snapshot(qint64 frames) const;
    // Frames stored under one lineage never change, and a reset or a
    // snapshot starts a new one: a reader that drew some frames may keep
    // what it drew while the lineage is the same.
    quint64 lineage() const { return m_lineage; }

private:
    static quint64 nextLineage();

    quint64 m_lineage = nextLineage();
    int m_channels = 0;
    qint64 m_frames = 0;
    std::vector<std::shared_ptr<uint16_t[]>> m_blocks;
};

} // namespace tuning
