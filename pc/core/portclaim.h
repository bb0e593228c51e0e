// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One reader a device, whatever name it is opened by: the serial reader asks
// here whether another reader has the device before it opens it, and takes
// the device for itself once open. A busy device is reported with its
// holder, "/dev/ttyUSB0 is in use by palvitra-cli (process 4596)", for the
// window's status line and palvitra-cli alike.

#include "platform.h"

#include "common/result.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace portclaim {

// The line that says who has device: its program and process, the process
// alone when the system does not name it, "another program" when no holder
// is known.
QString busyText(const QString &device, const std::optional<platform::PortHolder> &holder);

// Whether another reader has claimed device (a live lock file, a lock on the
// device): the line naming it. A reader that went without closing (killed)
// never counts. Nothing when the device is free.
std::optional<QString> claimedBy(const QString &device);

// For a device that refused to open although this process may open it: the
// line naming its holder, by its claim or else by who has it open. Nothing
// when no holder is found.
std::optional<QString> refusedBy(const QString &device);

// For a device refused as busy (error text errorText) and no program found
// that has it open: a reader killed on a pseudo-terminal leaves it in
// exclusive mode until the terminal's other side closes, which only the
// superuser gets past. The line that says so; nothing for any other error.
std::optional<QString> leftExclusive(const QString &device, const QString &errorText);

// Takes the open device behind handle for this reader alone (see
// platform::claimDevice); a failure is the line naming the holder.
Result<QString> claim(const QString &device, qintptr handle);

} // namespace portclaim
