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

namespace {

unsigned char at(const char *data, int i)
{
    return static_cast<unsigned char>(data[i]);
}

// Position of the first AA 55 that starts at or after from and ends before
// limit, or -1.
int findSync(const char *data, int from, int limit)
{
    const char *p = data + from;
    const char *const last = data + limit - 1; // the pair needs one byte after
    while (p < last) {
        const void *hit = std::memchr(p, kSync1, static_cast<size_t>(last - p));
        if (!hit)
            return -1;
        p = static_cast<const char *>(hit);
        if (static_cast<unsigned char>(p[1]) == kSync2)
            return static_cast<int>(p - data);
        ++p;
    }
    return -1;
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
    // One starts a frame whose bytes have not all come; the scan stopped
    // there.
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
        const bool followed = followedAt(data, size, s + c.length, ended) == Follow::Yes;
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

Result cutBytes(QByteArray &buffer, const QByteArray &bytes, bool useCheckSum, int &noFrameCount, bool ended)
{
    Result result;
    appendRead(buffer, bytes);

    // As in the window's cutter: a start offset moves, the consumed bytes
    // leave the buffer once at the end.
    const char *const data = buffer.constData();
    const int size = buffer.size();
    int start = 0;      // first byte still in the buffer
    int keep = -1;      // where the kept tail starts; -1: from start
    int frameBytes = 0; // bytes of complete frames, taken or dropped, in this call

    const auto wait = [&](int p, Stop stop) {
        result.stop = stop;
        keep = p;
    };

    while (size - start >= 3) {
        ++noFrameCount;
        ++result.passes;

        const int p = findSync(data, start, size);
        if (p < 0) {
            if (size - start < framecutter::kClearLimit) {
                result.stop = Stop::NoSync;
            } else {
                result.stop = Stop::Cleared;
                keep = at(data, size - 1) == kSync1 ? size - 1 : size;
            }
            break;
        }
        const Candidate c = candidateAt(data, size, p, useCheckSum);
        if (c.kind == Kind::CountPending) {
            wait(p, Stop::CountPending);
            break;
        }
        if (c.kind == Kind::NoFrame) {
            start = p + 2;
            ++result.skippedSyncs;
            continue;
        }
        if (c.kind == Kind::Pending) {
            // At the end of the stream a frame that never completed was no
            // frame: the search goes on after its sync pair.
            if (ended) {
                start = p + 2;
                continue;
            }
            wait(p, Stop::FramePending);
            break;
        }

        const Follow follow = followedAt(data, size, p + c.length, ended);
        const Inside inside = lookInside(data, size, p, c.length, useCheckSum, ended);
        if (c.kind == Kind::Good) {
            // A good frame is noise whose checksum came out right by chance
            // when a more credible frame starts inside it. Which is more
            // credible depends on what is behind it: until that has come, a
            // frame with any frame start inside waits.
            if (follow == Follow::Unknown && (inside.wait || inside.good >= 0 || inside.badFollowed >= 0)) {
                wait(p, Stop::FramePending);
                break;
            }
            const int rival = inside.rival(follow == Follow::Yes);
            if (rival >= 0) {
                start = rival;
                continue;
            }
            if (inside.wait && follow == Follow::No) {
                wait(p, Stop::FramePending);
                break;
            }
            result.frames.append(QByteArray(data + p, c.length));
            noFrameCount = 0;
            start = p + c.length;
            frameBytes += c.length;
            continue;
        }

        // A frame the checksum fails: one whole frame with a wrong checksum
        // only when a frame start comes right behind it and nothing inside it
        // may start a good frame; else the start of a frame cut short, or
        // noise.
        if (inside.good < 0 && inside.badFollowed < 0) {
            if (inside.wait || follow == Follow::Unknown) {
                wait(p, Stop::FramePending);
                break;
            }
            if (follow == Follow::Yes) {
                result.rejected.append(QByteArray(data + p, c.length));
                start = p + c.length;
                frameBytes += c.length;
                continue;
            }
        }
        // Its sync pair is skipped and the search goes on right after it.
        start = p + 2;
    }
    if (size - start < 3 && keep < 0)
        result.stop = Stop::Short;

    const int from = keep < 0 ? start : keep;
    result.skippedBytes = std::min(from, size) - frameBytes;
    if (from >= size)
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
