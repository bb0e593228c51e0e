#pragma once
// Taking tuning results out of the window: the module's configuration lines
// for the panel's parameters (as palvitra-cli stats --header prints them) to
// the clipboard or a header file, the event list as CSV, and the report
// picture of the whole capture (PNG or PDF, as palvitra-cli report draws it). Each save asks
// for a name first; the returned text is what the window notes (empty when
// cancelled).

#include "figures.h"

#include <QString>

class QWidget;

namespace tuneview {
class EventList;
}

namespace tuningexport {

// The configuration lines, one macro a line, each line ended.
QString configText(const tuning::TuneConfig &config);
void copyConfig(const tuning::TuneConfig &config);
// proposed: the name the dialog offers (empty: none).
QString saveConfig(QWidget *parent, const tuning::TuneConfig &config, const QString &proposed = QString());
// The name 保存配置 offers for a capture: its own name with .h, in its
// folder; empty when capture is no file (a live capture not yet saved).
QString proposedConfigName(const QString &capture);
QString saveEvents(QWidget *parent, const tuneview::EventList &events);
// name is the capture's (the picture's title).
QString saveReport(QWidget *parent, const QString &name, const tuning::Analysis &analysis);

// The save dialog over parent with filter and default suffix, offering
// proposed when given; empty when cancelled.
QString chooseName(QWidget *parent, const QString &title, const QString &filter, const QString &suffix,
                   const QString &proposed = QString());

} // namespace tuningexport
