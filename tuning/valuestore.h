#pragma once
// The values of a capture, two bytes each, in blocks of frames, each block
// channel after channel: a channel's run of values reads straight through,
// and frames are added without moving what is stored.

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

namespace tuning {

class ValueStore
{
public:
    static constexpr int BlockFrames = 1 << 16;

    void reset(int channels);
    void append(const uint16_t *values);
    qint64 frames() const { return m_frames; }
    int channels() const { return m_channels; }
    uint16_t at(qint64 frame, int channel) const
    {
        return m_blocks[size_t(frame / BlockFrames)][size_t(channel) * BlockFrames + size_t(frame % BlockFrames)];
    }
    void frame(qint64 frame, uint16_t *values) const;

private:
    int m_channels = 0;
    qint64 m_frames = 0;
    std::vector<std::unique_ptr<uint16_t[]>> m_blocks;
};

} // namespace tuning
