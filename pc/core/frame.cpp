// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame.h"

namespace frame {

int channelCount(const QByteArray &frame)
{
    // The sign is kept, so a byte of 0xFF gives -1, not 255.
    return frame.size() >= 3 ? int(static_cast<signed char>(frame.at(2))) : 0;
}

} // namespace frame
