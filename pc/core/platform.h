// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The only place where the program touches the operating system directly:
// the millisecond tick, a millisecond sleep, the per-user settings store and
// who may open a serial device.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

class QSettings;

namespace platform {

// Milliseconds since an arbitrary start, unsigned 32 bits: wraps like the
// Windows tick, so callers must take differences unsigned.
quint32 tickCount();

// For tests: makes tickCount() return tick until useSystemTick() is called,
// so a test can put the clock anywhere, just before a wrap included, and
// move it as it likes. Nothing else in the program calls these.
void setFixedTick(quint32 tick);
void useSystemTick();

// Whether an open terminal's other side has gone: a pseudo-terminal whose
// master closed, a hung-up device. Such a handle never turns readable and
// the serial port reports no error for it. Always false on Windows, where
// the port itself reports a vanished device.
bool terminalHungUp(qintptr handle);

// Bytes of memory the system can give this process now without swapping
// (Linux's MemAvailable, Windows' available physical memory); -1 when the
// system does not say.
qint64 availableMemoryBytes();

// Blocks the calling thread for at least ms milliseconds.
void sleepMs(unsigned ms);

// The per-user settings of the program: the registry key
// HKEY_CURRENT_USER\Software\Palvitra on Windows, an INI file under the
// user's configuration directory elsewhere.
std::unique_ptr<QSettings> userSettings();

// Who may open a device file: its owner and group by name (by number where
// the system has no name for them) and whether its group may read and write it.
struct DeviceOwner
{
    QString user;
    QString group;
    bool groupMayReadWrite = false;
};

// The device file of a serial port name, as the serial port resolves it: a
// path as it is, a bare name under /dev (ttyUSB0 is /dev/ttyUSB0).
QString deviceFile(const QString &portName);

// The owner of the file at path; nothing when it cannot be examined (or on
// Windows).
std::optional<DeviceOwner> deviceOwner(const QString &path);

// Why this process may not open path for reading and writing, as an error
// number (EACCES, ENOENT...), 0 when it may. Asked without opening it:
// opening a serial port may reset the board behind it. Always 0 on Windows.
int accessError(const QString &path);

// Whether the package's udev rule hands the device at path (links followed)
// to the user at the seat: the USB serial adapters and boards it names,
// ttyUSB* and ttyACM*; not a built-in port such as ttyS0, nor a
// pseudo-terminal.
bool udevRuleCovers(const QString &path);

// Why a port could not be opened, in one line after "cannot open PORT: ",
// when openErrno says it was for lack of permission (EACCES or EPERM): the
// group the device belongs to and the cure, or, where its group may not open
// it either, its owner; the udev rule only for a port it covers, else the
// machine's administrator. Nothing for any other error, whose own wording
// stays.
std::optional<QString> permissionReason(int openErrno, const std::optional<DeviceOwner> &owner, bool ruleCovers);

// The same for the port as the system has it now.
std::optional<QString> permissionReason(const QString &portName);

} // namespace platform
