// SPDX-License-Identifier: GPL-3.0-or-later
#include "portclaim.h"

#include <cerrno>
#include <cstring>

namespace portclaim {

// A pid of 0 counts as unknown. Program "foo" with pid 12 gives "foo (process 12)", pid 12 alone
// gives "process 12", and "foo" with pid 0 gives just "foo".
QString busyText(const QString &device, const std::optional<platform::PortHolder> &holder)
{
    QString who = QStringLiteral("another program");
    if (holder && holder->pid > 0)
        who = holder->program.isEmpty()
                  ? QStringLiteral("process %1").arg(holder->pid)
                  : QStringLiteral("%1 (process %2)").arg(holder->program).arg(holder->pid);
    else if (holder && !holder->program.isEmpty())
        who = holder->program;
    return device + QStringLiteral(" is in use by ") + who;
}

std::optional<QString> claimedBy(const QString &device)
{
    if (const auto holder = platform::portClaim(device))
        return busyText(device, holder);
    return std::nullopt;
}

std::optional<QString> refusedBy(const QString &device)
{
    auto holder = platform::portClaim(device);
    // A claim goes first because it names the reader that took the device; the search through open
    // handles runs only when there is none.
    if (!holder)
        holder = platform::deviceUser(device);
    if (holder)
        return busyText(device, holder);
    return std::nullopt;
}

std::optional<QString> leftExclusive(const QString &device, const QString &errorText)
{
    // The error arrives only as text, so it is matched against the system's own wording for EBUSY
    // in the current locale; a reworded or translated message gives nothing here.
    if (errorText != QString::fromLocal8Bit(std::strerror(EBUSY)) || platform::deviceUser(device))
        return std::nullopt;
    return device + QStringLiteral(" is held for one reader alone, and no program holding it was found: a "
                                   "reader killed on a pseudo-terminal leaves it so until the terminal's other "
                                   "side closes (restart the program that serves it)");
}

// The holder is looked up only after the lock was refused, so one that has let go by then is
// reported as "another program".
Result<QString> claim(const QString &device, qintptr handle)
{
    // A device that takes no lock at all is read unguarded, as before: only
    // a lock held by another reader refuses it.
    if (platform::claimDevice(handle) == EWOULDBLOCK)
        return Result<QString>::failure(busyText(device, platform::portClaim(device)));
    return Result<QString>::success();
}

} // namespace portclaim
