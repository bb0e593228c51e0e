// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's second pass over a capture: its text in pieces of whole
// lines, each small enough to decode on its own, so no copy of the whole
// file is ever held. A piece is the text of one or more lines without the
// CR LF after its last one; the pieces joined with CR LF are the text
// (capturefile.h), the last piece being whatever follows the last line end
// read (empty when the text ends with CR LF).

#include "capturebytes.h"
#include "common/result.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace capturefile {

class CapturePieces
{
public:
    // Reads device from its position, about pieceBytes at a time.
    explicit CapturePieces(QIODevice *device, int pieceBytes = 8 << 20);

    // The next piece into *text; false once the last piece was given, or
    // when reading failed (failed()) or a line longer than maxPieceBytes
    // came (a file that changed since it was scanned).
    bool next(QString *text);
    // The piece given last was the text's last.
    bool atLast() const { return m_last; }
    // Why the pieces ended early: a read error or a line too long.
    Result<QString> status() const { return m_status; }

private:
    // Reads until want bytes are pending or nothing more comes.
    bool fill(int want);

    CaptureBytes m_in;
    int m_pieceBytes;
    QByteArray m_pending; // bytes read and not yet given
    bool m_last = false;
    Result<QString> m_status = Result<QString>::success();
};

} // namespace capturefile
