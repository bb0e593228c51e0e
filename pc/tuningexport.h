#pragma once
// Taking tuning results out of the window: the module's configuration lines
// for the panel's parameters (as palvitra-cli stats --header prints them) to
// the clipboard or a header file, and the event list as CSV. Each save asks
// for a name first; the returned text is what the window notes (empty when
// cancelled).

#include "tuneconfig.h"

#include <QString>

class QWidget;

namespace tuneview {
class EventList;
}

namespace tuningexport {

// The configuration lines, one macro a line, each line ended.
QString configText(const tuning::TuneConfig &config);
void copyConfig(const tuning::TuneConfig &config);
QString saveConfig(QWidget *parent, const tuning::TuneConfig &config);
QString saveEvents(QWidget *parent, const tuneview::EventList &events);

// The save dialog over parent with filter and default suffix; empty when
// cancelled.
QString chooseName(QWidget *parent, const QString &title, const QString &filter, const QString &suffix);

} // namespace tuningexport
