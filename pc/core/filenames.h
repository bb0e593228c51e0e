// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File names are bytes: a name that is not UTF-8 (an old Latin-1 folder, a
// stick from another system) must open, be written and be named in
// messages exactly as given. Qt turns names and the command line into text
// through the locale's codec, whose UTF-8 turns every byte that is not
// UTF-8 into the same replacement character: the name is lost. Where the
// locale is UTF-8 this puts in its place a UTF-8 codec that keeps each such
// byte as a character of its own (U+DC80 to U+DCFF, which no UTF-8 text
// holds) and gives the byte back when the text turns into bytes again, so
// QFile::encodeName(QFile::decodeName(bytes)) == bytes for any bytes, and a
// message printed with toLocal8Bit() shows the name as the terminal shows it.

class QTextCodec;

namespace filenames {

// Called once, after the application object is made and before the
// command line is read.
void keepEveryByte();

// The codec itself, for the tests.
QTextCodec *byteKeepingUtf8();

} // namespace filenames
