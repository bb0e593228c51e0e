// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Taking tuning results out of the window: the module's configuration lines
// for the panel's parameters (as palvitra-cli stats --header prints them) to
// the clipboard or a header file, the event list as CSV, and the report
// picture of the whole capture (PNG or PDF, as palvitra-cli report draws it). Each save asks
// for a name first.

#include "tuning/figures.h"
#include "common/result.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tuneview {
class EventList;
}

namespace tuningexport {

// The configuration lines, one macro a line, each line ended.
QString configText(const tuning::TuneConfig &config);
void copyConfig(const tuning::TuneConfig &config);

// Each save written whole under file (savefile.h): success, or "FILE:
// reason" with a file that was there kept as it was.
Result<QString> writeConfig(const QString &file, const tuning::TuneConfig &config);
// name is the capture's (the picture's title); a file ending in .pdf is a
// PDF, any other a PNG picture.
Result<QString> writeReport(const QString &file, const QString &name, const tuning::Analysis &analysis,
                            const QStringList &more = {});

// A save that asks for its file first: the file chosen (none when
// cancelled) and what its save came to.
struct SaveOutcome {
    std::optional<QString> file;
    Result<QString> result = Result<QString>::success();
    // What the window notes: "已保存 FILE", the reason of a failure, or
    // nothing when cancelled.
    QString note() const;
};
// proposed: the name the dialog offers (empty: none).
SaveOutcome saveConfig(QWidget *parent, const tuning::TuneConfig &config, const QString &proposed = QString());
// The name 保存配置 offers for a capture: its own name with .h, in its
// folder; empty when capture is no file (a live capture not yet saved).
QString proposedConfigName(const QString &capture);
SaveOutcome saveEvents(QWidget *parent, const tuneview::EventList &events);
SaveOutcome saveReport(QWidget *parent, const QString &name, const tuning::Analysis &analysis,
                       const QStringList &more = {});

// The save dialog over parent with filter and default suffix, offering
// proposed when given; none when cancelled.
std::optional<QString> chooseName(QWidget *parent, const QString &title, const QString &filter, const QString &suffix,
                   const QString &proposed = QString());

} // namespace tuningexport
