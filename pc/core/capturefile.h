// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Capture files as text: reading one back into frame lines and frame bytes,
// and building the bytes of a saved one. No widgets here; the main window
// shows the dialogs and messages and feeds the frames to the display.
//
// One reader, CaptureReader, serves the window's loader and palvitra-cli;
// both take the file's bytes through one loop, CaptureBytes (capturebytes.h).
// How a file reads, on both sides:
//   - its bytes up to the first zero byte, decoded as UTF-8, are the text;
//   - the text splits into lines at every CR LF (empty lines kept). That is
//     the window's rule (LineEnds::CrLf), the only line end its Save writes:
//     there LF alone ends no line. palvitra-cli reads with LineEnds::CrLfOrLf,
//     where LF alone ends a line as well, for files passed through tools
//     that drop the CR;
//   - the first line decides (check()): not empty, first token "AA", at
//     least four tokens, and no line longer than kMaxLineLength;
//   - a line splits into tokens at every single space (empty tokens kept).
// What each side then makes of a line:
//   - the window skips every line whose token count differs from the first
//     line's (firstLineTokenCount()), and every token that
//     QString::toInt(base 16) accepts gives the low 8 bits of its value as
//     one frame byte; the others (the "|" and the date and time of a time
//     stamp, empty tokens) give nothing (lineBytes());
//   - palvitra-cli refuses the file at the first line that is not a whole
//     frame like the first (cli/capturestream.h says exactly what).
#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QVector>

#include <functional>

#include "common/result.h"
#include "frame.h"
#include "framecutter.h"

namespace capturefile {

// The display has one palette colour, graph and check box per channel, as
// many as a frame can carry.
constexpr int kMaxChannels = framecutter::kMaxCount;

// Result of looking at a file before anything on screen is touched.
enum class Check {
    Ok,
    EmptyText,       // no text at all
    EmptyFirstLine,  // format error (0)
    FirstTokenNotAA, // format error (1)
    TooFewTokens,    // format error (2)
    LineTooLong,     // format error (3): a line far longer than any frame line
};

// A frame line is at most 203 characters, 229 with its time stamp. A file
// with a longer line than this was never a capture, and laying out such a
// line in the pane costs time out of all proportion to the file.
constexpr int kMaxLineLength = 4096;
// A run of more bytes than this without a line feed is a line longer than
// kMaxLineLength characters, whatever UTF-8 it holds (a character takes at
// most four bytes): a reader can refuse it before decoding it.
constexpr int kMaxLineBytes = 4 * (kMaxLineLength + 2);

// Which line ends a reader splits at (see the top of this file).
enum class LineEnds {
    CrLf,     // the window: only CR LF ends a line
    CrLfOrLf, // palvitra-cli: LF alone too; a CR before the LF is no part of the line
};

// Exactly QString::toInt(ok, 16) on the token: leading and trailing white
// space, a sign, a "0x" prefix and out-of-range values behave as there.
// Plain hexadecimal digits, the bulk of every file, take a fast path.
bool parseHexToken(const QChar *token, int length, int *value);

// The text of a file: bytes before the first zero byte, as UTF-8.
QString captureText(const QByteArray &fileBytes);
// size bytes as UTF-8, exactly QString::fromUtf8; bytes all ASCII, as every
// capture's are, widened many at a time.
QString decodeText(const char *data, int size);
// The same into *text, whose storage is reused when it is not shared and
// the bytes are ASCII: a reader in pieces allocates no piece anew.
void decodeText(const char *data, int size, QString *text);

// captureText of all the bytes left in device, read (CaptureBytes) and
// decoded in pieces of about pieceBytes with step() called between pieces,
// so a window can keep repainting while a large file comes in. The text is cut only between two
// ASCII bytes, where UTF-8 decoding has nothing pending, so it is exactly
// captureText's, with one exception: once the bytes hold a line that is
// certainly longer than kMaxLineLength, reading stops there, when the text
// read so far already gets CaptureReader::check()'s verdict on the whole
// file (the first line complete, or at least four of its tokens read). A
// file that is no capture is then refused at once, whatever its size.
QString readCaptureText(QIODevice *device, const std::function<void()> &step, int pieceBytes = 8 << 20);

// Whether a file whose first frame names count channels may be shown next
// to present channels already on screen.
inline bool exceedsChannelLimit(int count, int present)
{
    return count + present > kMaxChannels;
}

// The lines of a file that a load leaves out because their token count is
// not the first line's: how many, and the first of them, counted from 1.
struct SkippedLines
{
    int count = 0;
    int firstLine = 0;

    void add(int lineNumber)
    {
        if (count++ == 0)
            firstLine = lineNumber;
    }
};

// A capture text walked line by line. Lines are found on the fly, so a file
// of millions of empty lines costs no per-line memory.
class CaptureReader
{
public:
    explicit CaptureReader(const QString &text, LineEnds ends = LineEnds::CrLf);

    bool isEmpty() const { return m_text.isEmpty(); }
    int textSize() const { return m_text.size(); }
    int lineCount() const { return m_lineCount; }
    // Token count of the first line as it stands (not trimmed).
    int firstLineTokenCount() const { return m_firstTokens; }
    // The checks that come before the display is reset, in their order.
    Check check() const;
    // The first of the longest lines: its index and its length untrimmed.
    int longestLineIndex() const { return m_longestIndex; }
    int longestLineLength() const { return m_longest; }

    // Moves to the next line (the first on the first call); false past the
    // last line.
    bool nextLine();
    int lineIndex() const { return m_index; }
    // Tokens of the current line with its surrounding white space removed.
    int tokenCount() const;
    // The current line with surrounding white space removed.
    QString line() const;
    // The frame bytes that the current line spells; or into *bytes, whose
    // storage is kept when it is not shared, returning tokenCount() found on
    // the way.
    QByteArray lineBytes() const;
    int lineBytes(QByteArray *bytes) const;
    // Whether the current line is the empty piece after the text's last
    // line end: no line of the file, though the reader walks it.
    bool isEndPiece() const
    {
        return m_index > 0 && m_index == m_lineCount - 1 && m_text.endsWith(QLatin1Char('\n'))
            && lineTextEnd(m_text.constData(), m_text.size() - 1) >= 0;
    }
    // The current line as it stands in the text, white space around it
    // included (for readers stricter than the window's).
    const QChar *untrimmedLine() const { return m_rawBegin; }
    int untrimmedLineSize() const { return m_rawSize; }

private:
    // Where the text of a line ended by the LF at i ends; -1 when that LF
    // ends no line.
    int lineTextEnd(const QChar *data, int i) const;

    QString m_text;
    LineEnds m_ends;
    int m_lineCount = 0;
    int m_firstTokens = 0;
    int m_longest = 0;
    int m_longestIndex = 0;
    int m_index = -1;
    int m_next = 0;          // start of the line after the current one
    const QChar *m_begin = nullptr; // current line, trimmed
    int m_size = 0;
    const QChar *m_rawBegin = nullptr; // current line, untrimmed
    int m_rawSize = 0;
};

// Bytes read, decoded or written at a time: a capture of hours is never
// held twice in memory.
inline constexpr int kPieceBytes = 1 << 20;

// A capture's bytes: every line followed by CR LF, in the local 8-bit
// encoding, handed to put a piece of about kPieceBytes at a time and once
// more at the end. Stops at put's first failure and returns it.
Result<QString> writeCapture(const QVector<QString> &lines,
                             const std::function<Result<QString>(const QByteArray &piece)> &put);

// The bytes writeCapture gives, in memory.
QByteArray captureBytes(const QVector<QString> &lines);

// 保存's save: lines as a capture file called name, whole or not at all
// (savefile.h): a file that was there keeps its bytes unless the new one is
// complete. Failure: the warning to show, "Can not open file NAME" or "Can
// not write file NAME: " and the system's reason.
Result<QString> saveCapture(const QString &name, const QVector<QString> &lines);

// One line as writeCapture writes it (CR LF, local 8-bit encoding),
// appended to out; what palvitra-cli capture writes each frame with.
void appendCaptureLine(QByteArray *out, const QString &line);

// Suggested name of a new capture: "Palvitra_" and the local date and time,
// without directory or extension.
QString defaultSaveName(const QDateTime &now);

} // namespace capturefile
