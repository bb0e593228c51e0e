#pragma once
// A replay checked against the known touches, in words: the per-key line of
// the replay summary, each failing event, and verify's one-line verdict.

#include "figurestext.h"

#include <QString>
#include <QStringList>

namespace tuning {

// "7 touches: 0 outside them, 0 reported more than once, ...".
QString keyCheckText(const KeyCheck &check);

// "frame 1234, 22:03:11.250, key 2: press outside every touch".
QString eventText(const Analysis &a, const CheckEvent &event);

// verify's verdict on the replay with the given configuration: the PASS or
// FAIL line, then on FAIL one line per failing event.
QStringList verdictLines(const Analysis &a);

} // namespace tuning
