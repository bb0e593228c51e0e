// SPDX-License-Identifier: GPL-3.0-or-later
#include "portlist.h"

#include <QSerialPortInfo>
#include <QtGlobal>
#include <algorithm>

namespace {

// Builds the port list in two parts: names from a replaceable source, sorted by number, then names
// from the environment in their given order. Each call asks the source and reads the variables
// again, so a port plugged in meanwhile shows up in the next list.
QStringList systemPortNames()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names.append(info.portName());
    return names;
}

PortNameSource portNameSource = systemPortNames;

int portKey(const QString &name)
{
    QString digits = name;
    digits.remove(QStringLiteral("COM"), Qt::CaseSensitive);
    // "COM10" leaves "10" and gives 10; "ttyUSB0" keeps its letters, so the conversion fails and
    // gives 0.
    return digits.toInt(); // no number: 0
}

} // namespace

QStringList sortPortNames(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return portKey(a) < portKey(b);
    });
    return names;
}

QStringList extraPortNames()
{
    QStringList names;
    const QString list = qEnvironmentVariable("PALVITRA_PORTS");
    const QStringList parts = list.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    const QString chosen = chosenPortName();
    if (!chosen.isEmpty() && !names.contains(chosen))
        names.append(chosen);
    return names;
}

QString chosenPortName()
{
    return qEnvironmentVariable("PALVITRA_PORT").trimmed();
}

QStringList sortedPortNames()
{
    // The extras are joined after the sort: "/dev/pts/5" has key 0 and would otherwise land ahead
    // of COM1.
    return sortPortNames(portNameSource()) + extraPortNames();
}

void setPortNameSource(PortNameSource source)
{
    portNameSource = source ? source : systemPortNames;
}
