// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A capture file read piece by piece for analysis, stricter than the
// window's loader: the bytes come through the loader's own loop
// (capturefile::CaptureBytes), each piece is split into lines and the first line checked
// by capturefile::CaptureReader as the window does, except that LF alone
// ends a line too (LineEnds::CrLfOrLf); then, where the window skips lines
// whose token count differs from the first line's and reads any token
// QString::toInt takes, every line must be a whole frame like the first:
// each token exactly two hex digits, AA 55, a count byte equal to the values the line carries, as many values
// as the first line, a time stamp on all lines or none, no control byte
// (a CR alone, a NUL) and, unless switched off, a right checksum byte. The
// first line that is not is refused with its number and what is wrong, so
// figures are never drawn from a file that is not one capture. Only one
// piece of the file is held at a time, so a capture of any length streams
// through in constant memory.

#include "core/capturebytes.h"
#include "core/capturefile.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

namespace cli {

struct CaptureFrame {
    qint64 number = 0; // from 1, as the window's log numbers them
    qint64 line = 0;   // line of the file, from 1
    QByteArray bytes;  // the frame bytes the line spells
    QString time;      // the time stamp after " | " (only when asked for); empty without one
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
    bool failed() const { return !m_error.isEmpty(); }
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
    // The reader's current line as a frame, or false naming what is wrong.
    bool readLine(qint64 line, CaptureFrame *frame);
    bool checkFrame(qint64 line, const QByteArray &bytes);

    capturefile::CaptureBytes m_in;
    QString m_name;
    bool m_wantTime;
    QByteArray m_carry;       // bytes read past the last piece's final line end
    bool m_lastPiece = false;
    bool m_started = false;
    std::unique_ptr<capturefile::CaptureReader> m_reader;
    int m_linesInPiece = 0;   // lines of the piece that are whole lines of the file
    qint64 m_lineBase = 0;    // file lines before this piece
    int m_zeroLine = -1;      // line of the last piece holding a NUL byte, from 0
    int m_zeroColumn = 0;     // its column, from 1
    bool m_checkSum = true;
    bool m_stamped = false;   // the first line has a time stamp
    int m_values = -1;        // values of the first line
    qint64 m_frames = 0;
    QString m_error;
};

// The channel count of a frame (byte 2, signed as the window reads it) and
// its values, high byte first. False with a reason when the count is
// negative or above the window's capturefile::kMaxChannels, or the line spells fewer
// bytes than a frame of that count (2N + 4, checksum included).
// CaptureStream hands out only frames that pass.
bool frameValues(const QByteArray &bytes, quint16 *values, int *count, QString *reason);

} // namespace cli
