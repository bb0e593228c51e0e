// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A capture file read piece by piece for analysis, stricter than the
// window's loader: the bytes come through the loader's own loop
// (capturefile::CaptureBytes), each piece is split into lines and the first line checked
// by capturefile::CaptureReader as the window does, except that LF alone
// ends a line too (LineEnds::CrLfOrLf); a line like the first is read
// straight from its bytes, any other from its decoded text, so every
// message names characters as the text has them; then, where the window skips lines
// whose token count differs from the first line's and reads any token
// QString::toInt takes, every line must be a whole frame like the first:
// each token exactly two hex digits, AA 55, a count byte equal to the values the line carries, as many values
// as the first line, a time stamp on all lines or none, no control byte
// (a CR alone, a NUL) and, unless switched off, a right checksum byte. The
// first line that is not is refused with its number and what is wrong, so
// figures are never drawn from a file that is not one capture. Only one
// piece of the file is held at a time, so a capture of any length streams
// through in constant memory.

#include "common/result.h"
#include "core/capturebytes.h"
#include "core/capturefile.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <vector>

namespace cli {

struct CaptureFrame {
    qint64 number = 0; // from 1, as the window's log numbers them
    qint64 line = 0;   // line of the file, from 1
    QByteArray bytes;  // the frame bytes the line spells
    QString time;      // the time stamp after " | " (only when asked for); empty without one
    qint64 timeMs = -1; // that stamp as timestamp::stampMs gives it; -1 without one
};

class CaptureStream
{
public:
    // device is open for reading; name is what error lines call it.
    CaptureStream(QIODevice *device, const QString &name, bool wantTime = false);
    ~CaptureStream();

    // Whether a frame whose checksum byte is wrong is refused (the default);
    // a capture taken without checksum checking needs this off.
    void setCheckSum(bool check) { m_checkSum = check; }

    // The next accepted frame. False at the end of the capture, or on an
    // error, which error() then describes in one line.
    bool next(CaptureFrame *frame);
    bool failed() const { return m_failed; }
    const QString &error() const { return m_error; }
    const QString &name() const { return m_name; }

    // "NAME: line L: reason", for errors the caller finds in a frame.
    QString lineError(qint64 line, const QString &reason) const;
    // Sets error() to lineError(...) and returns false.
    bool fail(qint64 line, const QString &reason);
    // Sets error() to "NAME: reason" and returns false.
    bool failFile(const QString &reason);
    // Fails naming the longest line of the piece when it is longer than
    // any capture line; the window's loader refuses such a file too.
    bool refuseLongLine();

    // Bytes read from the device so far.
    qint64 bytesRead() const { return m_in.bytesRead(); }

    // Pieces are cut at a line end after at least capturefile::kPieceBytes;
    // a piece that ends in more than capturefile::kMaxLineBytes without a
    // line end is refused as a too-long line.

private:
    bool readPiece(QByteArray *piece, bool *last);
    bool loadPiece();
    bool startFile();
    // The piece's text whole, for what needs its characters (the first
    // line's verdict, the longest line).
    const capturefile::CaptureReader &pieceReader();
    // Line index of the piece (from 0) as a frame, or false naming what is
    // wrong (or, for the piece's last line, empty: the end).
    bool readLine(qint64 line, int index, CaptureFrame *frame);
    // The common case straight from the bytes: a line like the first,
    // every check passed. False, with nothing changed, for any other line.
    bool quickLine(const char *p, int n, CaptureFrame *frame);
    // The n characters at p, as the text has them, as a frame.
    bool readText(qint64 line, const QChar *p, int n, CaptureFrame *frame);
    bool checkFrame(qint64 line, const QByteArray &bytes);

    capturefile::CaptureBytes m_in;
    QString m_name;
    bool m_wantTime;
    QByteArray m_carry;       // bytes read past the last piece's final line end
    bool m_lastPiece = false;
    bool m_started = false;
    QByteArray m_piece;       // the bytes of the piece being read
    std::vector<int> m_ends;  // where each line of the piece ends (its LF, or the piece's end)
    int m_longestBytes = 0;   // bytes of the piece's longest line, its CR included
    std::unique_ptr<capturefile::CaptureReader> m_reader; // of the piece, once asked for
    int m_index = -1;         // line of the piece read last, from 0
    int m_linesInPiece = 0;   // lines of the piece that are whole lines of the file
    qint64 m_lineBase = 0;    // file lines before this piece
    char m_day[10] = {};      // the date of the last stamp read quickly
    qint64 m_dayMs = -1;      // its first millisecond, as stampMs counts
    int m_zeroLine = -1;      // line of the last piece holding a NUL byte, from 0
    int m_zeroColumn = 0;     // its column, from 1
    bool m_checkSum = true;
    bool m_stamped = false;   // the first line has a time stamp
    int m_values = -1;        // values of the first line
    qint64 m_frames = 0;
    bool m_failed = false;
    QString m_error;
};

// The channel count of a frame (byte 2, signed as the window reads it) and
// its values, high byte first. Fails with a reason when the count is
// negative or above the window's capturefile::kMaxChannels, or the line spells fewer
// bytes than a frame of that count (2N + 4, checksum included).
// CaptureStream hands out only frames that pass.
Result<QString> frameValues(const QByteArray &bytes, quint16 *values, int *count);

} // namespace cli
