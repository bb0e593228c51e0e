// SPDX-License-Identifier: GPL-3.0-or-later
// Capture file text model: file bytes -> text -> lines -> tokens -> frame
// bytes, checked against the plain Qt reference on the same input, plus the
// token parser alone on UTF-16 input and the save/reload round trip.

#include "core/capturefile.h"
#include "tests/capturereference.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

// Unlike assert, this still fires when NDEBUG is defined, and the abort makes libFuzzer keep the
// input that broke the check.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

void tokensAsUtf16(const uint8_t *data, size_t size)
{
    // An odd last byte is dropped: 5 bytes give 2 units. Tokens of up to 64 units are tried, the
    // empty one included.
    const int n = int(size / 2);
    if (n > 64)
        return;
    QString token(n, Qt::Uninitialized);
    // Low byte first on every host, so a saved input replays alike: 41 00 becomes U+0041. Lone
    // surrogates and NULs come up too.
    for (int i = 0; i < n; ++i)
        token[i] = QChar(ushort(data[2 * i] | (data[2 * i + 1] << 8)));
    bool ok = false;
    const int expected = token.toInt(&ok, 16);
    int value = 0;
    require(capturefile::parseHexToken(token.constData(), token.size(), &value) == ok);
    require(!ok || value == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0 && data[0] == 0xFE) { // one selector byte: the token path
        tokensAsUtf16(data + 1, size - 1);
        return 0;
    }

    const QByteArray file(reinterpret_cast<const char *>(data), int(size));
    const QString text = capturefile::captureText(file);
    require(text == capturereference::text(file));

    capturefile::CaptureReader reader(text);
    const auto expected = capturereference::parse(text);
    require(reader.lineCount() == expected.size());
    require(reader.isEmpty() == text.isEmpty());
    const QStringList lines = capturereference::lines(text);
    // split keeps empty parts, so AA, two spaces and 55 count as three tokens. first() needs a
    // line even for empty text.
    require(reader.firstLineTokenCount() == lines.first().split(QLatin1Char(' ')).size());

    // The branches run in order of precedence: a first line of just BB is also short of four
    // tokens, yet must report FirstTokenNotAA.
    const capturefile::Check check = reader.check();
    if (text.isEmpty())
        require(check == capturefile::Check::EmptyText);
    else if (lines.first().isEmpty())
        require(check == capturefile::Check::EmptyFirstLine);
    else if (lines.first().split(QLatin1Char(' ')).first() != QLatin1String("AA"))
        require(check == capturefile::Check::FirstTokenNotAA);
    else if (reader.firstLineTokenCount() < 4)
        require(check == capturefile::Check::TooFewTokens);
    else
        require(check == capturefile::Check::Ok);

    QVector<QString> stored;
    QByteArray buffer; // the loader's one buffer for every line
    bool ascii = true;
    int i = 0;
    while (reader.nextLine()) {
        // Checked before expected[i] is read, so a reader yielding extra lines stops here; too few
        // are caught after the loop.
        require(i < expected.size());
        require(reader.lineIndex() == i);
        require(reader.tokenCount() == expected[i].tokens);
        const QString line = reader.line();
        require(line == expected[i].trimmed);
        const QByteArray bytes = reader.lineBytes();
        require(bytes == expected[i].bytes);
        // The buffer carries over from the previous line, so a short line after a long one shows
        // whether old bytes linger.
        require(reader.lineBytes(&buffer) == expected[i].tokens && buffer == expected[i].bytes);
        const int count = frame::channelCount(bytes);
        require(count >= -128 && count <= 127);
        for (QChar c : line)
            ascii = ascii && c.unicode() < 0x80;
        stored.append(line);
        ++i;
    }
    require(i == expected.size());

    // Saved and read back, ASCII lines come out as they went in.
    if (ascii) {
        const QByteArray saved = capturefile::captureBytes(stored);
        capturefile::CaptureReader again(capturefile::captureText(saved));
        // Two stored lines must reload as three; the loop below reads only the stored ones.
        require(again.lineCount() == stored.size() + 1);
        for (const QString &line : stored) {
            require(again.nextLine());
            require(again.line() == line);
        }
    }
    return 0;
}
