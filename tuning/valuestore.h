// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The values of a capture, two bytes each, in blocks of frames, each block
// channel after channel: a channel's run of values reads straight through,
// and frames are added without moving what is stored. A block once full is
// never written again, so a snapshot shares it instead of copying.
//
// Or a view of values held elsewhere, one list per channel (the window's
// series): read where they lie, never copied, so a capture's values are in
// memory once.

#include <QList>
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
    // A view moves with its lists' pointers (they live in the vectors'
    // memory, which moves along); the store moved from is left empty.
    ValueStore(ValueStore &&other) noexcept;
    ValueStore &operator=(ValueStore &&other) noexcept;
    // Copies would share blocks that appending writes: snapshot() instead.
    ValueStore(const ValueStore &) = delete;
    ValueStore &operator=(const ValueStore &) = delete;

    void reset(int channels);
    // On a view, the frames viewed are copied into blocks of the store's
    // own first, and the view ends.
    void append(const uint16_t *values);
    qint64 frames() const { return m_frames; }
    int channels() const { return m_channels; }
    uint16_t at(qint64 frame, int channel) const
    {
        if (Q_UNLIKELY(m_lists != nullptr))
            return m_raw ? m_raw[channel][size_t(frame) * kListStride] : m_lists[channel]->at(int(m_first + frame));
        return m_blocks[size_t(frame / kBlockFrames)][size_t(channel) * kBlockFrames + size_t(frame % kBlockFrames)];
    }
    void frame(qint64 frame, uint16_t *values) const;
    // Channel's values from frame (below frames()) on as they lie in memory:
    // a pointer to frame's, and in *count how many frames follow (at least
    // 1), *stride values apart (1 in the store's blocks; a view's lists lay
    // theirs further apart), so a long pass reads runs instead of one value
    // a call. Without stride, *count frames lie side by side.
    const uint16_t *run(qint64 frame, int channel, qint64 *count, int *stride = nullptr) const
    {
        if (Q_UNLIKELY(m_lists != nullptr))
            return viewRun(frame, channel, count, stride);
        if (stride)
            *stride = 1;
        const qint64 in = frame % kBlockFrames;
        *count = std::min<qint64>(kBlockFrames - in, m_frames - frame);
        return &m_blocks[size_t(frame / kBlockFrames)][size_t(channel) * kBlockFrames + size_t(in)];
    }
    // The first frames (at most frames()) as a store of their own, for a
    // reader on another thread while this one grows or is reset: the blocks
    // they fill are shared, only the last, part-filled one is copied. Of a
    // view: a view of shared copies of its lists (Qt's implicit sharing), so
    // the values stay as they were, and in memory once, whatever becomes of
    // the lists viewed.
    ValueStore snapshot(qint64 frames) const;

    // A view: channel c's frame f is (*lists[c])[first + f], for frames
    // frames. The lists must stay where they are (not destroyed, not
    // replaced) for as long as the view reads them, and may only grow;
    // reset() ends the view. A new lineage.
    void view(const std::vector<const QList<quint16> *> &lists, qint64 first, qint64 frames);
    // The view now covers frames (at least those it covered: the lists grew).
    void viewMore(qint64 frames) { m_frames = std::max(m_frames, frames); }
    bool viewing() const { return m_lists != nullptr; }
    // Where the view's frame 0 lies in its lists.
    qint64 viewFirst() const { return m_first; }
    const QList<quint16> *viewedList(int channel) const { return m_lists ? m_lists[channel] : nullptr; }
    // How far apart a list's values lie, in values: each has a pointer's room.
    static constexpr int kListStride = int(sizeof(void *) / sizeof(quint16));
    // Frames stored under one lineage never change, and a reset or a
    // snapshot starts a new one: a reader that drew some frames may keep
    // what it drew while the lineage is the same.
    quint64 lineage() const { return m_lineage; }

private:
    static quint64 nextLineage();
    const uint16_t *viewRun(qint64 frame, int channel, qint64 *count, int *stride) const;
    void endView();

    quint64 m_lineage = nextLineage();
    int m_channels = 0;
    qint64 m_frames = 0;
    std::vector<std::shared_ptr<uint16_t[]>> m_blocks;
    // A view: the lists per channel (m_lists is m_viewed's data, null when
    // not a view), from m_first on; a snapshot's shared copies of them in
    // m_held, which m_viewed then points into.
    const QList<quint16> *const *m_lists = nullptr;
    std::vector<const QList<quint16> *> m_viewed;
    std::vector<QList<quint16>> m_held;
    // A snapshot's lists never change: where each channel's frame 0 lies
    // is known for good, and read straight (m_raw is m_rawAt's data).
    const uint16_t *const *m_raw = nullptr;
    std::vector<const uint16_t *> m_rawAt;
    qint64 m_first = 0;
};

// A list of values holds each in a pointer's room, at its start.
static_assert(!QTypeInfo<quint16>::isLarge && !QTypeInfo<quint16>::isStatic,
              "a QList<quint16> holds its values in place");

// A channel's lowest and highest value over frames from to to - 1 (from <
// to), each at the first frame that has it.
struct Extremes
{
    int lo = 65536, hi = -1;
    qint64 loAt = 0, hiAt = 0;
};

// Read as runs of the store, not a value a call: the key view and the
// report scan every frame of their curves with it.
inline Extremes extremesOf(const ValueStore &values, int channel, qint64 from, qint64 to)
{
    Extremes e;
    e.loAt = e.hiAt = from;
    for (qint64 j = from; j < to;) {
        qint64 count = 0;
        int stride = 1;
        const uint16_t *run = values.run(j, channel, &count, &stride);
        count = std::min(count, to - j);
        for (qint64 t = 0; t < count; ++t) {
            const int v = run[t * stride];
            if (v < e.lo) {
                e.lo = v;
                e.loAt = j + t;
            }
            if (v > e.hi) {
                e.hi = v;
                e.hiAt = j + t;
            }
        }
        j += count;
    }
    return e;
}

} // namespace tuning
