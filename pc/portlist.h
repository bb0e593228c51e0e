// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PORTLIST_H
#define PORTLIST_H

#include <QStringList>

// Names of the serial ports offered in the port box: the ports present,
// sorted by the number after "COM" (COM10 after COM9; a name without a
// number sorts as 0), followed by the names listed in the environment
// variable PALVITRA_PORTS (comma-separated), so that pseudo-terminals and
// other virtual ports, which the system list leaves out, can be chosen.
QStringList sortedPortNames();

// The sort on its own, for any list of names.
QStringList sortPortNames(QStringList names);

// The extra names of PALVITRA_PORTS: each trimmed, empty ones dropped; the
// port of PALVITRA_PORT last, when it is not among them.
QStringList extraPortNames();

// The port the box shows at start instead of its second entry: PALVITRA_PORT
// (palvitra-demo sets it to its simulated board's); empty when not set.
QString chosenPortName();

// Where the present ports come from. The default asks the system; tests
// install their own list. Passing nullptr restores the default.
using PortNameSource = QStringList (*)();
void setPortNameSource(PortNameSource source);

#endif // PORTLIST_H
