// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame cutter of palvitra-cli capture: the window's frame format and
// sync search (framecutter.h), but a frame that fails never costs the frames
// after it. The window's cutter removes a failed frame's bytes whole, so a
// frame cut short by a board reset, or a false AA 55 inside noise, swallows
// the beginning of the intact frame that follows, which is then lost too.
// Here the search goes on from the byte after a failed frame's sync pair:
//
// - A sync pair whose count is above framecutter::kMaxCount costs its two
//   bytes, as in the window.
// - A complete frame whose checksum fails is dropped by the checksum only
//   when it is one whole frame: a frame start comes right behind it and no
//   sync pair inside it starts a frame that may be one. Otherwise its sync
//   pair is skipped and the search goes on from its count byte.
// - A frame whose checksum is right is taken, unless it was noise whose
//   checksum came out right by chance (one in 256): when no frame start comes
//   behind it and a sync pair inside it starts a frame, or when it spans a
//   whole good frame and the start of another. The frame inside is taken
//   then.
//
// Where the bytes that decide have not come yet, the frame waits in the
// buffer for them. As in the window, every byte that goes in is accounted
// for: in the frames taken or dropped by the checksum, in the bytes skipped,
// or still in the buffer.

#include "core/framecutter.h"

#include <QByteArray>

namespace capturecutter {

// Same contract as framecutter::cut (the caller keeps buffer and
// noFrameCount), so SerialPortEx reads with it as its cutter.
framecutter::Result cut(QByteArray &buffer, const QByteArray &bytes, bool useCheckSum, int &noFrameCount);

// The stream has ended (the capture stops, the port has gone): the frames
// still waiting in buffer for the bytes behind them are cut as they stand,
// the end taken for a frame start; a frame never completed is none.
framecutter::Result cutRest(QByteArray &buffer, bool useCheckSum);

} // namespace capturecutter
