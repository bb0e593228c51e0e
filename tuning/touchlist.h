// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A list of touches the engineer names, as a CSV file beside a capture
// (NAME.touches.csv): the header "key,start,end", then one touch a line,
// the key counted from 0 and the times either seconds from the first frame
// or clock times hh:mm:ss.zzz of a stamped capture; "K,none" says key K was
// not touched at all.

#include "common/result.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace tuning {

struct ListedTouch {
    int key = 0;
    bool clock = false; // the times are of the day, else seconds from the first frame
    qint64 fromMs = 0;  // from the first frame, or of the day
    qint64 toMs = 0;
};

struct TouchList {
    std::vector<ListedTouch> touches;
    uint8_t none = 0;  // bit k: key k was not touched
    bool empty() const { return touches.empty() && !none; }
    bool hasClock() const;
    // Bit k: the list says what key k had.
    uint8_t keys() const;
};

// The list in text; the reason names the line and what is wrong with it.
Result<QString> parseTouchList(const QByteArray &text, int keys, TouchList *out);

// The list as the file holds it, times in seconds from the first frame.
QByteArray touchListText(const TouchList &list);

} // namespace tuning
