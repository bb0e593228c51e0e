// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The only place where the program touches the operating system directly:
// the millisecond tick, a millisecond sleep, the per-user settings store, who
// may open a serial device and who holds one.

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

// Has the system give a large block its pages now, without changing what it
// holds: off the thread that then fills it, it takes that thread's page
// faults away. Nothing where the system has no such call.
void prepareMemory(void *memory, qint64 bytes);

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

// The device a serial port name reaches, by the name the system gives the
// device itself: links followed (/dev/serial/by-id/usb-... is /dev/ttyUSB0),
// and a device node reached by its number under its kernel name, so every
// name of one device gives the same path. A name that reaches nothing is
// returned as given, for the port to report it missing in its own words. The
// name as given on Windows.
QString devicePath(const QString &portName);

// A program holding a serial device.
struct PortHolder
{
    qint64 pid = 0;
    QString program; // empty when the system does not say
};

// Who has claimed the device at path the way programs that read serial
// ports do: a lock file LCK..NAME (NAME the path after /dev/, slashes as
// underscores) in one of the lock directories, or an advisory lock on the
// device itself. A lock file left by a program that has ended never counts: a
// file of the form Qt's serial port writes counts only while its lock is held
// (the system drops that lock with its process), any other only while its
// process lives. Nothing when the device is free (always on Windows).
std::optional<PortHolder> portClaim(const QString &path);

// Another process that has the device at path open, found through /proc, for
// a device refused as busy that nobody has claimed. Nothing when there is
// none (always on Windows).
std::optional<PortHolder> deviceUser(const QString &path);

// Takes the open device behind handle for this reader alone: exclusive mode
// (TIOCEXCL: every further open fails, but for the superuser) and an advisory
// lock that the system drops with the handle, so a killed reader never
// leaves it behind. 0, or the error number of the lock: EWOULDBLOCK when
// another reader holds it.
int claimDevice(qintptr handle);

} // namespace platform
