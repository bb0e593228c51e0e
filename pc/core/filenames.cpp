// SPDX-License-Identifier: GPL-3.0-or-later
#include "filenames.h"

#include <QTextCodec>

namespace filenames {

namespace {

constexpr ushort kEscape = 0xDC00; // a byte b that is not UTF-8 is U+DC00 + b

// The length of the UTF-8 sequence starting at s[0] (n bytes there), 0 when
// it is not one (a stray byte, an overlong form, a surrogate, past U+10FFFF),
// -1 when it may be one cut short by the end of the piece.
int sequence(const uchar *s, int n, uint *code)
{
    const uchar c = s[0];
    if (c < 0x80) {
        *code = c;
        return 1;
    }
    // The second byte's range rules out overlong forms, surrogates and
    // anything past U+10FFFF.
    int len;
    uchar lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        lo = c == 0xE0 ? 0xA0 : lo;
        hi = c == 0xED ? 0x9F : hi;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        lo = c == 0xF0 ? 0x90 : lo;
        hi = c == 0xF4 ? 0x8F : hi;
    } else {
        return 0;
    }
    *code = c & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if (i >= n)
            return -1;
        const uchar b = s[i];
        if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80)
            return 0;
        *code = (*code << 6) | (b & 0x3F);
    }
    return len;
}

class ByteKeepingUtf8 : public QTextCodec
{
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 keeping every byte"); }
    int mibEnum() const override { return -106; }

protected:
    // A sequence cut short by the end of one piece waits in the state for
    // the next.
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        QByteArray bytes;
        if (state && state->remainingChars > 0) {
            for (int i = 0; i < state->remainingChars; ++i)
                bytes += char(state->state_data[i]);
            state->remainingChars = 0;
        }
        bytes.append(in, length);
        const auto *s = reinterpret_cast<const uchar *>(bytes.constData());
        const int n = bytes.size();
        QString out;
        out.reserve(n);
        for (int i = 0; i < n;) {
            uint code = 0;
            const int len = sequence(s + i, n - i, &code);
            if (len < 0 && state) {
                for (int k = i; k < n; ++k)
                    state->state_data[k - i] = s[k];
                state->remainingChars = n - i;
                break;
            }
            if (len <= 0) {
                out += QChar(ushort(kEscape + s[i]));
                ++i;
                continue;
            }
            if (code >= 0x10000) {
                out += QChar(QChar::highSurrogate(code));
                out += QChar(QChar::lowSurrogate(code));
            } else {
                out += QChar(ushort(code));
            }
            i += len;
        }
        return out;
    }

    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        QByteArray out;
        out.reserve(length * 3);
        ushort high = state && state->remainingChars ? ushort(state->state_data[0]) : 0;
        if (state)
            state->remainingChars = 0;
        const auto put = [&out](uint code) {
            if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                out += char(0xC0 | (code >> 6));
                out += char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out += char(0xE0 | (code >> 12));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            } else {
                out += char(0xF0 | (code >> 18));
                out += char(0x80 | ((code >> 12) & 0x3F));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            }
        };
        for (int i = 0; i < length; ++i) {
            const ushort u = in[i].unicode();
            if (high) {
                if (QChar::isLowSurrogate(u)) {
                    put(QChar::surrogateToUcs4(high, u));
                    high = 0;
                    continue;
                }
                out += '?';
                high = 0;
            }
            if (QChar::isHighSurrogate(u))
                high = u;
            else if (u >= kEscape + 0x80 && u <= kEscape + 0xFF)
                out += char(u - kEscape);
            else if (QChar::isLowSurrogate(u))
                out += '?';
            else
                put(u);
        }
        if (high) {
            if (state) {
                state->state_data[0] = high;
                state->remainingChars = 1;
            } else {
                out += '?';
            }
        }
        return out;
    }
};

} // namespace

QTextCodec *byteKeepingUtf8()
{
    // Qt keeps every codec made until the program ends.
    static ByteKeepingUtf8 *codec = new ByteKeepingUtf8;
    return codec;
}

void keepEveryByte()
{
    if (QTextCodec::codecForLocale()->mibEnum() == 106)
        QTextCodec::setCodecForLocale(byteKeepingUtf8());
}

} // namespace filenames
