// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturecutter.h"

#include "core/checksum.h"

#include <algorithm>
#include <cstring>

namespace capturecutter {

using framecutter::kSync1;
using framecutter::kSync2;
using framecutter::Result;
using framecutter::Stop;
using framecutter::findSync;

namespace {

unsigned char at(const char *data, int i)
{
    return static_cast<unsigned char>(data[i]);
}

// What the bytes at a sync pair make.
enum class Kind {
    CountPending, // the count byte has not come
    NoFrame,      // count above kMaxCount
    Pending,      // the frame is not complete
    Good,         // complete, checksum right (or not checked)
    Bad,          // complete, checksum wrong
};

struct Candidate {
    Kind kind;
    int length = 0;
};

Candidate candidateAt(const char *data, int size, int p, bool useCheckSum)
{
    if (p + 2 >= size)
        return {Kind::CountPending};
    const int count = at(data, p + 2);
    if (count > framecutter::kMaxCount)
        return {Kind::NoFrame};
    const int length = framecutter::frameLength(count);
    if (p + length > size)
        return {Kind::Pending, length};
    const bool good = !useCheckSum || checkSumOf(data + p, length - 1) == at(data, p + length - 1);
    return {good ? Kind::Good : Kind::Bad, length};
}

// Whether a frame start comes at end: yes, no, or not known until more bytes
// come. Once the stream has ended, its end is where a frame ends.
enum class Follow { Yes, No, Unknown };

Follow followedAt(const char *data, int size, int end, bool ended)
{
    if (end + 1 < size)
        return at(data, end) == kSync1 && at(data, end + 1) == kSync2 ? Follow::Yes : Follow::No;
    if (ended)
        return end == size ? Follow::Yes : Follow::No;
    if (end + 1 == size && at(data, end) != kSync1)
        return Follow::No;
    return Follow::Unknown;
}

// What the sync pairs inside the complete frame at p (after its own pair)
// start, up to the one of its last byte; each the first such, or -1.
struct Inside {
    int good = -1;               // a good frame
    int goodFollowedInside = -1; // a good frame with a frame start behind it before the end
    int badFollowed = -1;        // a frame with a wrong checksum and a frame start behind it
    // One starts a frame whose bytes, or the two behind it, have not all
    // come; the scan stopped there.
    bool wait = false;

    // Where a frame more credible than the one at p starts, when that one
    // has a frame start behind it (followed) or not. Inside one that is
    // followed, a good frame followed by another frame start inside it: the
    // frame at p then spans more than one whole frame. Inside one that is
    // not, any frame.
    int rival(bool followed) const
    {
        if (followed)
            return goodFollowedInside;
        if (good >= 0 && badFollowed >= 0)
            return std::min(good, badFollowed);
        return std::max(good, badFollowed);
    }
};

Inside lookInside(const char *data, int size, int p, int length, bool useCheckSum, bool ended)
{
    Inside inside;
    const int end = p + length;
    // The frame's last byte may begin a pair whose second byte is to come.
    if (!ended && end == size && at(data, end - 1) == kSync1) {
        inside.wait = true;
        return inside;
    }
    const auto first = [](int &slot, int s) {
        if (slot < 0)
            slot = s;
    };
    const int limit = std::min(size, end + 1);
    for (int s = findSync(data, p + 2, limit); s >= 0; s = findSync(data, s + 1, limit)) {
        const Candidate c = candidateAt(data, size, s, useCheckSum);
        if (c.kind == Kind::CountPending || c.kind == Kind::Pending) {
            // What never came cannot have been swallowed.
            if (ended)
                continue;
            inside.wait = true;
            break;
        }
        if (c.kind == Kind::NoFrame)
            continue;
        const Follow follow = followedAt(data, size, s + c.length, ended);
        if (follow == Follow::Unknown) {
            inside.wait = true;
            break;
        }
        const bool followed = follow == Follow::Yes;
        if (c.kind == Kind::Bad) {
            if (followed)
                first(inside.badFollowed, s);
            continue;
        }
        first(inside.good, s);
        if (followed && s + c.length < end)
            first(inside.goodFollowedInside, s);
    }
    return inside;
}

void appendRead(QByteArray &buffer, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (buffer.isEmpty())
        buffer = bytes;
    else
        buffer.append(bytes);
}

// One call's cut of the buffer. As in the window's cutter a start offset
// moves and the consumed bytes leave the buffer once at the end, so a large
// read costs linear time.
class Cut
{
public:
    Cut(const QByteArray &buffer, bool useCheckSum, bool ended)
        : m_data(buffer.constData()), m_size(buffer.size()), m_useCheckSum(useCheckSum), m_ended(ended)
    {
    }

    // Cuts until more bytes are needed; the frames, the drops and the bytes
    // skipped are in result, the bytes to keep start at keepFrom().
    void run(int &noFrameCount)
    {
        while (m_size - m_start >= 3) {
            ++noFrameCount;
            ++m_result.passes;
            if (!step(noFrameCount))
                break;
        }
        if (m_size - m_start < 3 && m_keep < 0)
            m_result.stop = Stop::Short;
        m_result.skippedBytes = std::min(keepFrom(), m_size) - m_frameBytes;
    }

    int keepFrom() const { return m_keep < 0 ? m_start : m_keep; }
    Result &result() { return m_result; }

private:
    // One frame start looked at; false when the cut waits for bytes.
    bool step(int &noFrameCount)
    {
        const int p = findSync(m_data, m_start, m_size);
        if (p < 0) {
            if (m_size - m_start < framecutter::kClearLimit) {
                m_result.stop = Stop::NoSync;
            } else {
                m_result.stop = Stop::Cleared;
                m_keep = at(m_data, m_size - 1) == kSync1 ? m_size - 1 : m_size;
            }
            return false;
        }
        const Candidate c = candidateAt(m_data, m_size, p, m_useCheckSum);
        switch (c.kind) {
        case Kind::CountPending:
            return wait(p, Stop::CountPending);
        case Kind::NoFrame:
            m_start = p + 2;
            ++m_result.skippedSyncs;
            return true;
        case Kind::Pending:
            // At the end of the stream a frame that never completed was no
            // frame: the search goes on after its sync pair.
            if (!m_ended)
                return wait(p, Stop::FramePending);
            m_start = p + 2;
            return true;
        case Kind::Good:
            return good(p, c.length, noFrameCount);
        case Kind::Bad:
            return bad(p, c.length);
        }
        return false;
    }

    // A good frame is noise whose checksum came out right by chance when a
    // more credible frame starts inside it. Which is more credible depends on
    // what is behind it: until that has come, a frame with any frame start
    // inside waits.
    bool good(int p, int length, int &noFrameCount)
    {
        const Follow follow = followedAt(m_data, m_size, p + length, m_ended);
        const Inside inside = lookInside(m_data, m_size, p, length, m_useCheckSum, m_ended);
        if (follow == Follow::Unknown && (inside.wait || inside.good >= 0 || inside.badFollowed >= 0))
            return wait(p, Stop::FramePending);
        const int rival = inside.rival(follow == Follow::Yes);
        if (rival >= 0) {
            m_start = rival;
            return true;
        }
        if (inside.wait)
            return wait(p, Stop::FramePending);
        m_result.frames.append(QByteArray(m_data + p, length));
        noFrameCount = 0;
        m_start = p + length;
        m_frameBytes += length;
        return true;
    }

    // A frame the checksum fails: one whole frame with a wrong checksum only
    // when a frame start comes right behind it and nothing inside it may
    // start a frame; else the start of a frame cut short, or noise, whose
    // sync pair is skipped so the search goes on right after it.
    bool bad(int p, int length)
    {
        const Follow follow = followedAt(m_data, m_size, p + length, m_ended);
        const Inside inside = lookInside(m_data, m_size, p, length, m_useCheckSum, m_ended);
        if (inside.good < 0 && inside.badFollowed < 0) {
            if (inside.wait || follow == Follow::Unknown)
                return wait(p, Stop::FramePending);
            if (follow == Follow::Yes) {
                m_result.rejected.append(QByteArray(m_data + p, length));
                m_start = p + length;
                m_frameBytes += length;
                return true;
            }
        }
        m_start = p + 2;
        return true;
    }

    // The bytes from p wait for more; those before it are skipped.
    bool wait(int p, Stop stop)
    {
        m_result.stop = stop;
        m_keep = p;
        return false;
    }

    const char *const m_data;
    const int m_size;
    const bool m_useCheckSum;
    const bool m_ended;
    Result m_result;
    int m_start = 0;      // first byte still in the buffer
    int m_keep = -1;      // where the kept tail starts; -1: from m_start
    int m_frameBytes = 0; // bytes of complete frames, taken or dropped
};

Result cutBytes(QByteArray &buffer, const QByteArray &bytes, bool useCheckSum, int &noFrameCount, bool ended)
{
    appendRead(buffer, bytes);
    Cut cut(buffer, useCheckSum, ended);
    cut.run(noFrameCount);
    const int from = cut.keepFrom();
    Result result = std::move(cut.result());
    if (from >= buffer.size())
        buffer.clear();
    else if (from > 0)
        buffer.remove(0, from);
    return result;
}

} // namespace

Result cut(QByteArray &buffer, const QByteArray &bytes, bool useCheckSum, int &noFrameCount)
{
    return cutBytes(buffer, bytes, useCheckSum, noFrameCount, false);
}

Result cutRest(QByteArray &buffer, bool useCheckSum)
{
    int passes = 0;
    return cutBytes(buffer, QByteArray(), useCheckSum, passes, true);
}

} // namespace capturecutter
