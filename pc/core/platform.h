#pragma once
// The only place where the program touches the operating system directly:
// the millisecond tick, a millisecond sleep and the per-user settings store.

#include <QtGlobal>
#include <memory>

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

} // namespace platform
