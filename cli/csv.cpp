// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturestream.h"
#include "commands.h"
#include "subcommand.h"
#include "core/inputfile.h"

#include <QCommandLineParser>
#include <QFile>

namespace cli {

namespace {

// "frame,time,ch1,...,chN"; "frame,time" alone for a capture without frames.
QByteArray headerRow(int channels)
{
    QByteArray header = "frame,time";
    // Channels count from 1 in the header but from 0 in the array, so column ch1 holds values[0].
    for (int c = 1; c <= channels; ++c)
        header += ",ch" + QByteArray::number(c);
    return header + '\n';
}

// Overwrites row rather than adding to it, so the caller can reuse one array for every frame.
// Frame 7 without a time stamp and with the values 12 and 300 becomes "7,,12,300": the empty time
// keeps its comma, or the channels would slip one column to the left.
void appendRow(QByteArray *row, const CaptureFrame &frame, const quint16 *values, int count)
{
    *row = QByteArray::number(frame.number);
    *row += ',';
    *row += frame.time.toUtf8();
    for (int c = 0; c < count; ++c) {
        *row += ',';
        *row += QByteArray::number(values[c]);
    }
    *row += '\n';
}

// Every frame of the capture as a row into out, the header first; the
// reason when a frame or the file is refused (out then holds nothing to keep).
Result<QString> writeRows(CaptureStream &stream, OutputBuffer &out)
{
    CaptureFrame frame;
    // frameValues is not told the size of this array, so it has room for the largest channel
    // count.
    quint16 values[capturefile::kMaxChannels];
    int channels = -1;
    QByteArray row;
    while (stream.next(&frame)) {
        int count = 0;
        if (const auto read = frameValues(frame.bytes, values, &count); !read)
            return Result<QString>::failure(stream.lineError(frame.line, read.reason()));
        // -1 means that no frame has come yet. The header has to wait for the first frame, which
        // tells the number of channels.
        if (channels < 0) {
            channels = count;
            out.append(headerRow(channels));
        }
        appendRow(&row, frame, values, count);
        out.append(row);
    }
    // next() also returns false when the stream fails, so this is asked before the loop's end is
    // taken for the end of the capture.
    if (stream.failed())
        return Result<QString>::failure(stream.error());
    if (channels < 0)
        out.append(headerRow(0));
    return Result<QString>::success();
}

} // namespace

// Checks the names first, then opens the capture, and only then the output, so a capture that
// cannot be opened is reported before any output is begun. The rows go out as the frames are read,
// and commit() comes last, once every row is written.
int csv(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a capture as CSV on standard output, for spreadsheets and data tools: a header "
                       "\"frame,time,ch1,...,chN\" (N from the first frame), then one row per frame with its "
                       "number (from 1, as in the window's log), its time stamp (empty where the line has none) "
                       "and its channel values in decimal. A file of overlaid runs is one capture here: one file "
                       "in, one CSV out. Every frame must carry the first frame's channel count."));
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                      QStringLiteral("Write the CSV to FILE instead of standard output; FILE is replaced only by a "
                                     "complete CSV, and may not be the capture."),
                      QStringLiteral("FILE")});
    // Any result from 0 up is an exit status to return at once, 0 included; a negative one means
    // go on.
    const int parsed = parseCaptureArguments(&parser, QStringLiteral("csv"), args);
    if (parsed >= 0)
        return parsed;
    const QString output = parser.value(QStringLiteral("output"));
    if (const auto apart = inputfile::checkNotInput(output, {parser.positionalArguments().value(0)}); !apart)
        return fail(QStringLiteral("csv: ") + apart.reason(), ExitUsage);

    CaptureInput input;
    if (const auto opened = input.open(parser); !opened)
        return fail(opened.reason());
    // Made for standard output too, but then neither opened nor committed.
    savefile::SaveFile file(output);
    const bool toFile = !output.isEmpty() && output != QLatin1String("-");
    if (toFile) {
        if (const auto opened = file.open(); !opened)
            return fail(opened.reason());
    }
    // A null file sends the rows to standard output.
    OutputBuffer out(toFile ? &file : nullptr);
    // Returning without commit() is what keeps an incomplete CSV from replacing FILE.
    if (const auto written = writeRows(input.stream(), out); !written) {
        out.discard();
        return fail(written.reason());
    }
    if (!toFile && !out.flush())
        return fail(QStringLiteral("standard output: write failed"));
    // The flush has to come before the commit, or the last rows, still in the buffer, would be
    // missing from the file.
    if (toFile) {
        out.flush();
        // After a failed write the commit fails with that write's reason.
        if (const auto saved = file.commit(); !saved)
            return fail(saved.reason());
    }
    return ExitOk;
}

} // namespace cli
