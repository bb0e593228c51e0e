// SPDX-License-Identifier: GPL-3.0-or-later
#include "loadbudget.h"

#include <QCoreApplication>
#include <QLocale>

namespace loadbudget {

namespace {

// Measured with 1,000,000 frames of 16 channels (692 bytes a frame): per
// character of a line, its entry in the lines and the log (two bytes each);
// per line, the string headers, the log's number and the pane's line index
// (the pane itself holds a page of a long log); per value, the series entry,
// the decision's copy and the curves' summaries. A tenth over, to be safe.
constexpr qint64 kBytesPerChar = 4;
constexpr qint64 kBytesPerLine = 100;
constexpr qint64 kBytesPerValue = 11;
// The pieces of the file under way and what the load itself allocates.
constexpr qint64 kBytesAtLoad = 64LL << 20;

QString sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 2, QLocale::DataSizeSIFormat);
}

} // namespace

qint64 keptBytes(qint64 lines, qint64 textUnits, int channels)
{
    return kBytesPerChar * textUnits + kBytesPerLine * lines + kBytesPerValue * channels * lines + kBytesAtLoad;
}

Result<QString> fits(const QString &name, qint64 fileBytes, qint64 lines, qint64 textUnits, int channels,
                     qint64 availableBytes)
{
    const qint64 need = keptBytes(lines, textUnits, qMax(0, channels));
    // The log numbers every line ("12345: ") and ends it with a line feed.
    const qint64 logChars = textUnits + 10 * lines;
    const QString head = name + QCoreApplication::translate("loadbudget", " 有 %1，载入窗口约需 %2 内存").arg(sizeText(fileBytes), sizeText(need));
    const QString cli = QCoreApplication::translate("loadbudget", "。请用 palvitra-cli 分析它（如 palvitra-cli stats %1）").arg(name);
    if (availableBytes >= 0 && need > availableBytes)
        return Result<QString>::failure(head + QCoreApplication::translate("loadbudget", "，可用内存只有 %1").arg(sizeText(availableBytes)) + cli);
    if (logChars > kMaxLogChars)
        return Result<QString>::failure(head + QCoreApplication::translate("loadbudget", "，超过窗口一次能显示的记录（约 %1 个字符）").arg(kMaxLogChars) + cli);
    return Result<QString>::success();
}

Result<QString> fitsBeforeReading(const QString &name, qint64 fileBytes, const QByteArray &head,
                                  qint64 availableBytes)
{
    const int end = head.indexOf("\r\n");
    const QByteArray first = end < 0 ? head : head.left(end);
    const qint64 lineBytes = end < 0 ? fileBytes : end + 2;
    const qint64 lines = lineBytes > 0 ? (fileBytes + lineBytes - 1) / lineBytes : 1;
    // AA, 55, the count, two tokens a value and the checksum.
    const int channels = qMax(0, (first.count(' ') + 1 - 4) / 2);
    return fits(name, fileBytes, lines, fileBytes, channels, availableBytes);
}

} // namespace loadbudget
