// SPDX-License-Identifier: GPL-3.0-or-later
#include "framecutter.h"

#include "checksum.h"

#include <cstring>

namespace framecutter {

namespace {

// The first read into an empty buffer is shared, not copied.
void appendRead(QByteArray &buffer, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (buffer.isEmpty())
        buffer = bytes;
    else
        buffer.append(bytes);
}

// Everything in front of from leaves the buffer.
void dropFront(QByteArray &buffer, int from)
{
    if (from >= buffer.size())
        buffer.clear();
    else if (from > 0)
        buffer.remove(0, from);
}

// No sync pair in the rest of the buffer: the stop, and where the kept tail
// starts (-1: from start). Past kClearLimit the bytes are dropped but for a
// last AA that may begin a pair.
int stopWithoutSync(const char *data, int size, int start, Result &result)
{
    if (size - start < kClearLimit) {
        result.stop = Stop::NoSync;
        return -1;
    }
    result.stop = Stop::Cleared;
    return static_cast<unsigned char>(data[size - 1]) == kSync1 ? size - 1 : size;
}

// A complete frame: accepted, or rejected by its checksum.
void takeFrame(QByteArray frame, bool useCheckSum, Result &result, int &noFrameCount)
{
    if (!useCheckSum || verifyCheckSum(frame, frame.size())) {
        result.frames.append(frame);
        noFrameCount = 0;
    } else {
        result.rejected.append(frame);
    }
}

} // namespace

int findSync(const char *data, int from, int size)
{
    const char *p = data + from;
    const char *const last = data + size - 1; // the pair needs one byte after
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

Result cut(QByteArray &buffer, const QByteArray &bytes, bool useCheckSum, int &noFrameCount)
{
    Result result;
    appendRead(buffer, bytes);

    // Frames are cut by moving a start offset; the consumed bytes leave the
    // buffer once at the end, so a large read costs linear time.
    const char *const data = buffer.constData();
    const int size = buffer.size();
    int start = 0; // first byte still in the buffer
    int keep = -1; // where the kept tail starts; -1: from start
    int frameBytes = 0; // bytes of complete frames cut in this call

    while (size - start >= 3) {
        ++noFrameCount;
        ++result.passes;

        const int p = findSync(data, start, size);
        if (p < 0) {
            keep = stopWithoutSync(data, size, start, result);
            break;
        }
        if (p + 2 >= size) {
            result.stop = Stop::CountPending;
            keep = p;
            break;
        }
        const int count = static_cast<unsigned char>(data[p + 2]);
        if (count > kMaxCount) {
            // Not a frame start after all: drop through the sync pair and
            // search on from the count byte.
            start = p + 2;
            ++result.skippedSyncs;
            continue;
        }
        const int length = frameLength(count);
        if (p + length > size) {
            // Nothing in front of the sync pair can start a frame any more,
            // so only the frame's own bytes are kept while it completes.
            result.stop = Stop::FramePending;
            keep = p;
            break;
        }

        takeFrame(QByteArray(data + p, length), useCheckSum, result, noFrameCount);
        start = p + length;
        frameBytes += length;
    }
    if (size - start < 3 && keep < 0)
        result.stop = Stop::Short;

    const int from = keep < 0 ? start : keep;
    result.skippedBytes = qMin(from, size) - frameBytes;
    dropFront(buffer, from);
    return result;
}

} // namespace framecutter
